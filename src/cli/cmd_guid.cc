// `corvane guid new|compact|expand`.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "store/store.h"

namespace corvane::cli {

namespace {

// The argument of both `compact` and `expand`. One object can serve the two because
// require_subcommand(1) lets a single subcommand through per run, so they do not write over each
// other's text.
struct GuidOptions {
  std::string text;
};

int RunGuidNew() {
  auto guid = store::getGUID();
  // A failed getGUID is carried on as an empty `compact`, so the one test below covers both steps,
  // and past it `guid` holds a value too.
  std::optional<std::string> compact = guid ? store::xconvert(*guid) : std::nullopt;
  if (!compact) {
    std::fprintf(stderr,
                 "corvane guid new: the system's GUID generator gave no GUID\nTry again; if it "
                 "keeps failing, check the system's GUID service.\n");
    return 1;
  }
  std::printf("%s %s\n", guid->c_str(), compact->c_str());
  return 0;
}

// The text goes to xconvert as typed. An empty result is the one sign of too few digits, and it is
// answered with status 1 and nothing on standard output.
int RunGuidCompact(const GuidOptions& opts) {
  auto compact = store::xconvert(opts.text);
  if (!compact) {
    std::fprintf(stderr,
                 "corvane guid compact: \"%s\" holds fewer than 23 hexadecimal digits, so it "
                 "compacts to nothing\nGive a GUID such as "
                 "{D55C72A9-F10D-4CF7-BEC3-1C6BE1AC0F90}.\n",
                 opts.text.c_str());
    return 1;
  }
  std::printf("%s\n", compact->c_str());
  return 0;
}

int RunGuidExpand(const GuidOptions& opts) {
  auto guid = store::convertx(opts.text);
  if (!guid) {
    // The alphabet is copied into a std::string to get the terminated text that %s needs. The
    // temporary lives until fprintf has returned.
    std::fprintf(stderr,
                 "corvane guid expand: \"%s\" holds characters outside the compact alphabet "
                 "%s\nGive the 26-character compact text, in upper case.\n",
                 opts.text.c_str(), std::string(store::conversion).c_str());
    return 1;
  }
  std::printf("%s\n", guid->c_str());
  return 0;
}

}  // namespace

void RegisterGuidCommands(CLI::App& app, Registry& reg) {
  // Shared with the handlers below, which run after this function has returned.
  auto opts = std::make_shared<GuidOptions>();

  CLI::App* guid = app.add_subcommand("guid", "GUIDs and their 26-character compact text");
  guid->require_subcommand(1);
  CLI::App* gnew = guid->add_subcommand(
      "new", "Print a new GUID in registry form and its compact form, separated by a space");
  // `new` takes no argument, so its handler captures nothing.
  reg.Add(gnew, [] { return RunGuidNew(); });
  CLI::App* compact = guid->add_subcommand("compact", "Print the compact form of a GUID text");
  compact->add_option("text", opts->text, "GUID, e.g. {D55C72A9-F10D-4CF7-BEC3-1C6BE1AC0F90}")
      ->required();
  reg.Add(compact, [opts] { return RunGuidCompact(*opts); });
  CLI::App* expand = guid->add_subcommand("expand", "Print the registry form of a compact text");
  expand->add_option("text", opts->text, "Compact GUID text, e.g. SME75AFH1M6FFFN33HMW3B0FJ0")
      ->required();
  reg.Add(expand, [opts] { return RunGuidExpand(*opts); });
}

}  // namespace corvane::cli

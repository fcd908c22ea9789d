// `corvane store locate|next-name` and `corvane guid new|compact|expand`.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "store/store.h"

namespace corvane::cli {

namespace {

struct StoreOptions {
  std::optional<std::string> root;
  std::string date;
  std::string text;
};

void AddRootOption(CLI::App* command, StoreOptions* opts) {
  command->add_option("--root", opts->root, RootOptionHelp());
}

// Provisions the store under the chosen root; prints the failure and returns nullopt.
std::optional<std::string> Locate(const StoreOptions& opts, const char* command) {
  // No EDF header here: the client file, when it is made, gets empty birthdate and sex.
  const std::string root = store::ResolveRoot(opts.root);
  auto smr = store::locate_Corvane(root, store::ClientPatient{});
  if (!smr) {
    std::fprintf(stderr,
                 "corvane %s: %s\nCheck that the folder can be created there and that the "
                 "\"Client_info\" entry of %s%s (when present) names the right store, or "
                 "choose another Corvane folder with --root or CORVANE_ROOT.\n",
                 command, smr.error().message.c_str(), root.c_str(),
                 std::string(store::kPathsFile).c_str());
    return std::nullopt;
  }
  return *smr;
}

int RunLocate(const StoreOptions& opts) {
  auto smr = Locate(opts, "store locate");
  if (!smr) return 1;
  std::printf("%s\n", smr->c_str());
  return 0;
}

int RunNextName(const StoreOptions& opts) {
  auto smr = Locate(opts, "store next-name");
  if (!smr) return 1;
  auto name = store::next_import_name(*smr, opts.date);
  if (!name) {
    std::fprintf(stderr,
                 "corvane store next-name: %s: no date code can be formed from \"%s\"\n"
                 "Give the start date as MM/DD/YYYY with a year from 2003 to 2039, or an empty "
                 "date for code 0.\n",
                 name.error().message.c_str(), opts.date.c_str());
    return 1;
  }
  std::printf("%s\n", name->c_str());
  return 0;
}

int RunGuidNew() {
  auto guid = store::getGUID();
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

int RunGuidCompact(const StoreOptions& opts) {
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

int RunGuidExpand(const StoreOptions& opts) {
  auto guid = store::convertx(opts.text);
  if (!guid) {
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

void RegisterStoreCommands(CLI::App& app, Registry& reg) {
  auto opts = std::make_shared<StoreOptions>();

  CLI::App* st = app.add_subcommand("store", "Corvane's client store and the IMPORT client");
  st->require_subcommand(1);
  CLI::App* locate = st->add_subcommand(
      "locate", "Create what is missing of the IMPORT client and print its SMR folder");
  AddRootOption(locate, opts.get());
  reg.Add(locate, [opts] { return RunLocate(*opts); });

  CLI::App* next =
      st->add_subcommand("next-name",
                         "Print the destination the next import of a recording of that start date "
                         "would take (provisions the IMPORT client first, as an import does)");
  AddRootOption(next, opts.get());
  next->add_option("date", opts->date, "Recording start date, MM/DD/YYYY (\"\" for code 0)")
      ->required();
  reg.Add(next, [opts] { return RunNextName(*opts); });

  CLI::App* guid = app.add_subcommand("guid", "GUIDs and their 26-character compact text");
  guid->require_subcommand(1);
  CLI::App* gnew = guid->add_subcommand(
      "new", "Print a new GUID in registry form and its compact form, separated by a space");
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

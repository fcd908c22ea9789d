// `corvane store locate|next-name`.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "store/store.h"

namespace corvane::cli {

namespace {

// Serves both subcommands; `date` is read by next-name alone. An absent `root` stays distinct from
// an empty one, and ResolveRoot gets that difference.
struct StoreOptions {
  std::optional<std::string> root;
  std::string date;
};

// CLI11 keeps a reference to opts->root, so *opts must live until parsing is over.
void AddRootOption(CLI::App* command, StoreOptions* opts) {
  command->add_option("--root", opts->root, RootOptionHelp());
}

// Provisions the store under the chosen root; prints the failure and returns nullopt.
std::optional<std::string> Locate(const StoreOptions& opts, const char* command) {
  // No EDF header here: the client file, when it is made, gets empty birthdate and sex.
  const std::string root = store::ResolveRoot(opts.root);
  auto smr = store::locate_Corvane(root, store::ClientPatient{});
  if (!smr) {
    // The root and kPathsFile are printed back to back with no separator added, so one of them has
    // to bring it.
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

// Locate comes first because the name is worked out from the SMR folder it returns. A date that is
// then refused still leaves the store provisioned.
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

}  // namespace

void RegisterStoreCommands(CLI::App& app, Registry& reg) {
  // One object can serve both subcommands because require_subcommand(1) lets exactly one of them
  // run. Each action holds a share of it, which keeps the fields alive after this function
  // returns.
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
  // Required even for code 0: the empty date has to be typed as "", so leaving it out is a
  // command-line error.
  next->add_option("date", opts->date, "Recording start date, MM/DD/YYYY (\"\" for code 0)")
      ->required();
  reg.Add(next, [opts] { return RunNextName(*opts); });
}

}  // namespace corvane::cli

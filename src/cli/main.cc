#include <cstdio>
#include <exception>

#include "cli/commands.h"

int main(int argc, char** argv) {
  CLI::App app{
      "corvane: converts EDF recordings into Corvane RAW recordings, files them in the "
      "client store, and inspects recordings and settings files."};
  app.require_subcommand(1);
  // Arguments starting with "/" are paths on every platform, never Windows-style options
  // (CLI11 reads them as options on Windows unless told not to). Set before the subcommands
  // are added, which copy it.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", "corvane 0.1.0");
  corvane::cli::Registry reg;
  corvane::cli::RegisterImportCommands(app, reg);
  corvane::cli::RegisterEdfCommands(app, reg);
  corvane::cli::RegisterRawCommands(app, reg);
  corvane::cli::RegisterStoreCommands(app, reg);
  corvane::cli::RegisterSettingsCommands(app, reg);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code > 127 ? 2 : code;
  }
  for (const auto& [command, run] : reg.runners()) {
    if (command->parsed()) {
      try {
        return run();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "corvane: %s\n", e.what());
        return 70;
      }
    }
  }
  std::fprintf(stderr, "corvane: no command given; see corvane --help\n");
  return 2;
}

// `corvane`: sets up the process, registers every command group, parses the command line and
// runs the command it names.
#include <CLI/CLI.hpp>
#include <new>
#include <optional>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/parse_arguments.h"
#include "cli/quiet_signals.h"
#include "cli/run_command.h"
#include "cli/utf8_arguments.h"

namespace {

// A command allocates and frees buffers of some hundred kilobytes for every block of records it
// reads or writes. Kept in the heap from one block to the next, they are not mapped and faulted
// in anew each time (the C library would map them, and give back the top of the heap as soon
// as it is free).
void KeepFreedBuffers() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

}  // namespace

int main(int argc, char** argv) try {
  namespace cli = corvane::cli;
  cli::IgnoreQuietEndings();
  KeepFreedBuffers();
  const cli::Utf8Arguments args(argc, argv);

  CLI::App app{
      "corvane: converts EDF recordings into Corvane RAW recordings, files them in the "
      "client store, and inspects recordings and settings files."};
  app.require_subcommand(1);
  // Arguments starting with "/" are paths on every platform, never Windows-style options
  // (CLI11 reads them as options on Windows unless told not to). Set before the subcommands
  // are added, which copy it.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", "corvane " CORVANE_VERSION);

  cli::Registry reg;
  cli::RegisterImportCommands(app, reg);
  cli::RegisterEdfCommands(app, reg);
  cli::RegisterExportCommands(app, reg);
  cli::RegisterRawCommands(app, reg);
  cli::RegisterStoreCommands(app, reg);
  cli::RegisterGuidCommands(app, reg);
  cli::RegisterSettingsCommands(app, reg);

  if (const std::optional<int> ended = cli::ParseArguments(app, args.argc(), args.argv()))
    return *ended;
  return cli::RunParsedCommand(reg);
} catch (const std::bad_alloc&) {
  return corvane::cli::OutOfMemory();
}

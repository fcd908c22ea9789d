#include "cli/commands.h"

namespace corvane::cli {

void RegisterRawCommands(CLI::App& app, Registry& reg) {
  CLI::App* raw = app.add_subcommand("raw", "Inspect and rewrite RAW recordings");
  raw->require_subcommand(1);
  RegisterRawRewriteCommands(*raw, reg);
}

}  // namespace corvane::cli

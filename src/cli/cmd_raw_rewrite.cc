#include "cli/commands.h"

namespace corvane::cli {

void RegisterRawRewriteCommands(CLI::App&, Registry&) {}

}  // namespace corvane::cli

#include "cli/commands.h"

namespace corvane::cli {

void RegisterRawCommands(CLI::App&, Registry&) {}

}  // namespace corvane::cli

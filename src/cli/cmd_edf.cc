#include "cli/commands.h"

namespace corvane::cli {

void RegisterEdfCommands(CLI::App&, Registry&) {}

}  // namespace corvane::cli

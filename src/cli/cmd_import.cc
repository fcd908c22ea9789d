#include "cli/commands.h"

namespace corvane::cli {

void RegisterImportCommands(CLI::App&, Registry&) {}

}  // namespace corvane::cli

#include "cli/commands.h"

namespace corvane::cli {

void RegisterSettingsCommands(CLI::App&, Registry&) {}

}  // namespace corvane::cli

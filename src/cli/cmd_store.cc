#include "cli/commands.h"

namespace corvane::cli {

void RegisterStoreCommands(CLI::App&, Registry&) {}

}  // namespace corvane::cli

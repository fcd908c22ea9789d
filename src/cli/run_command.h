// Running the command the command line named.
#pragma once

#include "cli/commands.h"

namespace corvane::cli {

// Runs the runner of the parsed command, with the libraries' warnings on standard error under
// the command's name, and returns its status after Finish. An exception the command lets out
// ends it with a message: kExitOutOfMemory for a failed allocation, kExitInternal for any
// other. No command parsed: a message and kExitCommandLine.
int RunParsedCommand(const Registry& reg);

}  // namespace corvane::cli

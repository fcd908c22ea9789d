// Reading the command line into the app and its commands.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>

namespace corvane::cli {

// Parses the arguments into `app`. Nullopt when a command is to run; otherwise the help or the
// version text has been printed, or the parser's message for a command line it refuses (status
// kExitCommandLine), and the program ends with the status returned.
std::optional<int> ParseArguments(CLI::App& app, int argc, char** argv);

}  // namespace corvane::cli

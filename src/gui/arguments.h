// The command-line arguments of corvane-import.
#pragma once

#include <string>
#include <vector>

namespace corvane::gui {

inline constexpr char kDebugArgument[] = "DEBUG";
inline constexpr char kPickOption[] = "--pick";

struct ProgramArguments {
  bool debug = false;              // some argument is exactly "DEBUG" (case-sensitive)
  std::vector<std::string> picks;  // after "--pick": the first pass's files, instead of the dialog
};

// Reads the arguments after the program name. "DEBUG" anywhere turns on the diagnostics; every
// other argument after "--pick" is a file for the first pass; anything else is ignored.
ProgramArguments ParseArguments(const std::vector<std::string>& args);

}  // namespace corvane::gui

// The command-line arguments of corvane-import.exe.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::win {

struct ProgramArguments {
  bool debug = false;                        // some argument is exactly "DEBUG"
  std::vector<std::filesystem::path> picks;  // after "--pick": the first pass's files
};

// Reads the arguments after the program name. "DEBUG" anywhere turns on the diagnostics; every
// other argument after "--pick" is a file for the first pass; anything else is ignored.
ProgramArguments ParseArguments(const std::vector<std::wstring>& args);

}  // namespace corvane::win

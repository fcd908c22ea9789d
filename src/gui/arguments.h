// The command-line arguments of corvane-import.
#pragma once

#include <string>
#include <vector>

namespace corvane::gui {

inline constexpr char kDebugArgument[] = "DEBUG";
inline constexpr char kPickOption[] = "--pick";
inline constexpr char kHelpOption[] = "--help";
inline constexpr char kVersionOption[] = "--version";

struct ProgramArguments {
  bool debug = false;              // some argument is exactly "DEBUG" (case-sensitive)
  std::vector<std::string> picks;  // after "--pick": the first pass's files, instead of the dialog
  bool help = false;               // "--help" or "-h" before any "--pick": print the usage, end
  bool version = false;            // "--version" before any "--pick": print the version, end
};

// What `corvane-import --help` prints.
inline constexpr char kUsage[] =
    "Usage: corvane-import [DEBUG] [--pick FILE...]\n"
    "\n"
    "The desktop converter: pick one EDF file (or paired files), fill in the form, and the\n"
    "recording is filed in the client store (CORVANE_ROOT, as for corvane). Cancel the file\n"
    "dialog to end.\n"
    "\n"
    "  DEBUG            print the diagnostic lines on standard output\n"
    "  --pick FILE...   take the first pass's files from here instead of the dialog\n"
    "  -h, --help       print this text and end\n"
    "  --version        print the version and end\n";

// Reads the arguments after the program name. "DEBUG" anywhere turns on the diagnostics; every
// other argument after "--pick" is a file for the first pass; before it, "--help", "-h" and
// "--version" ask for a text instead of a conversion; anything else is ignored.
ProgramArguments ParseArguments(const std::vector<std::string>& args);

}  // namespace corvane::gui

/*
 * Sorts the arguments in one pass, where the order of the tests matters: DEBUG is matched first,
 * so it never becomes a pick.
 */
#include "gui/arguments.h"

namespace corvane::gui {

ProgramArguments ParseArguments(const std::vector<std::string>& args) {
  ProgramArguments parsed;
  bool picking = false;
  for (const std::string& a : args) {
    if (a == kDebugArgument) {
      parsed.debug = true;
    } else if (!picking && a == kPickOption) {
      picking = true;
    } else if (picking) {
      // A second "--pick" lands here too, as a file.
      parsed.picks.push_back(a);
    } else if (a == kHelpOption || a == "-h") {
      parsed.help = true;
    } else if (a == kVersionOption) {
      parsed.version = true;
    }
  }
  return parsed;
}

}  // namespace corvane::gui

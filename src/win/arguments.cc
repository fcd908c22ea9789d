/*
 * Sorts the arguments in one pass; `picking` turns on at the first "--pick" and stays on.
 */
#include "win/arguments.h"

namespace corvane::win {

ProgramArguments ParseArguments(const std::vector<std::wstring>& args) {
  ProgramArguments parsed;
  bool picking = false;
  for (const std::wstring& a : args) {
    // Tested first, so "DEBUG" after "--pick" is not taken as a file.
    if (a == L"DEBUG") {
      parsed.debug = true;
    } else if (!picking && a == L"--pick") {
      picking = true;
    } else if (picking) {
      parsed.picks.emplace_back(a);
    }
  }
  return parsed;
}

}  // namespace corvane::win

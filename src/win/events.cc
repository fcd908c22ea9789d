/*
 * Appends an event to a log file, opened and closed again within the call.
 */
#include "win/events.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace corvane::win {

void LogEvent(std::string_view kind, std::string_view text) {
  const wchar_t* name = _wgetenv(L"CORVANE_IMPORT_EVENTS");
  if (name == nullptr || *name == L'\0') return;
  std::string line(kind);
  line += ": ";
  // A raw line break would split one event over two lines of the file.
  for (char c : text) {
    if (c == '\n') {
      line += "\\n";
    } else {
      line += c;
    }
  }
  line += '\n';
  FILE* f = _wfopen(name, L"ab");
  if (f == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
}

}  // namespace corvane::win

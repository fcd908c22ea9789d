// Diagnostics of the RAW library: plain lines handed to the diagnostics sink (util/diagnostics.h),
// gated by the readers' `why` argument and by the module flag `debugprint`.
#pragma once

#include <locale>
#include <sstream>
#include <string>
#include <string_view>

#include "util/diagnostics.h"
#include "util/text.h"

namespace corvane::raw {

// When set, the readers give the diagnostics that are not gated by `why` (off by default).
inline bool debugprint = false;

// A text read from a file (Latin-1 bytes) made printable as UTF-8.
inline std::string Printable(std::string_view bytes) {
  return Latin1ToUtf8(bytes);
}

// Hands the arguments to the diagnostics sink as one line, separated by single spaces, each
// written as a stream in the classic locale writes it.
template <typename First, typename... Rest>
void DebugLine(const First& first, const Rest&... rest) {
  std::ostringstream line;
  line.imbue(std::locale::classic());
  line << first;
  ((line << ' ' << rest), ...);
  Diagnose(line.str());
}

}  // namespace corvane::raw

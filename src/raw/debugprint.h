// Diagnostics of the RAW library. They go to standard output as plain lines, gated by the
// readers' `why` argument and by the module flag `debugprint`.
#pragma once

#include <iostream>
#include <string>
#include <string_view>

#include "util/text.h"

namespace corvane::raw {

// When set, the readers print the diagnostics that are not gated by `why` (off by default).
inline bool debugprint = false;

// A text read from a file (Latin-1 bytes) made printable as UTF-8.
inline std::string Printable(std::string_view bytes) {
  return Latin1ToUtf8(bytes);
}

// Prints the arguments to standard output as one line, separated by single spaces.
template <typename First, typename... Rest>
void DebugLine(const First& first, const Rest&... rest) {
  std::cout << first;
  ((std::cout << ' ' << rest), ...);
  std::cout << '\n';
}

}  // namespace corvane::raw

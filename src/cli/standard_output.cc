#include "cli/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include "util/diagnostics.h"

namespace corvane::cli {

namespace {

int first_failure = 0;  // the error number of the first failed write through PrintOut

bool Failed() {
  if (first_failure == 0) first_failure = errno != 0 ? errno : kFailedWithoutReason;
  return false;
}

}  // namespace

bool PrintOut(std::string_view text) {
  if (std::ferror(stdout)) return false;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return true;
  return Failed();
}

bool FlushOut() {
  if (std::ferror(stdout)) return false;
  errno = 0;
  if (std::fflush(stdout) == 0) return true;
  return Failed();
}

int StandardOutputFailure() {
  // std::cout writes through stdout (synchronised with stdio), so stdout is flushed first.
  const bool flushed = FlushOut();
  std::cout.flush();
  if (flushed && !std::cout.fail()) return 0;
  return first_failure != 0 ? first_failure : kFailedWithoutReason;
}

void PrintDiagnostics() {
  SetDiagnosticSink([](std::string_view line) { PrintOut(std::string(line) + "\n"); });
}

}  // namespace corvane::cli

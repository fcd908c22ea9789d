// Standard output of the commands. A command prints through PrintOut, or through stdio; after
// the command, main checks with StandardOutputFailure that everything printed got through.
#pragma once

#include <string_view>

namespace corvane::cli {

// Writes `text` to standard output. False once standard output has failed (now or before), so
// that a long output stops at the first failed write; the reason is kept for the check.
bool PrintOut(std::string_view text);

// Flushes standard output, keeping the reason of a failure as PrintOut does. False once
// standard output has failed.
bool FlushOut();

// Flushes standard output (stdio and std::cout). 0 when everything printed reached it; else
// the system's error number of the failure, or kFailedWithoutReason.
inline constexpr int kFailedWithoutReason = -1;
int StandardOutputFailure();

// Connects the libraries' diagnostic lines (util/diagnostics.h) to standard output: each line
// and its line end through PrintOut, in order with everything else printed there.
void PrintDiagnostics();

}  // namespace corvane::cli

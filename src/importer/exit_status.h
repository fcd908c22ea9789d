// The exit status of `corvane import` for each way a pass can fail, one table for every front
// end that reports a status (the command line exits with it; the Python module's errors carry
// it).
#pragma once

#include "importer/pass.h"

namespace corvane::importer {

// 0 is success; 2 is a usage error, which is also what a destination that is one of the files
// read gives.
inline constexpr int kExitUsage = 2;

constexpr int ExitStatus(PassFailure why) {
  switch (why) {
    case PassFailure::kNoEdf:
      return 3;
    case PassFailure::kUnreadable:
      return 4;
    case PassFailure::kWrongStructure:
      return 5;
    case PassFailure::kSize:
      return 6;
    case PassFailure::kBadDate:
      return 7;
    case PassFailure::kExists:
      return 8;
    case PassFailure::kWrite:
      return 9;
    case PassFailure::kStore:
      return 10;
    case PassFailure::kStartDate:
      return 11;
    case PassFailure::kNoFilename:
      return 12;
    case PassFailure::kChannel:
      return 13;
    case PassFailure::kIsInput:
      return kExitUsage;
    case PassFailure::kCancelled:
    case PassFailure::kEnded:
      break;  // nothing was written: told as a write failure
  }
  return 9;
}

}  // namespace corvane::importer

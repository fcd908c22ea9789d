// The exit status of `corvane import` for each way a pass can fail, one table for every front
// end that reports a status (the command line exits with it; the Python module's errors carry
// it).
#pragma once

#include "importer/failure.h"

namespace corvane::importer {

// 0 is success; 2 is a usage error, which is also what a destination that is one of the files
// read gives.
inline constexpr int kExitUsage = 2;

constexpr int ExitStatus(FailureKind kind) {
  switch (kind) {
    case FailureKind::kNoEdf:
      return 3;
    case FailureKind::kUnreadable:
      return 4;
    case FailureKind::kWrongStructure:
      return 5;
    case FailureKind::kSize:
      return 6;
    case FailureKind::kBadDate:
      return 7;
    case FailureKind::kExists:
      return 8;
    case FailureKind::kWrite:
      return 9;
    case FailureKind::kStore:
      return 10;
    case FailureKind::kStartDate:
      return 11;
    case FailureKind::kNoFilename:
      return 12;
    case FailureKind::kChannel:
      return 13;
    case FailureKind::kIsInput:
      return kExitUsage;
    case FailureKind::kCancelled:
    case FailureKind::kEnded:
      break;  // nothing was written: told as a write failure
  }
  return 9;
}

}  // namespace corvane::importer

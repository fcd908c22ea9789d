// Moving a finished file to its name without ever replacing what is there.
#pragma once

#include <filesystem>

#include "util/error.h"

namespace corvane {

// Moves `from` to `to` unless something exists at `to` (a dangling link included). The check
// and the move are one step on Linux (renameat2 RENAME_NOREPLACE) and Windows (MoveFileExW
// without MOVEFILE_REPLACE_EXISTING); elsewhere a hard link stands in for the move, which also
// fails when `to` exists. true: moved; false: `to` was occupied and both files are as they
// were. The error names `to` and the system's reason.
Result<bool> RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace corvane

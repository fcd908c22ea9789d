// Inputs must be regular files: a FIFO or a device would make a reader wait forever or read
// without end, and a folder is never a recording or a settings file.
#pragma once

#include <filesystem>

#include "util/error.h"

namespace corvane {

// Succeeds when `path` names a regular file (through links); otherwise the error names the
// path, says what it is instead ("is a folder", "is a FIFO (named pipe)", "is a device", "is a
// socket") and asks for a regular file. A missing file is left to the caller's own open.
Result<void> CheckRegularFile(const std::filesystem::path& path);

// Succeeds when a write may put a file at `dest`: nothing is there, a regular file, or a link
// to a regular file. Anything else is never replaced: the error names `dest`, says what it is
// ("is a folder", "is a FIFO (named pipe)", "is a device", "is a socket", "is a link to a
// device", ..., "is a link to nothing"), that it was left unchanged, and asks for the path of a
// file. A link to nothing passes when `dangling_link_ok` (a write that never replaces meets it
// as an existing destination). What cannot be looked at passes: the write itself tells why.
Result<void> CheckDestination(const std::filesystem::path& dest, bool dangling_link_ok);

#ifndef _WIN32
// Opens `path` for reading (plus `extra_flags`) without waiting on a FIFO, and refuses anything
// but a regular file. The descriptor is blocking again when returned. Error texts name the path.
Result<int> OpenRegularFile(const std::filesystem::path& path, int extra_flags = 0);
#endif

// Why a file that was given to be read could not be read, told apart so that each cause gets
// its own words and its own advice.
enum class FileCause {
  kReadable,    // a regular file that opens for reading: what it holds is the reader's business
  kMissing,     // nothing by that name (or a link to nothing)
  kFolder,      // a folder
  kNotRegular,  // a FIFO, a device or a socket
  kDenied,      // a regular file this user may not read, or one in a folder that denies it
};

// Looks at `path` without reading from it: its status, then, for a regular file, whether it
// opens for reading. Nothing but a regular file is ever opened, so a FIFO cannot block the call.
FileCause CauseOf(const std::filesystem::path& path);

}  // namespace corvane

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

#ifndef _WIN32
// Opens `path` for reading (plus `extra_flags`) without waiting on a FIFO, and refuses anything
// but a regular file. The descriptor is blocking again when returned. Error texts name the path.
Result<int> OpenRegularFile(const std::filesystem::path& path, int extra_flags = 0);
#endif

}  // namespace corvane

// Why a file that was given to be read could not be read, told apart so that each cause gets
// its own words and its own advice.
#pragma once

#include <filesystem>

namespace corvane {

enum class FileCause {
  kReadable,    // a regular file that opens for reading: what it holds is the reader's business
  kMissing,     // nothing by that name (or a link to nothing)
  kFolder,      // a folder
  kNotRegular,  // a FIFO, a device or a socket
  kDenied,      // a regular file this user may not read
};

// Looks at `path` without reading from it: its status, then, for a regular file, whether it
// opens for reading. Nothing but a regular file is ever opened, so a FIFO cannot block the call.
FileCause CauseOf(const std::filesystem::path& path);

}  // namespace corvane

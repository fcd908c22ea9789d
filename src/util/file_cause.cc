/*
 * Sorts a path into one FileCause from its status, which follows links, and for a regular file
 * from the errno of a trial open that is closed at once.
 */
#include "util/file_cause.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "util/file.h"

namespace corvane {

namespace fs = std::filesystem;

FileCause CauseOf(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  switch (st.type()) {
    case fs::file_type::not_found:
      return FileCause::kMissing;
    case fs::file_type::directory:
      return FileCause::kFolder;
    case fs::file_type::regular:
      break;
    case fs::file_type::none:
    case fs::file_type::unknown:
      // The status itself could not be read: a folder on the way denies it.
      return ec == std::errc::permission_denied ? FileCause::kDenied : FileCause::kMissing;
    default:
      return FileCause::kNotRegular;
  }
  std::FILE* f = OpenFile(path, "rb");
  if (f == nullptr) {
    if (errno == EACCES || errno == EPERM) return FileCause::kDenied;
    // ENOENT here means the file vanished after the status call; another failure, such as running
    // out of descriptors, says nothing about the file and counts as readable.
    return errno == ENOENT ? FileCause::kMissing : FileCause::kReadable;
  }
  std::fclose(f);
  return FileCause::kReadable;
}

}  // namespace corvane

/*
 * Tells regular files from everything else and words the refusal for the rest. CheckDestination
 * looks at the path itself first and then through a link, while CheckRegularFile and CauseOf look
 * only through links. OpenRegularFile judges the descriptor it has opened instead of the path, so
 * the file cannot be exchanged between the check and its use.
 */
#include "util/file_kind.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "util/file.h"
#include "util/path_text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane {

namespace fs = std::filesystem;

namespace {

std::unexpected<Error> NotRegular(const fs::path& path, std::string_view what) {
  return Fail(PathToUtf8(path) + ": " + std::string(what) +
              ", not a regular file; give the path of a file.");
}

// Each text must begin with "is ", since CheckDestination cuts those three characters off to word
// a link's target.
std::string_view KindText(fs::file_type type) {
  switch (type) {
    case fs::file_type::directory:
      return "is a folder";
    case fs::file_type::fifo:
      return "is a FIFO (named pipe)";
    case fs::file_type::block:
    case fs::file_type::character:
      return "is a device";
    case fs::file_type::socket:
      return "is a socket";
    default:
      return "is a special file";
  }
}

// The error for a destination that is not a file.
std::unexpected<Error> NotReplaced(const fs::path& dest, std::string_view what) {
  return Fail(PathToUtf8(dest) + ": " + std::string(what) +
              ", not a regular file; it was left unchanged. Give the path of a file.");
}

}  // namespace

Result<void> CheckDestination(const fs::path& dest, bool dangling_link_ok) {
  std::error_code ec;
  const fs::file_status own = fs::symlink_status(dest, ec);
  // symlink_status does not follow links, so a link shows up here as a link. An unreadable status
  // passes, which leaves the attempt to write to report the system's reason.
  if (ec || own.type() == fs::file_type::not_found || own.type() == fs::file_type::regular)
    return {};
  if (own.type() != fs::file_type::symlink) return NotReplaced(dest, KindText(own.type()));
  const fs::file_status linked = fs::status(dest, ec);
  if (linked.type() == fs::file_type::regular) return {};
  if (linked.type() == fs::file_type::not_found ||
      (ec && ec != std::errc::permission_denied)) {  // nothing, or a loop of links
    if (dangling_link_ok) return {};
    return NotReplaced(dest, "is a link to nothing");
  }
  // Only permission_denied is left in ec here: the target may well exist, so it is not reported as
  // a link to nothing.
  if (ec) return {};
  // "is a folder" becomes "is a link to a folder".
  return NotReplaced(dest, "is a link to " + std::string(KindText(linked.type()).substr(3)));
}

Result<void> CheckRegularFile(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  // Only a wrong kind is refused; a missing or unreadable path passes, and opening it gives the
  // reason.
  if (ec || st.type() == fs::file_type::not_found || st.type() == fs::file_type::regular) return {};
  return NotRegular(path, KindText(st.type()));
}

#ifndef _WIN32
// On success the caller owns the descriptor; each failure after the open closes it first.
Result<int> OpenRegularFile(const fs::path& path, int extra_flags) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | extra_flags);
  if (fd < 0) {
    // On Linux a plain read-only open of a folder succeeds, so a folder is normally caught by the
    // S_ISREG test below.
    if (errno == EISDIR) return NotRegular(path, "is a folder");
    return Fail(PathToUtf8(path) + ": " + std::strerror(errno));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // Taken before close, which may overwrite errno.
    const std::string reason = std::strerror(errno);
    ::close(fd);
    return Fail(PathToUtf8(path) + ": " + reason);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    const fs::file_type type = S_ISDIR(st.st_mode)    ? fs::file_type::directory
                               : S_ISFIFO(st.st_mode) ? fs::file_type::fifo
                               : S_ISCHR(st.st_mode)  ? fs::file_type::character
                               : S_ISBLK(st.st_mode)  ? fs::file_type::block
                               : S_ISSOCK(st.st_mode) ? fs::file_type::socket
                                                      : fs::file_type::unknown;
    return NotRegular(path, KindText(type));
  }
  // Once the file is known to be regular, O_NONBLOCK has done its work; clearing just that bit
  // keeps the other status flags. A failure of either fcntl call is ignored, and the descriptor is
  // still returned.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}
#endif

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
    // The file can disappear between the status call and this open, hence ENOENT; errors unrelated
    // to access rights are not blamed on the file.
    return errno == ENOENT ? FileCause::kMissing : FileCause::kReadable;
  }
  std::fclose(f);
  return FileCause::kReadable;
}

}  // namespace corvane

// ReadConfigFile: the text of a settings file, read whole, with the cause of a failure.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "settings/ini.h"
#include "util/file.h"
#include "util/file_kind.h"
#include "util/path_text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane::settings {

namespace fs = std::filesystem;

namespace {

// A failure to open or read `path` with the system's error number `err`.
std::unexpected<Error> Failed(const fs::path& path, int err) {
  // ENOTDIR counts as missing too: for "a.ini/b" where "a.ini" is a plain file, nothing can exist
  // at that path.
  if (err == ENOENT || err == ENOTDIR)
    return Fail(kFileMissing, PathToUtf8(path) + ": " + std::strerror(err));
  return Fail(kFileReadError, PathToUtf8(path) + ": read error: " + std::strerror(err));
}

// A file whose size shrank while it was read: its text would be cut short.
std::unexpected<Error> EndedEarly(const fs::path& path) {
  return Fail(kFileReadError, PathToUtf8(path) +
                                  ": read error: the file ended before its size (it changed "
                                  "while it was read); try again");
}

std::unexpected<Error> NotRegular(const fs::path& path) {
  // Looks the path up again just for a message naming the kind of file. The path may lead to a
  // regular file by now, so a successful check still ends in the failure, with a general message.
  auto regular = CheckRegularFile(path);
  return Fail(kFileNotRegular,
              regular ? PathToUtf8(path) + ": not a regular file" : regular.error().message);
}

#ifndef _WIN32
// Closes the descriptor on every return of ReadConfigFile. Not copyable, since a second copy would
// close the same number again.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  ~FdCloser() { ::close(fd_); }

 private:
  int fd_;
};
#endif

}  // namespace

Result<std::string> ReadConfigFile(const fs::path& path, std::uint64_t max_bytes) {
  std::string text;
#ifndef _WIN32
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Failed(path, errno);
  const FdCloser closer(fd);
  struct stat st;
  // Asks the open descriptor, not the path, so the kind and size belong to the file being read
  // even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) return Failed(path, errno);
  if (!S_ISREG(st.st_mode)) return NotRegular(path);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // With a 250,000-byte file and a limit of 100,000, the text gets 100,000 bytes. An empty file
  // skips the loop and gives an empty text.
  text.resize(static_cast<std::size_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), max_bytes)));
  std::size_t done = 0;
  // One read may return fewer bytes than asked for, so `done` carries the position on until the
  // text is full.
  while (done < text.size()) {
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(path, errno);
    if (n == 0) return EndedEarly(path);
    done += static_cast<std::size_t>(n);
  }
#else
  if (auto regular = CheckRegularFile(path); !regular)
    return Fail(kFileNotRegular, regular.error().message);
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) return Failed(path, errno);
  std::error_code ec;
  // The error_code overload doesn't throw on failure, which would skip the fclose.
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    std::fclose(file);
    return Fail(kFileReadError, PathToUtf8(path) + ": read error: " + ec.message());
  }
  text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, max_bytes)));
  const std::size_t n = std::fread(text.data(), 1, text.size(), file);
  const bool error = std::ferror(file) != 0;
  // Saved before fclose, which may change errno.
  const int err = errno;
  std::fclose(file);
  if (n < text.size()) return error ? Failed(path, err != 0 ? err : EIO) : EndedEarly(path);
#endif
  return text;
}

}  // namespace corvane::settings

/*
 * Opens a regular file once, notes its size and then serves reads at given offsets. On POSIX the
 * object owns a descriptor and calls pread itself; on Windows it hands reads to the
 * RandomAccessFile in fallback_. Both ReadAt forms check the range against the size taken at Open.
 */
#include "util/positioned_file.h"
#include "util/file_kind.h"
#include "util/path_text.h"

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane {

namespace fs = std::filesystem;

std::expected<PositionedFile, std::string> PositionedFile::Open(const fs::path& path) {
#ifndef _WIN32
  auto opened = OpenRegularFile(path);
  if (!opened) return std::unexpected(opened.error().message);
  const int fd = *opened;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < 0) {
    // Copied before close, which may change errno.
    const std::string reason = std::strerror(errno);
    ::close(fd);
    return std::unexpected(PathToUtf8(path) + ": " + reason);
  }
  PositionedFile f(path, static_cast<std::uint64_t>(st.st_size));
  f.fd_ = fd;
  return f;
#else
  auto file = RandomAccessFile::Open(path);
  if (!file) return std::unexpected(file.error());
  PositionedFile f(path, file->size());
  f.fallback_.emplace(std::move(*file));
  return f;
#endif
}

PositionedFile::PositionedFile(PositionedFile&& other) noexcept
    : path_(std::move(other.path_)),
      size_(other.size_),
      fd_(other.fd_),
      fallback_(std::move(other.fallback_)) {
  // Leaves the moved-from object nothing to close, so the descriptor is closed once.
  other.fd_ = -1;
}

PositionedFile::~PositionedFile() {
#ifndef _WIN32
  if (fd_ >= 0) ::close(fd_);
#endif
}

bool PositionedFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // Subtracting instead of adding offset and length avoids wrap-around: with size_ 100 and offset
  // 90, a 20-byte read fails because 20 > 10.
  if (offset > size_ || out.size() > size_ - offset) return false;
#ifndef _WIN32
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // 0 means the file has shrunk since Open.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
#else
  return fallback_->ReadAt(offset, out);
#endif
}

bool PositionedFile::ReadAt(std::uint64_t offset, std::uint64_t n, Bytes* out) const {
  if (offset > size_ || n > size_ - offset) return false;
  out->resize(static_cast<std::size_t>(n));
  return ReadAt(offset, std::span<std::uint8_t>(*out));
}

}  // namespace corvane

/*
 * Reads a regular file at given offsets and reports why a read failed. Open records the size, and
 * ReadAt turns down ranges beyond it before touching the file. On POSIX pread leaves no position
 * behind; on Windows all reads share one stream, whose position pos_ tracks. ReadErrorMessage
 * words a refused read so that IsReadError can recognise it later.
 */
#include "util/random_access_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "util/file.h"
#include "util/file_kind.h"
#include "util/path_text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane {

namespace fs = std::filesystem;

namespace {

ReadStatus Read() {
  return {.ok = true, .error = 0};
}
// The zero error is what ReadStatus::ended() tests.
ReadStatus Ended() {
  return {.ok = false, .error = 0};
}
// A refused read without an errno of its own counts as an I/O error.
ReadStatus Refused(int error) {
  // Left at 0, the error would make a refused read look like the end of the file.
  return {.ok = false, .error = error != 0 ? error : EIO};
}

}  // namespace

Result<RandomAccessFile> RandomAccessFile::Open(const fs::path& path) {
#ifndef _WIN32
  auto opened = OpenRegularFile(path);
  if (!opened) return std::unexpected(opened.error());
  const int fd = *opened;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < 0) {
    const std::string reason = std::strerror(errno);
    ::close(fd);
    return Fail(PathToUtf8(path) + ": " + reason);
  }
  RandomAccessFile f(path, static_cast<std::uint64_t>(st.st_size));
  f.fd_ = fd;
  return f;
#else
  if (auto regular = CheckRegularFile(path); !regular) return std::unexpected(regular.error());
  std::error_code ec;
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) return Fail(PathToUtf8(path) + ": " + std::strerror(errno));
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    std::fclose(file);
    return Fail(PathToUtf8(path) + ": " + ec.message());
  }
  RandomAccessFile f(path, size);
  f.file_ = file;
  return f;
#endif
}

RandomAccessFile::RandomAccessFile(RandomAccessFile&& other) noexcept
    : path_(std::move(other.path_)), size_(other.size_) {
#ifndef _WIN32
  fd_ = other.fd_;
  other.fd_ = -1;
#else
  file_ = other.file_;
  // The position belongs to the stream, so it moves along with it.
  pos_ = other.pos_;
  other.file_ = nullptr;
#endif
}

RandomAccessFile::~RandomAccessFile() {
#ifndef _WIN32
  if (fd_ >= 0) ::close(fd_);
#else
  if (file_ != nullptr) std::fclose(file_);
#endif
}

ReadStatus RandomAccessFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // The first test keeps size_ - offset from wrapping below zero. A read that starts exactly at
  // size_ passes only when it is empty.
  if (offset > size_ || out.size() > size_ - offset) return Ended();
#ifndef _WIN32
  std::size_t done = 0;
  // pread may return fewer bytes than asked for, so the loop goes on from `done` until the span is
  // full.
  while (done < out.size()) {
    const ssize_t n =
        ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Refused(errno);
    if (n == 0) return Ended();  // the file shrank since Open
    done += static_cast<std::size_t>(n);
  }
  return Read();
#else
  if (out.empty()) return Read();
  errno = 0;
  if (pos_ != offset && _fseeki64(file_, static_cast<__int64>(offset), SEEK_SET) != 0) {
    // Matches no offset read here, so the next read must seek.
    pos_ = UINT64_MAX;
    return Refused(errno);
  }
  // Cleared again, so that an error number seen after fread does not stem from the seek.
  errno = 0;
  const std::size_t n = std::fread(out.data(), 1, out.size(), file_);
  pos_ = offset + n;
  if (n < out.size()) {
    const int err = errno;
    const bool refused = std::ferror(file_) != 0;
    // The stream's error flag stays set until cleared and would make a later early end look like a
    // refused read.
    std::clearerr(file_);
    pos_ = UINT64_MAX;
    return refused ? Refused(err) : Ended();
  }
  return Read();
#endif
}

ReadStatus RandomAccessFile::ReadAt(std::uint64_t offset, std::uint64_t n, Bytes* out) const {
  if (offset > size_ || n > size_ - offset) return Ended();
  out->resize(static_cast<std::size_t>(n));
  return ReadAt(offset, std::span<std::uint8_t>(*out));
}

std::string RandomAccessFile::ReadErrorMessage(const ReadStatus& status,
                                               std::uint64_t offset) const {
  return PathToUtf8(path_) + ": " + ReadErrorText(status.error) + " (reading from byte " +
         std::to_string(offset) + ")";
}

std::string ReadErrorText(int error) {
  return "read error: " + std::string(std::strerror(error));
}

// The leading ": " comes from ReadErrorMessage and the rest from ReadErrorText, so the wording in
// all three must change together.
bool IsReadError(std::string_view message) {
  return message.find(": read error: ") != std::string_view::npos;
}

}  // namespace corvane

// A read-only file for positioned reads. On POSIX each read is one pread(2), with no seek and
// no stdio buffer in between; on Windows it reads through a stdio stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "util/coding.h"
#include "util/error.h"

namespace corvane {

// What a positioned read found: true when every byte asked for was read. A failed read is the
// file ending first (error 0: the file is shorter than asked for, or shrank since Open) or the
// system refusing the read (error: its errno, such as EIO for a failing disk).
struct ReadStatus {
  bool ok = false;
  int error = 0;

  explicit operator bool() const { return ok; }
  bool ended() const { return !ok && error == 0; }
};

// "read error: " and the system's words for `error` ("read error: Input/output error").
std::string ReadErrorText(int error);

// True when `message` tells of a read the system refused (it holds ReadErrorText's words), as
// opposed to a file that ends early or holds something else.
bool IsReadError(std::string_view message);

// Reads are positioned; a short read is a failed read. The size is taken once, at Open.
class RandomAccessFile {
 public:
  // The error text names the file and the system's reason.
  static Result<RandomAccessFile> Open(const std::filesystem::path& path);

  RandomAccessFile(RandomAccessFile&& other) noexcept;
  RandomAccessFile& operator=(RandomAccessFile&&) = delete;
  ~RandomAccessFile();

  // True where reads from several threads at once are safe.
#ifndef _WIN32
  static constexpr bool kConcurrentReads = true;
#else
  static constexpr bool kConcurrentReads = false;  // the stream has one position
#endif

  std::uint64_t size() const {
    return size_;
  }
  const std::filesystem::path& path() const {
    return path_;
  }

  // Fills `out` from `offset`; false when the file ends first or the read fails, which the
  // status tells apart.
  ReadStatus ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;
  // Reads `n` bytes at `offset` into *out (resized). `n` is checked against the file size
  // before anything is allocated.
  ReadStatus ReadAt(std::uint64_t offset, std::uint64_t n, Bytes* out) const;

  // For a read from `offset` that the system refused: "PATH: read error: REASON (reading from
  // byte OFFSET)".
  std::string ReadErrorMessage(const ReadStatus& status, std::uint64_t offset) const;

 private:
  RandomAccessFile(std::filesystem::path path, std::uint64_t size)
      : path_(std::move(path)), size_(size) {}

  std::filesystem::path path_;
  std::uint64_t size_ = 0;
#ifndef _WIN32
  int fd_ = -1;
#else
  std::FILE* file_ = nullptr;
  mutable std::uint64_t pos_ = UINT64_MAX;  // where the stream stands, to skip needless seeks
#endif
};

}  // namespace corvane

// A read-only file for positioned reads. On POSIX each read is one pread(2), with no seek and
// no stdio buffer in between; on Windows it reads through a stdio stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "util/coding.h"
#include "util/error.h"

namespace corvane {

// Reads are positioned; a short read is a failed read. The size is taken once, at Open.
class RandomAccessFile {
 public:
  // The error text names the file and the system's reason.
  static Result<RandomAccessFile> Open(const std::filesystem::path& path);

  RandomAccessFile(RandomAccessFile&& other) noexcept;
  RandomAccessFile& operator=(RandomAccessFile&&) = delete;
  ~RandomAccessFile();

  std::uint64_t size() const { return size_; }
  const std::filesystem::path& path() const { return path_; }

  // Fills `out` from `offset`; false when the file ends first or the read fails.
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;
  // Reads `n` bytes at `offset` into *out (resized). `n` is checked against the file size
  // before anything is allocated.
  bool ReadAt(std::uint64_t offset, std::uint64_t n, Bytes* out) const;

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

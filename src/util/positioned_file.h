// A read-only file for many small positioned reads: on POSIX each read is one pread(2), with
// no seek and no stdio buffer in between; elsewhere it falls back to RandomAccessFile. Same
// contract as RandomAccessFile: reads are positioned and a short read is a failed read.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "util/coding.h"
#include "util/file.h"

namespace corvane {

class PositionedFile {
 public:
  // The error text names the file and the system's reason.
  static std::expected<PositionedFile, std::string> Open(const std::filesystem::path& path);

  PositionedFile(PositionedFile&& other) noexcept;
  PositionedFile& operator=(PositionedFile&&) = delete;
  ~PositionedFile();

  std::uint64_t size() const { return size_; }
  const std::filesystem::path& path() const { return path_; }

  // Fills `out` from `offset`; false when the file ends first or the read fails.
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;
  // Reads `n` bytes at `offset` into *out (resized). `n` is checked against the file size
  // before anything is allocated.
  bool ReadAt(std::uint64_t offset, std::uint64_t n, Bytes* out) const;

 private:
  PositionedFile(std::filesystem::path path, std::uint64_t size)
      : path_(std::move(path)), size_(size) {}

  std::filesystem::path path_;
  std::uint64_t size_ = 0;
  int fd_ = -1;                               // POSIX
  std::optional<RandomAccessFile> fallback_;  // elsewhere
};

}  // namespace corvane

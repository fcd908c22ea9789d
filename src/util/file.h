// File access for the libraries: positioned reads of a read-only file, and recordings or
// settings written through a temporary file that is renamed into place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "util/coding.h"

namespace corvane {

// A read-only file. Reads are positioned; a short read is a failed read.
class RandomAccessFile {
 public:
  // The error text names the file and the system's reason.
  static std::expected<RandomAccessFile, std::string> Open(const std::filesystem::path& path);

  std::uint64_t size() const { return size_; }
  const std::filesystem::path& path() const { return path_; }

  // Fills `out` from `offset`; false when the file ends first or the read fails.
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;
  // Reads `n` bytes at `offset` into *out (resized). `n` is checked against the file size
  // before anything is allocated.
  bool ReadAt(std::uint64_t offset, std::uint64_t n, Bytes* out) const;
  // Reads up to `n` bytes at `offset`; fewer only at the end of the file.
  std::uint64_t ReadSome(std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  RandomAccessFile(std::filesystem::path path, std::FILE* f, std::uint64_t size)
      : path_(std::move(path)), file_(f), size_(size) {}

  std::filesystem::path path_;
  std::unique_ptr<std::FILE, Closer> file_;
  std::uint64_t size_ = 0;
  mutable std::uint64_t pos_ = UINT64_MAX;  // where the stream stands, to skip needless seeks
};

// The whole file, at most `max_bytes` of it (more is an error).
std::expected<Bytes, std::string> ReadFileBytes(const std::filesystem::path& path,
                                                std::uint64_t max_bytes = UINT64_MAX);
std::expected<std::string, std::string> ReadFileText(const std::filesystem::path& path,
                                                     std::uint64_t max_bytes = UINT64_MAX);

// Writes a new version of `dest` into a temporary file in the same folder; Commit() renames it
// over `dest`. Until then `dest` is untouched, and a writer destroyed without Commit() removes
// its temporary file, so a failure never leaves a half-written file behind.
class AtomicFileWriter {
 public:
  static std::expected<AtomicFileWriter, std::string> Create(const std::filesystem::path& dest);
  AtomicFileWriter(AtomicFileWriter&&) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;
  ~AtomicFileWriter();

  bool Append(ByteSpan data);
  bool Append(std::string_view text) { return Append(AsBytes(text)); }
  // Writes `data` at `offset` of the temporary file (which must already reach that far or be
  // extended by the write).
  bool WriteAt(std::uint64_t offset, ByteSpan data);
  // Flushes, closes and renames into place. The error names the file.
  std::expected<void, std::string> Commit();

  const std::filesystem::path& temp_path() const { return temp_; }

 private:
  AtomicFileWriter(std::filesystem::path dest, std::filesystem::path temp, std::FILE* f)
      : dest_(std::move(dest)), temp_(std::move(temp)), file_(f) {}
  void Abandon();

  std::filesystem::path dest_;
  std::filesystem::path temp_;
  std::FILE* file_ = nullptr;
  std::uint64_t written_ = 0;
  bool failed_ = false;
};

// Test seam for failure injection: when set, every write through AtomicFileWriter first asks
// the hook with the destination and the bytes already written; false fails that write.
using WriteFailureHook = std::function<bool(const std::filesystem::path& dest, std::uint64_t)>;
void SetWriteFailureHook(WriteFailureHook hook);

// Opens a file with a path that may hold non-ASCII characters.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

}  // namespace corvane

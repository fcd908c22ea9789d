// File access for the libraries: whole files read at once, and recordings or settings written
// through a temporary file that is renamed into place. Positioned reads are RandomAccessFile.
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
#include "util/random_access_file.h"

namespace corvane {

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

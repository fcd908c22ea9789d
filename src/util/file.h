// File access for the libraries: whole files read at once, and recordings or settings written
// through a temporary file that is renamed into place. Positioned reads are RandomAccessFile.
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "util/background_flush.h"
#include "util/coding.h"
#include "util/error.h"
#include "util/random_access_file.h"

namespace corvane {

// The whole file, at most `max_bytes` of it (more is an error). The error names the file and
// the reason.
Result<Bytes> ReadFileBytes(const std::filesystem::path& path,
                            std::uint64_t max_bytes = UINT64_MAX);
Result<std::string> ReadFileText(const std::filesystem::path& path,
                                 std::uint64_t max_bytes = UINT64_MAX);

// What a commit does when something already exists at the destination.
enum class Existing {
  kReplace,  // replace a file (a link to a file is written through: the target changes, the
             // link stays); anything else, a link to nothing included, is refused
  kKeep,     // keep it and fail (a dangling link counts as existing): "never replace"
};

// Writes a new version of `dest` into a temporary file in the same folder; Commit() moves it to
// `dest`. Until then `dest` is untouched, and a writer destroyed without Commit() removes its
// temporary file, so a failure never leaves a half-written file behind. On Linux the temporary
// file has no name (O_TMPFILE) where the file system allows, so a killed process leaves nothing;
// elsewhere it is named after the pattern of TempFileName (util/stale_temps.h), and each new
// writer removes the files of that pattern in its folder whose process is gone and which have
// not been written for minutes (SweepStaleTemps), and no other file. The file is flushed to the
// disk before it takes its name, and the folder after; a folder that cannot be flushed is told
// through Warn (util/warning.h), since the file is in place. Only a file is ever replaced: a
// folder, a device, a FIFO or a socket at `dest` is refused. When `dest` is a link to a file,
// the new version goes to the link's target and the link stays a link. A replacement keeps the
// owner, group and permission bits of the file it replaces, as far as the process may set them.
class AtomicFileWriter {
 public:
  // The error names `dest` and the reason: what is there when it is not a file (see
  // CheckDestination in util/file_kind.h; a link to nothing is refused unless Existing::kKeep,
  // which meets it as taken), or why no temporary file can be created in its folder.
  static Result<AtomicFileWriter> Create(const std::filesystem::path& dest,
                                         Existing existing = Existing::kReplace);
  AtomicFileWriter(AtomicFileWriter&&) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;
  ~AtomicFileWriter();

  // With Existing::kKeep, a commit that finds its destination taken asks `next` for another
  // one (given the taken one) and tries that; nullopt gives up. For names with a counter.
  using NextName =
      std::function<std::optional<std::filesystem::path>(const std::filesystem::path& taken)>;
  void set_next_name(NextName next) { next_name_ = std::move(next); }

  bool Append(ByteSpan data);
  bool Append(std::string_view text) { return Append(AsBytes(text)); }
  // Writes `data` at `offset` of the temporary file (which must already reach that far or be
  // extended by the write).
  bool WriteAt(std::uint64_t offset, ByteSpan data);
  // Makes the file at least `size` bytes long: the bytes past the last one written read as
  // zeros (on most file systems they take no disk space until written).
  bool ExtendTo(std::uint64_t size);
  // Flushes, closes and moves into place. The error names the file and the system's reason
  // ("No space left on device"); with Existing::kKeep and the destination taken, clashed() is
  // true and the destination is as it was, and the finished file is kept: set_existing and
  // Commit again place it (a writer destroyed instead removes it).
  Result<void> Commit();
  void set_existing(Existing existing) { existing_ = existing; }

  // After a failed Append or WriteAt: the destination, "write failed" and the reason.
  Error failure() const;
  bool clashed() const { return clashed_; }
  // Where the file went (or goes): `dest`, or the name `next` gave.
  const std::filesystem::path& dest() const { return dest_; }

 private:
  AtomicFileWriter(std::filesystem::path dest, std::filesystem::path target, Existing existing)
      : dest_(std::move(dest)), target_(std::move(target)), existing_(existing) {}
  void Abandon();
  bool Failed(int err);
  // Counts a write of `size` bytes at `offset`.
  void Wrote(std::uint64_t offset, std::uint64_t size);
  Result<void> Place();

  std::filesystem::path dest_;    // as named by the caller
  std::filesystem::path target_;  // where the bytes go: dest_, or its link's target
  std::filesystem::path temp_;    // the named temporary file; empty while it has no name
  Existing existing_;
  NextName next_name_;
  std::FILE* file_ = nullptr;
  std::uint64_t written_ = 0;
  std::uint64_t pos_ = 0;     // where the next Append writes
  std::uint64_t handed_ = 0;  // of written_, the bytes handed to the disk before Commit
  std::unique_ptr<BackgroundFlush> flush_;  // flushes them, once there are enough
  std::uint64_t end_ = 0;                   // the file's length
  bool failed_ = false;
  int failed_errno_ = 0;
  bool clashed_ = false;
};

// A destination of a whole-file write, and what to do with a file already there. A plain path
// replaces.
struct WriteTarget {
  WriteTarget(std::filesystem::path p) : path(std::move(p)) {}
  WriteTarget(const std::string& p) : path(p) {}
  WriteTarget(const char* p) : path(p) {}

  std::filesystem::path path;
  Existing existing = Existing::kReplace;
  AtomicFileWriter::NextName next_name;     // see AtomicFileWriter::set_next_name
  std::filesystem::path* placed = nullptr;  // when given, receives where the file went
};

// Test seam for failure injection: when set, every write through AtomicFileWriter first asks
// the hook with the destination and the bytes already written; false fails that write.
using WriteFailureHook = std::function<bool(const std::filesystem::path& dest, std::uint64_t)>;
void SetWriteFailureHook(WriteFailureHook hook);

// Opens a file with a path that may hold non-ASCII characters.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// Flushes the stream's buffer, then the file's data to the disk (fsync; FlushFileBuffers on
// Windows). false, with errno set, when either fails; a file system that cannot flush to the
// disk (EINVAL) counts as flushed.
bool FlushToDisk(std::FILE* f);

}  // namespace corvane

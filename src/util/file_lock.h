// An advisory lock that serialises read-change-write cycles on one file between processes.
#pragma once

#include <filesystem>
#include <string>

#include "util/error.h"

namespace corvane {

// Holds an exclusive lock on `FILE.lock` beside the locked file: created when missing, and
// removed by the holder on release (a waiter whose lock file was removed meanwhile takes the
// lock again on the new one, so each holder has it alone; on Windows the file stays). Every process
// that changes the file through corvane takes the lock first and keeps it until the new version is
// in place, so no update is lost; programs that do not take the lock are not held back (the lock is
// advisory). A file reached through a symbolic link is locked beside its target. Released when
// the object goes.
class FileLock {
 public:
  // Waits until the lock is free. The error names the lock file and the reason.
  static Result<FileLock> Acquire(const std::filesystem::path& file);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  ~FileLock();

  const std::filesystem::path& lock_path() const { return lock_path_; }

 private:
  explicit FileLock(std::filesystem::path lock_path) : lock_path_(std::move(lock_path)) {}

  std::filesystem::path lock_path_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// The lock file for `file`: its name with ".lock" added, beside the file's link target when it
// is a symbolic link.
std::filesystem::path LockFileFor(const std::filesystem::path& file);

}  // namespace corvane

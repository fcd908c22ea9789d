#include "util/file_lock.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "util/path_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane {

namespace fs = std::filesystem;

fs::path LockFileFor(const fs::path& file) {
  std::error_code ec;
  fs::path target = file;
  if (fs::is_symlink(fs::symlink_status(file, ec))) {
    const fs::path resolved = fs::weakly_canonical(file, ec);
    if (!ec) target = resolved;
  }
  target += ".lock";
  return target;
}

Result<FileLock> FileLock::Acquire(const fs::path& file) {
  FileLock lock(LockFileFor(file));
  const auto failed = [&](const std::string& reason) {
    return Fail(PathToUtf8(lock.lock_path_) + ": cannot lock the file for the change: " + reason +
                ". Check that you may write in the file's folder.");
  };
#ifdef _WIN32
  HANDLE h = CreateFileW(lock.lock_path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return failed(std::system_category().message(static_cast<int>(GetLastError())));
  OVERLAPPED at = {};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
    const DWORD err = GetLastError();
    CloseHandle(h);
    return failed(std::system_category().message(static_cast<int>(err)));
  }
  lock.handle_ = h;
#else
  // The holder removes the lock file when it is done, so a lock taken on a file that has
  // meanwhile been removed (or replaced by a newer one) is dropped and taken again.
  for (;;) {
    const int fd = ::open(lock.lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return failed(std::strerror(errno));
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      const std::string reason = std::strerror(errno);
      ::close(fd);
      return failed(reason);
    }
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::stat(lock.lock_path_.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      lock.fd_ = fd;
      break;
    }
    ::close(fd);
  }
#endif
  return lock;
}

FileLock::FileLock(FileLock&& other) noexcept : lock_path_(std::move(other.lock_path_)) {
#ifdef _WIN32
  handle_ = other.handle_;
  other.handle_ = nullptr;
#else
  fd_ = other.fd_;
  other.fd_ = -1;
#endif
}

FileLock::~FileLock() {
#ifdef _WIN32
  if (handle_ != nullptr) {
    OVERLAPPED at = {};
    UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &at);
    CloseHandle(static_cast<HANDLE>(handle_));
  }
#else
  if (fd_ >= 0) {
    // Removed while still held, so no one can lock it after this holder: a waiter that opened
    // it before sees that it is gone and takes the lock on a new file.
    ::unlink(lock_path_.c_str());
    ::close(fd_);  // closing releases the lock
  }
#endif
}

}  // namespace corvane

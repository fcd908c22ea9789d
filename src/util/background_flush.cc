/*
 * Runs fdatasync on a lazily started thread while a writer goes on. Poke and Stop set flags under
 * one mutex, and Run waits for them. The first failure is kept until Stop returns it.
 */
#include "util/background_flush.h"

#include <cerrno>
#include <system_error>

#ifdef __linux__
#include <unistd.h>
#endif

namespace corvane {

void BackgroundFlush::Poke() {
#ifdef __linux__
  std::lock_guard lock(mu_);
  if (stopping_) return;
  pending_ = true;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      stopping_ = true;  // flushed at the end only
      return;
    }
  }
  poked_.notify_one();
#endif
}

int BackgroundFlush::Stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  poked_.notify_one();
  if (thread_.joinable()) thread_.join();
  return error_;
}

void BackgroundFlush::Run() {
#ifdef __linux__
  std::unique_lock lock(mu_);
  for (;;) {
    poked_.wait(lock, [this] { return pending_ || stopping_; });
    if (stopping_) return;  // the writer's own flush follows
    pending_ = false;
    // Released so that Poke does not wait for the disk; calls made meanwhile merge into one
    // further round.
    lock.unlock();
    const int failed = ::fdatasync(fd_) == 0 || errno == EINVAL ? 0 : errno;
    lock.lock();
    if (error_ == 0) error_ = failed;
  }
#endif
}

}  // namespace corvane

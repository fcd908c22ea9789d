#include "util/helper_pool.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#endif

#include "util/parallel.h"

namespace corvane {

namespace {

// How long a waiting thread spins before it sleeps: longer than most gaps between the blocks
// of a long job, short beside a process.
constexpr auto kSpin = std::chrono::microseconds(500);

// Calls `ready` until it returns true or kSpin has passed; the result is the last call's.
template <typename Ready>
bool SpinFor(Ready&& ready) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (unsigned n = 1;; ++n) {
    if (ready()) return true;
    if (n % 64 == 0) {
      if (std::chrono::steady_clock::now() >= until) return ready();
      std::this_thread::yield();
    }
  }
}

std::atomic<HelperPool*> the_pool{nullptr};
std::once_flag registered;

}  // namespace

HelperPool& HelperPool::Get() {
#ifndef _WIN32
  // The pool's threads do not exist in a child made by fork (and its lock may be held there):
  // the child forgets the pool and starts one of its own.
  std::call_once(registered, [] {
    pthread_atfork(nullptr, nullptr, [] { the_pool.store(nullptr, std::memory_order_relaxed); });
  });
#endif
  HelperPool* pool = the_pool.load(std::memory_order_acquire);
  if (pool != nullptr) return *pool;
  // Never destroyed: its threads may still be spinning or asleep when the process ends. A pool
  // starts its threads once it is the process's, so the loser of a race is simply dropped.
  auto* made = new HelperPool(UsefulThreads() - 1);
  if (!the_pool.compare_exchange_strong(pool, made, std::memory_order_acq_rel)) {
    delete made;
    return *pool;
  }
  made->Start();
  return *made;
}

void HelperPool::Start() {
  // Started asleep: the first job wakes them, and a woken thread is placed on an idle
  // processor, where a thread that found work as it started would share its creator's.
  std::lock_guard lock(mu_);
  for (; started_ < capacity_; ++started_) {
    try {
      std::thread([this] { Serve(); }).detach();
    } catch (const std::system_error&) {
      break;  // the helpers started so far serve
    }
  }
}

void HelperPool::Offer(HelperJob* job) {
  if (job->wanted == 0) return;
  {
    std::lock_guard lock(mu_);
    open_.push_back(job);
    open_count_.store(open_.size(), std::memory_order_release);
  }
  offered_.notify_all();
}

void HelperPool::Withdraw(HelperJob* job) {
  {
    std::lock_guard lock(mu_);
    CloseLocked(job);
  }
  const auto done = [job] { return job->busy.load(std::memory_order_acquire) == 0; };
  if (SpinFor(done)) return;
  std::unique_lock lock(mu_);
  left_.wait(lock, done);
}

HelperJob* HelperPool::TakeLocked() {
  if (open_.empty()) return nullptr;
  HelperJob* job = open_.front();
  job->busy.fetch_add(1, std::memory_order_relaxed);
  if (--job->wanted == 0) CloseLocked(job);
  return job;
}

void HelperPool::CloseLocked(HelperJob* job) {
  job->wanted = 0;
  open_.erase(std::remove(open_.begin(), open_.end(), job), open_.end());
  open_count_.store(open_.size(), std::memory_order_release);
}

void HelperPool::Serve() {
  {
    std::unique_lock lock(mu_);
    offered_.wait(lock, [&] { return !open_.empty(); });
  }
  for (;;) {
    HelperJob* job = nullptr;
    const auto take = [&] {
      if (open_count_.load(std::memory_order_acquire) == 0) return false;
      std::lock_guard lock(mu_);
      job = TakeLocked();
      return job != nullptr;
    };
    if (!SpinFor(take)) {
      std::unique_lock lock(mu_);
      offered_.wait(lock, [&] { return (job = TakeLocked()) != nullptr; });
    }
    (*job->run)();
    // The last touch of the job: once busy is 0 its owner may end it.
    std::lock_guard lock(mu_);
    if (job->busy.fetch_sub(1, std::memory_order_acq_rel) == 1) left_.notify_all();
  }
}

}  // namespace corvane

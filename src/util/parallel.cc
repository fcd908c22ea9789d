#include "util/parallel.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "util/helper_pool.h"

namespace corvane {

void ForEachIndex(std::size_t count, std::size_t threads,
                  const std::function<void(std::size_t i, std::size_t worker)>& fn) {
  std::atomic<std::size_t> next{0}, workers{1};
  const auto work = [&](std::size_t worker) {
    for (std::size_t i = next++; i < count; i = next++) fn(i, worker);
  };
  const std::size_t helpers = std::min(count, std::max<std::size_t>(threads, 1)) - (count > 0);
  if (helpers == 0) return work(0);
  // The pool's idle helpers first; beyond them, threads of their own (such as for many files
  // converted at once).
  const std::function<void()> join = [&] { work(workers++); };
  HelperPool& pool = HelperPool::Get();
  HelperJob job;
  job.run = &join;
  const std::size_t pooled = std::min(helpers, pool.capacity());
  job.wanted = pooled;
  pool.Offer(&job);
  std::vector<std::thread> own;
  for (std::size_t t = pooled; t < helpers; ++t) {
    try {
      own.emplace_back(join);
    } catch (const std::system_error&) {
      break;  // the threads started so far, and this one, share the rest
    }
  }
  work(0);
  pool.Withdraw(&job);
  for (std::thread& t : own) t.join();
}

std::size_t UsefulThreads() {
  // Asked once: the C library reads a system file for it each time.
  static const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
  return threads;
}

}  // namespace corvane

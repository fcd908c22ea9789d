#include "util/parallel.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace corvane {

void ForEachIndex(std::size_t count, std::size_t threads,
                  const std::function<void(std::size_t i, std::size_t worker)>& fn) {
  std::atomic<std::size_t> next{0};
  const auto work = [&](std::size_t worker) {
    for (std::size_t i = next++; i < count; i = next++) fn(i, worker);
  };
  std::vector<std::thread> helpers;
  const std::size_t extra = std::min(count, std::max<std::size_t>(threads, 1)) - (count > 0);
  for (std::size_t t = 0; t < extra; ++t) {
    try {
      helpers.emplace_back(work, t + 1);
    } catch (const std::system_error&) {
      break;  // the threads started so far, and this one, share the rest
    }
  }
  work(0);
  for (std::thread& h : helpers) h.join();
}

std::size_t UsefulThreads() {
  // Asked once: the C library reads a system file for it each time.
  static const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
  return threads;
}

}  // namespace corvane

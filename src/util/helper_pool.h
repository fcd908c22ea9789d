// The helpers of ForEachIndex: threads kept from one call to the next. After its share of a
// call each spins a while for the next one before it sleeps, so that a call finds its helpers
// running rather than waking them: on a virtual machine an idle processor can take a
// millisecond to wake, longer than a block of work takes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace corvane {

// Work helpers may join: each that joins calls `run` once.
struct HelperJob {
  const std::function<void()>* run = nullptr;
  std::size_t wanted = 0;            // helpers that may still join (under the pool's lock)
  std::atomic<std::size_t> busy{0};  // helpers that joined and have not left
};

class HelperPool {
 public:
  // The process's pool; a child made by fork starts a pool of its own.
  static HelperPool& Get();

  // Helpers the pool keeps: one fewer than the processor's cores.
  std::size_t capacity() const { return capacity_; }

  // Lets up to job->wanted idle helpers join `job` (which outlives the matching Withdraw).
  void Offer(HelperJob* job);
  // Lets no further helper join `job` and returns once every helper that joined has left it.
  void Withdraw(HelperJob* job);

 private:
  explicit HelperPool(std::size_t capacity) : capacity_(capacity) {}
  void Start();
  void Serve();
  // An open job a helper may join, counted as joined; nullptr when there is none. Under mu_.
  HelperJob* TakeLocked();
  void CloseLocked(HelperJob* job);

  const std::size_t capacity_;
  std::mutex mu_;
  std::condition_variable offered_;         // a job was offered
  std::condition_variable left_;            // a helper left a job
  std::vector<HelperJob*> open_;            // jobs helpers may join
  std::atomic<std::size_t> open_count_{0};  // open_.size(), read while spinning
  std::size_t started_ = 0;
};

}  // namespace corvane

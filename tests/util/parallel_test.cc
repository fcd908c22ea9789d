/*
 * Checks that ForEachIndex runs its callback once for each index below the count, with worker
 * numbers below the thread count asked for, also when calls nest or overlap. The callbacks record
 * into atomics, which are checked once ForEachIndex has returned and the calling threads are
 * joined.
 */
#include "util/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace corvane {
namespace {

TEST(ForEachIndexTest, CallsEveryIndexOnceOnTheThreadsAskedFor) {
  for (const std::size_t count :
       {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{200}}) {
    for (const std::size_t threads : {std::size_t{1}, std::size_t{2}, std::size_t{8}}) {
      SCOPED_TRACE(testing::Message() << count << " indices, " << threads << " threads");
      std::vector<std::atomic<int>> calls(count);
      std::atomic<bool> worker_in_range{true};
      ForEachIndex(count, threads, [&](std::size_t i, std::size_t worker) {
        ++calls[i];
        if (worker >= threads) worker_in_range = false;
      });
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(calls[i], 1) << i;
      EXPECT_TRUE(worker_in_range);
    }
  }
  EXPECT_GE(UsefulThreads(), 1u);
}

// Calls made from inside calls and from several threads at once, as the importer and the
// resampler make them: every index once, worker numbers below the threads asked for, and none
// held by two threads at a time.
TEST(ForEachIndexTest, NestedAndConcurrentCallsEachRunEveryIndexOnce) {
  constexpr std::size_t kOuter = 6, kInner = 8, kCallers = 4;
  std::vector<std::atomic<int>> calls(kCallers * kOuter * kInner);
  std::atomic<bool> shared_worker{false}, worker_out_of_range{false};
  const auto call = [&](std::size_t caller) {
    ForEachIndex(kOuter, 3, [&](std::size_t o, std::size_t outer_worker) {
      if (outer_worker >= 3) worker_out_of_range = true;
      // Made anew for each outer index, because a worker number is exclusive only within one inner
      // call: two inner calls running together may both have a worker 0.
      std::vector<std::atomic<int>> holders(2);
      ForEachIndex(kInner, 2, [&](std::size_t i, std::size_t worker) {
        // Checked before the number is used as an index, since holders has just two slots.
        if (worker >= 2) {
          worker_out_of_range = true;
          return;
        }
        if (holders[worker]++ != 0) shared_worker = true;
        // Every caller, outer and inner index has its own slot: caller 1, o 2, i 3 gives (1 * 6 +
        // 2) * 8 + 3 = 67 of 192.
        ++calls[(caller * kOuter + o) * kInner + i];
        --holders[worker];
      });
    });
  };
  for (int round = 0; round < 100; ++round) {
    for (auto& c : calls) c = 0;
    std::vector<std::thread> callers;
    for (std::size_t c = 1; c < kCallers; ++c) callers.emplace_back(call, c);
    // This thread is caller 0, competing with the three started above.
    call(0);
    for (std::thread& t : callers) t.join();
    ASSERT_FALSE(worker_out_of_range) << round;
    for (std::size_t k = 0; k < calls.size(); ++k) ASSERT_EQ(calls[k], 1) << round << " " << k;
  }
  EXPECT_FALSE(shared_worker);
}

}  // namespace
}  // namespace corvane

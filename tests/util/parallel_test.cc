#include "util/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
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

}  // namespace
}  // namespace corvane

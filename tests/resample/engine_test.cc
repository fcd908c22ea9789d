#include "resample/engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "resample/bounds.h"
#include "resample/plan.h"
#include "resample/resample.h"
#include "resample/sum_kernels.h"
#include "resample/weight_table.h"

namespace corvane::resample {
namespace {

// A rhythm with noise, loud stretches past full scale among quiet ones: counts of every size,
// so that both engines take their float and their double estimates and the exact sums.
std::vector<std::int16_t> Signal(std::size_t count) {
  std::vector<std::int16_t> v(count);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    const int noise = static_cast<int>(state >> 20) - 2048;
    const int wave = (i / 50) % 2 ? 1500 : -1500;
    v[i] = static_cast<std::int16_t>((i / 3000) % 4 == 1 ? (noise % 2 ? 32767 : -32768)
                                                         : wave + noise / 8);
  }
  return v;
}

// The outputs of `plan` made by the engine `run`.
std::vector<std::int16_t> OutputsOf(void (*run)(const Job&), const Plan& plan,
                                    const std::vector<std::int16_t>& in) {
  const auto table = WeightsFor(plan.cutoff, plan.taps, plan.rows, plan.grid, 2 * kSumLanes,
                                plan.estimate ? kFloatSumLanes : 1);
  const Margins margins = MarginsFor(plan, *table);
  std::vector<std::int16_t> out(plan.want);
  run(Job{in, plan, *table, margins, out});
  return out;
}

// Every step the polyphase engine takes, the grid engine takes too, one output at a time: both
// give the counts of the exact sums, so they agree to the count, with estimates and without.
TEST(EngineTest, GridGivesThePolyphaseCountsOnEveryRationalStep) {
  for (const double rate : {64.0, 100.0, 200.0, 250.0, 500.0, 512.0, 1000.0, 2000.0}) {
    for (const bool estimate : {true, false}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, estimate " << estimate);
      const auto in = Signal(static_cast<std::size_t>(rate * 40) + 11);
      const auto plan = MakePlan(in.size(), rate, 256, SIZE_MAX, estimate);
      ASSERT_TRUE(plan);
      ASSERT_TRUE(PolyphaseTakes(*plan));
      const auto polyphase = OutputsOf(&RunPolyphase, *plan, in);
      EXPECT_EQ(polyphase, *Resample(in, rate, 256));
      EXPECT_EQ(OutputsOf(&RunGrid, *plan, in), polyphase);
    }
  }
}

}  // namespace
}  // namespace corvane::resample

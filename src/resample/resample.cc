#include "resample/resample.h"

#include <cmath>
#include <memory>

#include "resample/bounds.h"
#include "resample/engine.h"
#include "resample/exactly.h"
#include "resample/plan.h"
#include "resample/sum_kernels.h"
#include "resample/weight_table.h"

namespace corvane {

bool NeedsResampling(double in_rate, double out_rate) {
  return std::fabs(in_rate - out_rate) > 1e-9 * out_rate;
}

std::size_t ResampledCount(std::size_t in_count, double in_rate, double out_rate) {
  const double n = std::round(static_cast<double>(in_count) * out_rate / in_rate);
  if (!(n > 0)) return 0;
  if (n >= static_cast<double>(SIZE_MAX / 4)) return SIZE_MAX / 4;
  return static_cast<std::size_t>(n);
}

namespace resample {

namespace {

// The plan's weights, each row padded with zeros to whole groups of the sum kernels, with float
// rows for the estimates when the plan makes them.
std::shared_ptr<const WeightTable> TableFor(const Plan& plan) {
  return WeightsFor(plan.cutoff, plan.taps, plan.rows, plan.grid, 2 * kSumLanes,
                    plan.estimate ? kFloatSumLanes : 1);
}

// Resample, and ResampleExactly when `estimate` is false.
Result<std::vector<std::int16_t>> Convert(std::span<const std::int16_t> in, double in_rate,
                                          double out_rate, std::size_t max_out, bool estimate) {
  const auto plan = MakePlan(in.size(), in_rate, out_rate, max_out, estimate);
  if (!plan) return Fail(plan.error());
  std::vector<std::int16_t> out(plan->want);
  if (out.empty()) return out;
  const auto table = TableFor(*plan);
  const Margins margins = MarginsFor(*plan, *table);
  const Job job{in, *plan, *table, margins, out};
  if (PolyphaseTakes(*plan)) {
    RunPolyphase(job);
  } else {
    RunGrid(job);
  }
  return out;
}

}  // namespace

Result<std::vector<std::int16_t>> ResampleExactly(std::span<const std::int16_t> in, double in_rate,
                                                  double out_rate) {
  return Convert(in, in_rate, out_rate, SIZE_MAX, false);
}

}  // namespace resample

Result<std::vector<std::int16_t>> Resample(std::span<const std::int16_t> in, double in_rate,
                                           double out_rate, std::size_t max_out) {
  return resample::Convert(in, in_rate, out_rate, max_out, true);
}

}  // namespace corvane

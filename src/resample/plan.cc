#include "resample/plan.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "resample/resample.h"
#include "resample/sinc_kernel.h"
#include "util/parallel.h"

namespace corvane::resample {

namespace {

// Beyond this, the kernel and the windows of the engines would take tens of megabytes.
constexpr double kMaxStep = 1024;
// The most weights a table keeps for exact phases; the grid's size follows from it too.
constexpr std::size_t kMaxKeptWeights = std::size_t{1} << 20;
// Outputs times taps from which the outputs are spread over the processor's cores.
constexpr std::size_t kThreadedWork = std::size_t{1} << 22;

std::unexpected<Error> RateError(double in_rate, double out_rate, std::string_view why = "") {
  return Fail("cannot convert a sample rate of " + std::to_string(in_rate) + " to " +
              std::to_string(out_rate) + std::string(why));
}

}  // namespace

std::size_t ThreadsFor(std::size_t outputs, std::size_t taps) {
  return outputs * taps >= kThreadedWork ? UsefulThreads() : 1;
}

Result<Plan> MakePlan(std::size_t in_count, double in_rate, double out_rate, std::size_t max_out,
                      bool estimate) {
  if (!(in_rate > 0) || !(out_rate > 0) || !std::isfinite(in_rate) || !std::isfinite(out_rate)) {
    return RateError(in_rate, out_rate);
  }
  Plan plan;
  plan.step = in_rate / out_rate;
  if (!(plan.step <= kMaxStep)) {
    return RateError(in_rate, out_rate, ": the ratio is too large");
  }
  plan.want = std::min(ResampledCount(in_count, in_rate, out_rate), max_out);
  if (plan.want == 0) return plan;

  plan.cutoff = std::min(1.0, 1.0 / plan.step) * SincKernel::kCutoff;
  const double reach = SincKernel::kZeroCrossings / plan.cutoff;  // in input samples, each side
  plan.half = static_cast<std::size_t>(std::ceil(reach)) + 1;
  plan.half += plan.half % 2;
  plan.taps = 2 * plan.half;

  plan.stepper = Stepper(plan.step, plan.want);
  plan.exact = plan.stepper.rational() && plan.stepper.denominator() * plan.taps <= kMaxKeptWeights;
  plan.grid = plan.exact ? plan.stepper.denominator()
                         : std::clamp<std::size_t>(kMaxKeptWeights / plan.taps, 2, 4096);
  plan.rows = plan.exact ? plan.grid : plan.grid + 1;
  plan.estimate = estimate;
  plan.threads = ThreadsFor(plan.want, plan.taps);
  return plan;
}

}  // namespace corvane::resample

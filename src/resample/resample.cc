/*
 * Converts a whole signal in one call: both entry points start a Resampler declared to hold
 * exactly the input's length, and a shared helper pushes everything, finishes, and returns the
 * first error met.
 */
#include "resample/resample.h"

#include <cmath>

#include "resample/exactly.h"
#include "resample/resampler.h"

namespace corvane {

bool NeedsResampling(double in_rate, double out_rate) {
  // Relative tolerance: at 48000 Hz, differences up to 0.000048 Hz count as equal.
  return std::fabs(in_rate - out_rate) > 1e-9 * out_rate;
}

std::size_t ResampledCount(std::size_t in_count, double in_rate, double out_rate) {
  const double n = std::round(static_cast<double>(in_count) * out_rate / in_rate);
  // Negated so that NaN, as from 0 samples at rate 0, also gives 0.
  if (!(n > 0)) return 0;
  // Capped before the cast, which is undefined for doubles beyond size_t's range, infinity
  // included.
  if (n >= static_cast<double>(SIZE_MAX / 4)) return SIZE_MAX / 4;
  return static_cast<std::size_t>(n);
}

namespace resample {

namespace {

// The whole input through `resampler` as one block.
Result<std::vector<std::int16_t>> Convert(Result<Resampler> resampler,
                                          std::span<const std::int16_t> in) {
  if (!resampler) return Fail(resampler.error());
  std::vector<std::int16_t> out;
  out.reserve(resampler->total_out());
  // This one block is the declared total, so it settles every output.
  if (auto pushed = resampler->Push(in, &out); !pushed) return Fail(pushed.error());
  if (auto done = resampler->Finish(&out); !done) return Fail(done.error());
  return out;
}

}  // namespace

Result<std::vector<std::int16_t>> ResampleExactly(std::span<const std::int16_t> in, double in_rate,
                                                  double out_rate) {
  // No output cap, and no estimates, unlike Make.
  return Convert(Resampler::Start(in_rate, out_rate, in.size(), SIZE_MAX, false), in);
}

}  // namespace resample

Result<std::vector<std::int16_t>> Resample(std::span<const std::int16_t> in, double in_rate,
                                           double out_rate, std::size_t max_out) {
  return resample::Convert(Resampler::Make(in_rate, out_rate, in.size(), max_out), in);
}

}  // namespace corvane

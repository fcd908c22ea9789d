#include "converter/resample.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace corvane::converter {

bool NeedsResampling(double in_rate, double out_rate) {
  return std::fabs(in_rate - out_rate) > 1e-9 * out_rate;
}

std::size_t ResampledCount(std::size_t in_count, double in_rate, double out_rate) {
  const double n = std::round(static_cast<double>(in_count) * out_rate / in_rate);
  if (!(n > 0)) return 0;
  if (n >= static_cast<double>(SIZE_MAX / 4)) return SIZE_MAX / 4;
  return static_cast<std::size_t>(n);
}

std::expected<std::vector<std::int16_t>, std::string> Resample(std::span<const std::int16_t> in,
                                                               double in_rate, double out_rate,
                                                               std::size_t max_out) {
  if (!(in_rate > 0) || !(out_rate > 0) || !std::isfinite(in_rate) || !std::isfinite(out_rate)) {
    return std::unexpected("cannot convert a sample rate of " + std::to_string(in_rate) + " to " +
                           std::to_string(out_rate));
  }
  const std::size_t want = std::min(ResampledCount(in.size(), in_rate, out_rate), max_out);
  std::vector<std::int16_t> out(want);
  if (want == 0) return out;
  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  std::size_t used = 0;
  std::size_t made = 0;
  const soxr_error_t err = soxr_oneshot(in_rate, out_rate, 1, in.data(), in.size(), &used,
                                        out.data(), out.size(), &made, &io, &quality, nullptr);
  if (err) return std::unexpected(std::string("resampling failed: ") + err);
  // The resampler may deliver a sample or so fewer than the rounded count; the missing tail
  // stays zero.
  return out;
}

}  // namespace corvane::converter

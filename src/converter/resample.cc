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
  const std::size_t full = ResampledCount(in.size(), in_rate, out_rate);
  const std::size_t want = std::min(full, max_out);
  if (want == 0) return std::vector<std::int16_t>();
  // The resampler delivers little or nothing into a buffer shorter than its whole output, so a
  // capped result comes from the start of the input only, with a margin past the cut that keeps
  // the kept samples free of end effects.
  std::span<const std::int16_t> used_in = in;
  std::size_t made_count = full;
  if (want < full) {
    constexpr std::size_t kMargin = 4096;
    const double need = std::ceil(static_cast<double>(want + kMargin) * in_rate / out_rate);
    if (need < static_cast<double>(in.size())) {
      used_in = in.first(static_cast<std::size_t>(need));
      made_count = ResampledCount(used_in.size(), in_rate, out_rate);
    }
  }
  // A buffer even one sample short of the whole output gets less than it could hold: leave
  // room past the rounded count.
  std::vector<std::int16_t> out(made_count + 2);
  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  std::size_t consumed = 0;
  std::size_t made = 0;
  const soxr_error_t err =
      soxr_oneshot(in_rate, out_rate, 1, used_in.data(), used_in.size(), &consumed, out.data(),
                   out.size(), &made, &io, &quality, nullptr);
  if (err) return std::unexpected(std::string("resampling failed: ") + err);
  out.resize(std::min(made, want));
  return out;
}

}  // namespace corvane::converter

// Sample-rate conversion of one channel of counts: a band-limited resampler whose output is the
// same to the bit on every platform and build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "util/error.h"

namespace corvane {

// True when `in_rate` differs from `out_rate` by more than rounding noise, so that a channel
// needs converting.
bool NeedsResampling(double in_rate, double out_rate);

// The number of samples `in_count` samples at `in_rate` give at `out_rate` (rounded to the
// nearest whole sample).
std::size_t ResampledCount(std::size_t in_count, double in_rate, double out_rate);

// Converts counts sampled at `in_rate` to `out_rate` (both positive and finite, `in_rate` at
// most 1024 times `out_rate`) with a band-limited resampler (Kaiser-windowed sinc, flat to 90%
// of the lower rate's Nyquist frequency, about 100 dB down from 100%), without dither. The
// output depends on nothing but the input: it is the same to the bit on every platform and
// build. Values are rounded half away from zero and clamped to the 16-bit range. The result holds
// ResampledCount(...) samples, or at most `max_out` of them (the start of the signal), so that a
// channel that will be refused for its length never takes more memory than that. The error text
// says what failed.
Result<std::vector<std::int16_t>> Resample(std::span<const std::int16_t> in, double in_rate,
                                           double out_rate, std::size_t max_out = SIZE_MAX);

}  // namespace corvane

// The resampler's output made the slow way, for tests to check its estimates against.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "util/error.h"

namespace corvane::resample {

// Resample with every output taken from its exact sum, never from an estimate: the output
// Resample must give.
Result<std::vector<std::int16_t>> ResampleExactly(std::span<const std::int16_t> in, double in_rate,
                                                  double out_rate);

}  // namespace corvane::resample

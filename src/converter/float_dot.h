// A fast weighted sum in single precision with a proven bound on its error, for the resampler's
// first estimate of each output (the exact sum in double is made only where the estimate cannot
// settle the rounded count).
#pragma once

#include <cstddef>

namespace corvane::converter {

// Taps are taken in groups of this many (callers pad with zero weights).
inline constexpr std::size_t kFloatDotGroup = 32;

// The sum of w[i] * x[i] for i < n, n a multiple of kFloatDotGroup: one running sum per lane
// i % kFloatDotGroup, each over n / kFloatDotGroup products, then the sums added as a tree. Uses
// the widest vectors the processor offers; never fused multiply-adds.
float FloatDot(const float* w, const float* x, std::size_t n);

// FloatDot of the two rows w and w + n against the same x, into sums[0] and sums[1]: the same
// values, made together.
void FloatDot2(const float* w, const float* x, std::size_t n, float sums[2]);

// A factor g such that |FloatDot(w, x, n) - sum of wd[i] * x[i]| <= g * sum of |wd[i] * x[i]|,
// where wd are doubles and w[i] = float(wd[i]) (rounded to nearest) and x are exact in float.
double FloatDotErrorFactor(std::size_t n);

}  // namespace corvane::converter

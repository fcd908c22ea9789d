// The inner loops of the resampler: weighted sums of counts in doubles or floats, in the widest
// vectors the processor offers, with fused multiply-adds where it has them. The order of the
// additions differs between processors, so the last bits of a sum may too; the error factors
// below bound that difference, and the resampler takes a count from these sums only where the
// bound cannot move it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane::resample {

// Sums are made this many side by side.
inline constexpr std::size_t kSumLanes = 8;

// Sums of one row of weights against many windows of the input, laid out as `streams` streams of
// `length` values each (stream s at x + s * length). The taps i < taps of the row address
// e = first + i: stream e % streams, position e / streams. For every lane j < count (a multiple of
// kSumLanes):
//   sums[j] = sum over i < taps of w[i] * x[(e % streams) * length + e / streams + j].
// So with stream s holding input samples s, s + P, s + 2P, ... (P = streams), lane j is the sum
// over the window that starts j * P samples later: the outputs of one phase of a P/Q resampler.
void StridedSums(const double* w, std::size_t taps, const double* x, std::size_t first,
                 std::size_t streams, std::size_t length, std::size_t count, double* sums);

// sums[r] = sum over i < n of w[r * n + i] * x[i], for each r < rows (1 or 2); n is a multiple of
// 2 * kSumLanes.
void RowSums(const double* w, std::size_t rows, const double* x, std::size_t n, double* sums);

// The sum over i < n of w[i] * x[i] for counts x as the input holds them, n a multiple of 4: an
// estimate within SumErrorFactor(n) of the exact sum, like the sums above.
double CountsSum(const double* w, const std::int16_t* x, std::size_t n);

// Row sums in floats, for estimates where a looser bound still settles most counts. For each
// output i < count: lo[i] = sum over t < n of row[t] * x[starts[i] + t], row = table +
// row_of[i] * stride, and when rows is 2, hi[i] the same with the row after it. n is a multiple
// of kFloatSumLanes.
inline constexpr std::size_t kFloatSumLanes = 16;
void FloatRowSumsMany(const float* table, std::size_t stride, std::size_t n, std::size_t rows,
                      const std::uint32_t* row_of, const float* x, const std::uint32_t* starts,
                      std::size_t count, float* lo, float* hi);

// A factor g such that each sum of FloatRowSumsMany is within g * (sum of |w[i] * x[i]|) of the
// exact sum of the weights before they were rounded to floats, with the same x (counts, exact
// in floats): it counts the roundings of the order of additions of the processor's entry.
double FloatRowSumErrorFactor(std::size_t n);

// StridedSums in floats (x and w rounded to floats; the counts are exact), for estimates where a
// looser bound still settles most counts; count is a multiple of kFloatSumLanes.
void FloatStridedSums(const float* w, std::size_t taps, const float* x, std::size_t first,
                      std::size_t streams, std::size_t length, std::size_t count, double* sums);

// The lanes FloatStridedSums makes side by side on this processor, a multiple of
// kFloatSumLanes: counts that are whole multiples of it keep every running sum busy.
std::size_t FloatStridedGroup();

// A factor g such that each sum of FloatStridedSums is within g * (sum of |w[i] * x[i]|) of the
// exact sum of the weights before they were rounded to floats, whatever the processor.
double FloatStridedSumErrorFactor(std::size_t taps);

// A factor g such that each sum above is within g * (sum of |w[i] * x[i]|) of the exact one, for
// n taps, whatever the order of its additions: every product passes through one rounding of its
// own and at most n - 1 additions.
double SumErrorFactor(std::size_t n);

}  // namespace corvane::resample

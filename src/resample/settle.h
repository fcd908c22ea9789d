// From sums to counts: the exact sums that decide a count, and the counts that estimates
// settle.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "resample/weight_table.h"

namespace corvane::resample {

// The count of v: rounded half away from zero and clamped to the 16-bit range. floor and ceil
// are exact, so every platform rounds alike.
inline std::int16_t ToCount(double v) {
  if (!(v < 32767.0)) return 32767;
  if (!(v > -32768.0)) return -32768;
  return static_cast<std::int16_t>(v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5));
}

// The weighted sum of x with weights w (a multiple of 4 of them): the exact sum, whose count is
// the output. Four running sums, added in a fixed order: the compiler may run them side by side
// in vector registers, and every platform still adds in the same order. The samples are counts,
// exact in doubles.
double Apply(const double* x, std::span<const double> w);

// Apply over counts as the input holds them, each made a double on the way (exactly): the same
// sum to the bit, without a window of doubles.
double ApplyToCounts(const std::int16_t* x, std::span<const double> w);

// The same with the weights lo + t * (hi - lo), made on the way.
double ApplyBlend(const double* x, const double* lo, const double* hi, double t, std::size_t taps);

// Settled's answer when the exact sum is needed.
inline constexpr int kUnsettled = INT32_MIN;

// The count for an estimate v when every value within `margin` of it gives the same count (the
// count changes only at, within a rounding of, half counts), or `kUnsettled` when the exact sum
// is needed. Integer conversions only: they are single instructions everywhere.
inline int Settled(double v, double margin) {
  if (!(std::fabs(v) < 1e9)) return kUnsettled;
  const auto whole = static_cast<std::int64_t>(v);     // toward zero
  const double past = v - static_cast<double>(whole);  // exact, in (-1, 1)
  if (!(std::fabs(std::fabs(past) - 0.5) > margin)) return kUnsettled;
  const std::int64_t count = whole + (past > 0.5) - (past < -0.5);
  return static_cast<int>(std::clamp<std::int64_t>(count, -32768, 32767));
}

// Settled for many estimates at once, in a short loop: counts[j] is the count of v[j], or
// unsettled[j] is set when the exact sum is needed. Estimates beyond +-40000 are clamped first
// (their counts are clamped whatever the margin, below 0.5); the nearest whole number is had by
// adding and taking away 1.5 * 2^52, exact in doubles below 2^51 (a tie, where it may go either
// way, is never settled).
void SettleMany(const double* v, std::size_t n, double margin, std::int16_t* counts,
                std::uint8_t* unsettled);

// SettleMany with the counts written to out[j * stride] (where a count is unsettled, a value the
// exact sum is to replace) and the j of each unsettled one listed in `unsettled`, in order; the
// result is how many are listed.
std::size_t SettleInto(const double* v, std::size_t n, double margin, std::int16_t* out,
                       std::size_t stride, std::uint32_t* unsettled);

// The ways SettleInto and SettleMany are made on this processor, the plain one first and the
// one they take last: each gives the same counts and lists, to the bit, for any estimates.
struct SettleEntry {
  const char* name;
  std::size_t (*into)(const double* v, std::size_t n, double margin, std::int16_t* out,
                      std::size_t stride, std::uint32_t* unsettled);
  void (*many)(const double* v, std::size_t n, double margin, std::int16_t* counts,
               std::uint8_t* unsettled);
};
std::span<const SettleEntry> SettleEntries();

// The count of an output from its estimate v when `margin` settles it, else from the exact sum
// over the window x that starts at the output's first tap: with row `row` of the table, or on a
// grid (`blend`) with that row blended by t toward the next.
std::int16_t CountOf(double v, double margin, const WeightTable& table, bool blend, const double* x,
                     std::size_t row, double t);

}  // namespace corvane::resample

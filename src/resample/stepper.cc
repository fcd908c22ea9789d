/*
 * Expands the step into continued-fraction convergents and keeps the first one close enough as p_
 * / q_; if none qualifies, q_ stays 0 and At uses floating-point positions.
 */
#include "resample/stepper.h"

#include <cmath>

namespace corvane::resample {

namespace {

constexpr std::uint64_t kMaxDenominator = 1u << 16;
constexpr std::uint64_t kMaxNumerator = 1u << 28;

}  // namespace

Stepper::Stepper(double step, std::uint64_t count) : step_(step) {
  // Continued fraction of the step, accepted when it matches to a part in 1e12.
  double x = step;
  // The last two convergents, seeded so that a step of 1.5 gives 1/1, then 3/2.
  std::uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  for (int i = 0; i < 40; ++i) {
    const double a = std::floor(x);
    if (a > 1e9) break;
    const auto ai = static_cast<std::uint64_t>(a);
    const std::uint64_t p2 = ai * p1 + p0, q2 = ai * q1 + q0;
    // Dividing by count needs count > 0; the bound keeps k * p_ in At within 64 bits.
    if (q2 > kMaxDenominator || p2 > kMaxNumerator || p2 > UINT64_MAX / count) break;
    p0 = p1, q0 = q1, p1 = p2, q1 = q2;
    const double approx = static_cast<double>(p1) / static_cast<double>(q1);
    if (std::fabs(approx - step) <= 1e-12 * step) {
      p_ = p1, q_ = q1;
      break;
    }
    const double rest = x - a;
    if (!(rest > 0)) break;
    x = 1 / rest;
  }
}

}  // namespace corvane::resample

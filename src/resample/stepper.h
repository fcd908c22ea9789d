// Where each output sample falls on the input.
#pragma once

#include <cmath>
#include <cstdint>

namespace corvane::resample {

// Output sample k falls at whole input sample n0 plus a fraction in [0, 1). When the step (input
// samples per output sample) is a ratio p/q of small integers, positions are exact integer
// arithmetic and the q fractions repeat, so that their weights can be kept.
class Stepper {
 public:
  Stepper() = default;
  // `count` (> 0) output samples will be asked for.
  Stepper(double step, std::uint64_t count);

  bool rational() const { return q_ != 0; }
  std::uint64_t numerator() const { return p_; }
  std::uint64_t denominator() const { return q_; }

  // For output k: the input sample at or before it, and the fraction past it. In the rational
  // case the fraction is phase / q with phase returned in `phase`.
  void At(std::uint64_t k, std::int64_t& n0, double& frac, std::uint64_t& phase) const {
    if (q_ != 0) {
      const std::uint64_t num = k * p_;  // k < count and p <= UINT64_MAX / count
      n0 = static_cast<std::int64_t>(num / q_);
      phase = num % q_;
      frac = static_cast<double>(phase) / static_cast<double>(q_);
      return;
    }
    const double x = static_cast<double>(k) * step_;
    const double whole = std::floor(x);
    n0 = static_cast<std::int64_t>(whole);
    frac = x - whole;
    phase = 0;
  }

 private:
  double step_ = 0;
  std::uint64_t p_ = 0, q_ = 0;
};

}  // namespace corvane::resample

#include "converter/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "converter/sinc_kernel.h"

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

namespace {

// Where output sample k falls on the input: whole input sample n0 plus a fraction in [0, 1).
// When the step (input samples per output sample) is a ratio p/q of small integers, positions
// are exact integer arithmetic and the q fractions repeat, so their weights can be kept.
class Stepper {
 public:
  // `count` output samples will be asked for.
  Stepper(double step, std::uint64_t count) : step_(step) {
    // Continued fraction of the step, accepted when it matches to a part in 1e12.
    double x = step;
    std::uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    for (int i = 0; i < 40; ++i) {
      const double a = std::floor(x);
      if (a > 1e9) break;
      const auto ai = static_cast<std::uint64_t>(a);
      const std::uint64_t p2 = ai * p1 + p0, q2 = ai * q1 + q0;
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

  bool rational() const { return q_ != 0; }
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
  static constexpr std::uint64_t kMaxDenominator = 1u << 16;
  static constexpr std::uint64_t kMaxNumerator = 1u << 28;
  double step_;
  std::uint64_t p_ = 0, q_ = 0;
};

// Weights for one fraction: taps j = 1 - half .. half around the input sample n0, scaled to
// sum to one so that a constant input stays exactly that constant away from the ends.
void Weights(const SincKernel& kernel, double cutoff, double frac, std::span<double> w) {
  const auto half = static_cast<std::int64_t>(w.size() / 2);
  double sum = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double t = static_cast<double>(static_cast<std::int64_t>(i) + 1 - half) - frac;
    w[i] = kernel.At(std::fabs(t) * cutoff);
    sum += w[i];
  }
  if (sum != 0)
    for (double& v : w) v /= sum;
}

std::int16_t ToCount(double v) {
  if (!(v < 32767.0)) return 32767;
  if (!(v > -32768.0)) return -32768;
  // Half away from zero; floor and ceil are exact, so every platform rounds alike.
  return static_cast<std::int16_t>(v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5));
}

// The value at n0 with weights w, taking samples outside the input as silence.
double Apply(std::span<const std::int16_t> in, std::int64_t n0, std::span<const double> w) {
  const auto half = static_cast<std::int64_t>(w.size() / 2);
  const std::int64_t first = n0 + 1 - half;
  const auto size = static_cast<std::int64_t>(in.size());
  double acc = 0;
  if (first >= 0 && first + static_cast<std::int64_t>(w.size()) <= size) {
    const std::int16_t* x = in.data() + first;
    for (std::size_t i = 0; i < w.size(); ++i) acc += w[i] * x[i];
    return acc;
  }
  for (std::size_t i = 0; i < w.size(); ++i) {
    const std::int64_t n = first + static_cast<std::int64_t>(i);
    if (n >= 0 && n < size) acc += w[i] * in[static_cast<std::size_t>(n)];
  }
  return acc;
}

}  // namespace

std::expected<std::vector<std::int16_t>, std::string> Resample(std::span<const std::int16_t> in,
                                                               double in_rate, double out_rate,
                                                               std::size_t max_out) {
  if (!(in_rate > 0) || !(out_rate > 0) || !std::isfinite(in_rate) || !std::isfinite(out_rate)) {
    return std::unexpected("cannot convert a sample rate of " + std::to_string(in_rate) + " to " +
                           std::to_string(out_rate));
  }
  const std::size_t want = std::min(ResampledCount(in.size(), in_rate, out_rate), max_out);
  if (want == 0) return std::vector<std::int16_t>();

  // The band kept is that of the lower of the two rates, so that nothing above its Nyquist
  // frequency folds back into the output.
  const double step = in_rate / out_rate;
  const double cutoff = std::min(1.0, 1.0 / step) * SincKernel::kCutoff;
  const double reach = SincKernel::kZeroCrossings / cutoff;  // in input samples, each side
  if (!(reach < 1e7)) {
    return std::unexpected("cannot convert a sample rate of " + std::to_string(in_rate) + " to " +
                           std::to_string(out_rate) + ": the ratio is too large");
  }
  const std::size_t half = static_cast<std::size_t>(std::ceil(reach)) + 1;
  const std::size_t taps = 2 * half;

  const SincKernel& kernel = SincKernel::Get();
  const Stepper stepper(step, want);
  std::vector<std::int16_t> out(want);

  // Weights of every phase kept when there are few; otherwise made for each output sample.
  constexpr std::size_t kMaxKeptWeights = std::size_t{1} << 20;
  const bool keep = stepper.rational() && stepper.denominator() * taps <= kMaxKeptWeights;
  std::vector<double> table(keep ? stepper.denominator() * taps : taps);
  if (keep) {
    for (std::uint64_t ph = 0; ph < stepper.denominator(); ++ph) {
      const double frac = static_cast<double>(ph) / static_cast<double>(stepper.denominator());
      Weights(kernel, cutoff, frac, std::span(table).subspan(ph * taps, taps));
    }
  }
  for (std::size_t k = 0; k < want; ++k) {
    std::int64_t n0 = 0;
    double frac = 0;
    std::uint64_t phase = 0;
    stepper.At(k, n0, frac, phase);
    std::span<const double> w;
    if (keep) {
      w = std::span<const double>(table).subspan(phase * taps, taps);
    } else {
      Weights(kernel, cutoff, frac, table);
      w = table;
    }
    out[k] = ToCount(Apply(in, n0, w));
  }
  return out;
}

}  // namespace corvane::converter

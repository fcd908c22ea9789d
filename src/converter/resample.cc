#include "converter/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "converter/float_dot.h"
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

// The weighted sum of x with weights w (a multiple of 4 of them). Four running sums, added
// in a fixed order: the compiler may run them side by side in vector registers, and every
// platform still adds in the same order.
// The samples are counts held in floats, exact, and taken as doubles.
double Apply(const float* xf, std::span<const double> w) {
  double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
  for (std::size_t i = 0; i < w.size(); i += 4) {
    const double x[4] = {xf[i], xf[i + 1], xf[i + 2], xf[i + 3]};
    a0 += w[i] * x[0];
    a1 += w[i + 1] * x[1];
    a2 += w[i + 2] * x[2];
    a3 += w[i + 3] * x[3];
  }
  return (a0 + a1) + (a2 + a3);
}

// The same with the weights lo + t * (hi - lo), made on the way.
double ApplyBlend(const float* xf, const double* lo, const double* hi, double t, std::size_t taps) {
  double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
  for (std::size_t i = 0; i < taps; i += 4) {
    const double x[4] = {xf[i], xf[i + 1], xf[i + 2], xf[i + 3]};
    a0 += (lo[i] + t * (hi[i] - lo[i])) * x[0];
    a1 += (lo[i + 1] + t * (hi[i + 1] - lo[i + 1])) * x[1];
    a2 += (lo[i + 2] + t * (hi[i + 2] - lo[i + 2])) * x[2];
    a3 += (lo[i + 3] + t * (hi[i + 3] - lo[i + 3])) * x[3];
  }
  return (a0 + a1) + (a2 + a3);
}

// Samples first .. first + count - 1 of `in` as floats (exact), silence outside it, and the
// largest magnitude in each block of kBlock of them.
constexpr std::size_t kBlock = 128;

void Window(std::span<const std::int16_t> in, std::int64_t first, std::size_t count,
            std::vector<float>* out, std::vector<float>* block_max) {
  out->resize(count);
  const auto size = static_cast<std::int64_t>(in.size());
  const std::int64_t lo = std::clamp<std::int64_t>(first, 0, size);
  const std::int64_t hi =
      std::clamp<std::int64_t>(first + static_cast<std::int64_t>(count), 0, size);
  std::fill(out->begin(), out->end(), 0.0f);
  for (std::int64_t n = lo; n < hi; ++n)
    (*out)[static_cast<std::size_t>(n - first)] = in[static_cast<std::size_t>(n)];
  block_max->resize((count + kBlock - 1) / kBlock);
  for (std::size_t b = 0; b < block_max->size(); ++b) {
    float m = 0;
    for (std::size_t i = b * kBlock; i < std::min(count, (b + 1) * kBlock); ++i)
      m = std::max(m, std::fabs((*out)[i]));
    (*block_max)[b] = m;
  }
}

// The largest magnitude among window samples [from, from + count), or a little more.
float MaxAbs(const std::vector<float>& block_max, std::size_t from, std::size_t count) {
  float m = 0;
  for (std::size_t b = from / kBlock; b <= (from + count - 1) / kBlock; ++b)
    m = std::max(m, block_max[b]);
  return m;
}

// The count for an estimate v when every value within `margin` of it gives the same count (the
// count changes only at, within a rounding of, half counts), or nullopt-like `kUnsettled` when
// the exact sum is needed. Integer conversions only: they are single instructions everywhere.
constexpr int kUnsettled = INT32_MIN;

int Settled(double v, double margin) {
  if (!(std::fabs(v) < 1e9)) return kUnsettled;
  const auto whole = static_cast<std::int64_t>(v);     // toward zero
  const double past = v - static_cast<double>(whole);  // exact, in (-1, 1)
  if (!(std::fabs(std::fabs(past) - 0.5) > margin)) return kUnsettled;
  const std::int64_t count = whole + (past > 0.5) - (past < -0.5);
  return static_cast<int>(std::clamp<std::int64_t>(count, -32768, 32767));
}

std::unexpected<Error> RateError(double in_rate, double out_rate, std::string_view why = "") {
  return Fail("cannot convert a sample rate of " + std::to_string(in_rate) + " to " +
              std::to_string(out_rate) + std::string(why));
}

}  // namespace

Result<std::vector<std::int16_t>> Resample(std::span<const std::int16_t> in, double in_rate,
                                           double out_rate, std::size_t max_out) {
  if (!(in_rate > 0) || !(out_rate > 0) || !std::isfinite(in_rate) || !std::isfinite(out_rate)) {
    return RateError(in_rate, out_rate);
  }
  // Beyond this, the kernel and the windows below would take tens of megabytes.
  constexpr double kMaxStep = 1024;
  const double step = in_rate / out_rate;
  if (!(step <= kMaxStep)) {
    return RateError(in_rate, out_rate, ": the ratio is too large");
  }
  const std::size_t want = std::min(ResampledCount(in.size(), in_rate, out_rate), max_out);
  if (want == 0) return std::vector<std::int16_t>();

  // The band kept is that of the lower of the two rates, so that nothing above its Nyquist
  // frequency folds back into the output.
  const double cutoff = std::min(1.0, 1.0 / step) * SincKernel::kCutoff;
  const double reach = SincKernel::kZeroCrossings / cutoff;  // in input samples, each side
  // Taps j = 1 - half .. half around the input sample at or before each output; half is even
  // so that the taps come in fours.
  std::size_t half = static_cast<std::size_t>(std::ceil(reach)) + 1;
  half += half % 2;
  const std::size_t taps = 2 * half;

  const SincKernel& kernel = SincKernel::Get();
  const Stepper stepper(step, want);
  std::vector<std::int16_t> out(want);

  // When the step is a ratio p/q with few phases, the weights of each of the q phases are made
  // once and used as they are. Otherwise the weights are made on a grid of fractions, fine
  // enough that the kernel moves by about 1/8192 of a zero crossing from one to the next, and
  // each output blends the two around its fraction.
  constexpr std::size_t kMaxKeptWeights = std::size_t{1} << 20;
  const bool exact = stepper.rational() && stepper.denominator() * taps <= kMaxKeptWeights;
  const std::size_t grid =
      exact ? stepper.denominator() : std::clamp<std::size_t>(kMaxKeptWeights / taps, 2, 4096);
  // Exact phases 0 .. q-1; a grid has one more row, the fraction 1.
  const std::size_t rows = exact ? grid : grid + 1;
  // The weights of row r (of `rows`) into w.
  const auto make_row = [&](std::size_t r, std::span<double> w) {
    Weights(kernel, cutoff, static_cast<double>(r) / static_cast<double>(grid), w);
  };

  // Each output is first estimated with a sum in floats, whose error is bounded: when every
  // value within that bound (plus the far smaller error of the exact sum in doubles) rounds to
  // the same count, that count is the one the exact sum gives, and the exact sum is made only
  // for the few outputs near a half count. The estimate uses the same weights in floats, padded
  // to whole groups with zeros; on a grid, output = lo-row sum + t * (difference-row sum).
  const std::size_t padded = (taps + kFloatDotGroup - 1) / kFloatDotGroup * kFloatDotGroup;
  const std::size_t fast_rows = grid;
  // A row holds the padded weights, and on a grid then the padded differences to the next row.
  const std::size_t stride = exact ? padded : 2 * padded;
  std::vector<float> fast(fast_rows * stride, 0.0f);
  // The rows in doubles, for the exact sums, are kept when they are few; otherwise each exact
  // sum makes its rows again (the same weights: they depend on nothing else).
  const bool keep = rows * taps * sizeof(double) <= (std::size_t{256} << 10);
  std::vector<double> table(keep ? rows * taps : 0);
  // Per row, the sum of the magnitudes of the weights the estimate uses.
  std::vector<double> weight_sum(fast_rows, 0.0);
  std::vector<double> lo_row(taps), hi_row(taps);
  make_row(0, lo_row);
  for (std::size_t r = 0; r < fast_rows; ++r) {
    if (!exact) make_row(r + 1, hi_row);
    if (keep) std::copy(lo_row.begin(), lo_row.end(), table.begin() + r * taps);
    for (std::size_t i = 0; i < taps; ++i) {
      const double w = lo_row[i];
      fast[r * stride + i] = static_cast<float>(w);
      weight_sum[r] += std::fabs(w);
      if (!exact) {
        const double d = hi_row[i] - w;
        fast[r * stride + padded + i] = static_cast<float>(d);
        weight_sum[r] += std::fabs(d);
      }
    }
    if (exact && r + 1 < fast_rows) make_row(r + 1, hi_row);
    std::swap(lo_row, hi_row);
  }
  if (keep && !exact) std::copy(lo_row.begin(), lo_row.end(), table.begin() + grid * taps);
  // Row r in doubles: kept, or made into `scratch`.
  const auto row_of_weights = [&](std::size_t r, std::vector<double>& scratch) -> const double* {
    if (keep) return table.data() + r * taps;
    make_row(r, scratch);
    return scratch.data();
  };

  // Relative error of the estimate, and that of the exact sum in doubles: each of its products
  // passes through at most taps / 4 additions of its running sum, 2 more adding the four, its
  // product and, on a grid, 3 for its blended weight; the factor 1.01 covers the roundings of
  // the magnitudes summed above. An absolute part covers weights too small for floats.
  const double exact_error = (static_cast<double>(taps) / 4 + 8) * 0x1p-53;
  const double relative = (FloatDotErrorFactor(padded) + exact_error) * 1.01;

  // Outputs go in chunks, each over a window of the input made into floats once, at most
  // about 128k samples whatever the step. When the weights are too many to stay in the nearer
  // caches, a chunk's outputs are taken row by row, so that each row is read once a chunk
  // rather than once an output.
  const std::size_t chunk =
      std::clamp<std::size_t>(static_cast<std::size_t>((1 << 17) / std::ceil(step)), 16, 1 << 16);
  const bool by_row = fast.size() * sizeof(float) > (std::size_t{256} << 10);
  std::vector<float> window, block_max;
  std::vector<std::uint32_t> row_of, order, next;
  for (std::size_t k0 = 0; k0 < want; k0 += chunk) {
    const std::size_t k1 = std::min(want, k0 + chunk);
    std::int64_t first_n0 = 0, last_n0 = 0;
    double frac = 0;
    std::uint64_t phase = 0;
    stepper.At(k0, first_n0, frac, phase);
    stepper.At(k1 - 1, last_n0, frac, phase);
    const std::int64_t base = first_n0 + 1 - static_cast<std::int64_t>(half);
    Window(in, base, static_cast<std::size_t>(last_n0 - first_n0) + padded, &window, &block_max);
    // The row of weights output k uses, and for a grid the blend t toward the next one.
    const auto row_at = [&](std::size_t k, std::size_t* start, double* t) {
      std::int64_t n0 = 0;
      stepper.At(k, n0, frac, phase);
      *start = static_cast<std::size_t>(n0 + 1 - static_cast<std::int64_t>(half) - base);
      if (exact) return static_cast<std::size_t>(phase);
      const double pos = frac * static_cast<double>(grid);
      const auto row = std::min(static_cast<std::size_t>(pos), grid - 1);
      *t = pos - static_cast<double>(row);
      return row;
    };
    const auto one = [&](std::size_t k) {
      std::size_t start = 0;
      double t = 0;
      const std::size_t row = row_at(k, &start, &t);
      const float* x = window.data() + start;
      const float* w = fast.data() + row * stride;
      double v = 0;
      if (exact) {
        v = FloatDot(w, x, padded);
      } else {
        float sums[2];
        FloatDot2(w, x, padded, sums);
        v = static_cast<double>(sums[0]) + t * static_cast<double>(sums[1]);
      }
      const double margin = relative * weight_sum[row] * MaxAbs(block_max, start, taps) + 1e-9;
      if (const int count = Settled(v, margin); count != kUnsettled) {
        out[k] = static_cast<std::int16_t>(count);
      } else if (exact) {
        out[k] = ToCount(Apply(x, {row_of_weights(row, lo_row), taps}));
      } else {
        const double* lo = row_of_weights(row, lo_row);
        const double* hi = row_of_weights(row + 1, hi_row);
        out[k] = ToCount(ApplyBlend(x, lo, hi, t, taps));
      }
    };
    if (!by_row) {
      for (std::size_t k = k0; k < k1; ++k) one(k);
      continue;
    }
    // Counting sort of the chunk's outputs by row.
    row_of.resize(k1 - k0);
    next.assign(fast_rows + 1, 0);
    for (std::size_t k = k0; k < k1; ++k) {
      std::size_t start = 0;
      double t = 0;
      row_of[k - k0] = static_cast<std::uint32_t>(row_at(k, &start, &t));
      ++next[row_of[k - k0] + 1];
    }
    for (std::size_t r = 0; r < fast_rows; ++r) next[r + 1] += next[r];
    order.resize(k1 - k0);
    for (std::size_t i = 0; i < k1 - k0; ++i)
      order[next[row_of[i]]++] = static_cast<std::uint32_t>(i);
    for (const std::uint32_t i : order) one(k0 + i);
  }
  return out;
}

}  // namespace corvane::converter

#include "resample/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "resample/exactly.h"
#include "resample/sinc_kernel.h"
#include "resample/sum_kernels.h"
#include "resample/weight_table.h"
#include "util/parallel.h"

namespace corvane {

bool NeedsResampling(double in_rate, double out_rate) {
  return std::fabs(in_rate - out_rate) > 1e-9 * out_rate;
}

std::size_t ResampledCount(std::size_t in_count, double in_rate, double out_rate) {
  const double n = std::round(static_cast<double>(in_count) * out_rate / in_rate);
  if (!(n > 0)) return 0;
  if (n >= static_cast<double>(SIZE_MAX / 4)) return SIZE_MAX / 4;
  return static_cast<std::size_t>(n);
}

namespace resample {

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
  static constexpr std::uint64_t kMaxDenominator = 1u << 16;
  static constexpr std::uint64_t kMaxNumerator = 1u << 28;
  double step_;
  std::uint64_t p_ = 0, q_ = 0;
};

std::int16_t ToCount(double v) {
  if (!(v < 32767.0)) return 32767;
  if (!(v > -32768.0)) return -32768;
  // Half away from zero; floor and ceil are exact, so every platform rounds alike.
  return static_cast<std::int16_t>(v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5));
}

// The weighted sum of x with weights w (a multiple of 4 of them): the exact sum, whose count is
// the output. Four running sums, added in a fixed order: the compiler may run them side by side
// in vector registers, and every platform still adds in the same order. The samples are counts,
// exact in doubles.
double Apply(const double* x, std::span<const double> w) {
  double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
  for (std::size_t i = 0; i < w.size(); i += 4) {
    a0 += w[i] * x[i];
    a1 += w[i + 1] * x[i + 1];
    a2 += w[i + 2] * x[i + 2];
    a3 += w[i + 3] * x[i + 3];
  }
  return (a0 + a1) + (a2 + a3);
}

// The same with the weights lo + t * (hi - lo), made on the way.
double ApplyBlend(const double* x, const double* lo, const double* hi, double t, std::size_t taps) {
  double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
  for (std::size_t i = 0; i < taps; i += 4) {
    a0 += (lo[i] + t * (hi[i] - lo[i])) * x[i];
    a1 += (lo[i + 1] + t * (hi[i + 1] - lo[i + 1])) * x[i + 1];
    a2 += (lo[i + 2] + t * (hi[i + 2] - lo[i + 2])) * x[i + 2];
    a3 += (lo[i + 3] + t * (hi[i + 3] - lo[i + 3])) * x[i + 3];
  }
  return (a0 + a1) + (a2 + a3);
}

// Samples first .. first + count - 1 of `in` as doubles or floats (exact), silence outside it.
template <typename T>
void Window(std::span<const std::int16_t> in, std::int64_t first, std::size_t count,
            std::vector<T>* out) {
  out->assign(count, T{0});
  const auto size = static_cast<std::int64_t>(in.size());
  const std::int64_t lo = std::clamp<std::int64_t>(first, 0, size);
  const std::int64_t hi =
      std::clamp<std::int64_t>(first + static_cast<std::int64_t>(count), 0, size);
  for (std::int64_t n = lo; n < hi; ++n)
    (*out)[static_cast<std::size_t>(n - first)] = static_cast<T>(in[static_cast<std::size_t>(n)]);
}

// The count for an estimate v when every value within `margin` of it gives the same count (the
// count changes only at, within a rounding of, half counts), or `kUnsettled` when the exact sum
// is needed. Integer conversions only: they are single instructions everywhere.
constexpr int kUnsettled = INT32_MIN;

int Settled(double v, double margin) {
  if (!(std::fabs(v) < 1e9)) return kUnsettled;
  const auto whole = static_cast<std::int64_t>(v);     // toward zero
  const double past = v - static_cast<double>(whole);  // exact, in (-1, 1)
  if (!(std::fabs(std::fabs(past) - 0.5) > margin)) return kUnsettled;
  const std::int64_t count = whole + (past > 0.5) - (past < -0.5);
  return static_cast<int>(std::clamp<std::int64_t>(count, -32768, 32767));
}

// Settled for many estimates at once, in a short loop: counts[j] is the count of
// v[j], or unsettled[j] is set when the exact sum is needed. Estimates beyond +-40000 are clamped
// first (their counts are clamped whatever the margin, below 0.5); the nearest whole number is
// had by adding and taking away 1.5 * 2^52, exact in doubles below 2^51 (a tie, where it may go
// either way, is never settled).
void SettleMany(const double* v, std::size_t n, double margin, std::int16_t* counts,
                std::uint8_t* unsettled) {
  constexpr double kRound = 0x1.8p52;
  for (std::size_t j = 0; j < n; ++j) {
    const double x = std::min(std::max(v[j], -40000.0), 40000.0);
    const double nearest = (x + kRound) - kRound;
    const double off = std::fabs(x - nearest);
    const double count = std::min(std::max(nearest, -32768.0), 32767.0);
    counts[j] = static_cast<std::int16_t>(static_cast<std::int32_t>(count));
    unsettled[j] = 0.5 - off > margin ? 0 : 1;
  }
}

std::unexpected<Error> RateError(double in_rate, double out_rate, std::string_view why = "") {
  return Fail("cannot convert a sample rate of " + std::to_string(in_rate) + " to " +
              std::to_string(out_rate) + std::string(why));
}

// Resample, and ResampleExactly when `estimate` is false.
Result<std::vector<std::int16_t>> Convert(std::span<const std::int16_t> in, double in_rate,
                                          double out_rate, std::size_t max_out, bool estimate) {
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
  // The weights, each row padded with zeros to whole groups of the sums below.
  const auto table =
      WeightsFor(cutoff, taps, rows, grid, 2 * kSumLanes, estimate ? kFloatSumLanes : 1);
  const std::size_t padded = table->padded;
  const auto row_at_index = [&](std::size_t r) { return table->Row(r); };

  // Each output is first estimated with sums made in another order, side by side in vectors,
  // whose error is bounded: when every value within that bound (and the error of the exact sum)
  // gives the same count, that count is the one the exact sum gives, and the exact sum is made
  // only for the rare outputs within a hair of a half count. The bounds, relative to the sum of
  // |w * x| over the rows an output uses (at most 32768 times the sum of |w|): each estimated
  // sum is within g; on a grid the blend s_lo + t * (s_hi - s_lo) takes the first twice and adds
  // three roundings. Each product of the exact sum passes through taps / 4 + 2 roundings of its
  // own, and on a grid three more for its blended weight. The factor 1.01 covers the roundings
  // of the magnitudes summed above; the absolute part, weights too small for any of this.
  const double u = 0x1p-53;
  const double g = SumErrorFactor(padded);
  const double estimate_error = exact ? g : 2 * g + 8 * u;
  const double exact_error = (static_cast<double>(taps) / 4 + 16) * u;
  double widest = 0;
  for (std::size_t r = 0; r < grid; ++r)
    widest = std::max(widest, table->magnitude[r] + (exact ? 0 : table->magnitude[r + 1]));
  const double margin = estimate ? (estimate_error + exact_error) * 1.01 * widest * 32768 + 1e-9
                                 : std::numeric_limits<double>::infinity();

  // The count of output k from its estimate v, or from the exact sum over the window x that
  // starts at the output's first tap.
  const auto settle = [&](std::size_t k, double v, const double* x, std::size_t row, double t) {
    if (const int count = Settled(v, margin); count != kUnsettled) {
      out[k] = static_cast<std::int16_t>(count);
    } else if (exact) {
      out[k] = ToCount(Apply(x, {row_at_index(row), taps}));
    } else {
      out[k] = ToCount(ApplyBlend(x, row_at_index(row), row_at_index(row + 1), t, taps));
    }
  };

  // Outputs go in chunks, to the processor's cores when there are many: each core has buffers
  // of its own, and every output is made the same way whichever core makes it.
  const std::size_t threads = want * taps >= (std::size_t{1} << 22) ? UsefulThreads() : 1;
  struct Buffers {
    std::vector<double> window, sums, loudest, blend;
    std::vector<float> float_window, lo, hi;
    std::vector<std::uint32_t> row_of, start, order, next;
    std::vector<std::int16_t> counts;
    std::vector<std::uint8_t> unsettled;
  };
  std::vector<Buffers> buffers(threads);

  // With exact phases and a numerator P that is not too large, the outputs of one phase r
  // (k = m * Q + r, for m = 0, 1, ...) all use the same weights, over windows P input samples
  // apart: with the input dealt into P streams (stream s holding samples s, s + P, ...), each
  // tap of the phase is one run of consecutive values of one stream, and the outputs of a phase
  // are made side by side, a tap at a time.
  constexpr std::uint64_t kMaxStreams = 4096;
  // Beyond this float estimates would settle too few counts to be worth making.
  constexpr double kMaxFloatMargin = 0.05;
  if (exact && stepper.numerator() <= kMaxStreams) {
    const std::size_t p = stepper.numerator(), q = stepper.denominator();
    // Output m * q + r has input sample m * p + first_r at or before it, first_r = r * p / q
    // (rounded down), and the weights of phase r * p % q.
    const std::size_t total = (want + q - 1) / q;  // values of m
    const auto lanes_for = [](std::size_t n) {
      return (n + kFloatSumLanes - 1) / kFloatSumLanes * kFloatSumLanes;
    };
    // Values of m a chunk takes: the streams then hold about 64k samples.
    const std::size_t per_chunk =
        std::min(std::max<std::size_t>(32, (65536 / p) / 32 * 32), lanes_for(total));
    // Tap i of phase r is at e = first_r + i, stream e % p, position e / p (plus m).
    const std::size_t end_e = (q - 1) * p / q + taps;
    const std::size_t length = per_chunk + end_e / p + 1;
    const auto size = static_cast<std::int64_t>(in.size());
    // The sums are first made in floats, with a bound that follows the loudest count of the
    // chunk, when that bound settles most counts; else in doubles as above.
    const double float_margin_per_count =
        (FloatStridedSumErrorFactor(taps) + exact_error) * 1.01 * widest;
    ForEachIndex((total + per_chunk - 1) / per_chunk, threads, [&](std::size_t c, std::size_t w) {
      Buffers& b = buffers[w];
      const std::size_t m0 = c * per_chunk;
      // Stream s, position t: input sample base + t * p + s.
      const std::int64_t base =
          static_cast<std::int64_t>(m0 * p) + 1 - static_cast<std::int64_t>(half);
      const std::int64_t lo = std::clamp<std::int64_t>(base, 0, size);
      const std::int64_t hi =
          std::clamp<std::int64_t>(base + static_cast<std::int64_t>(length * p), 0, size);
      int loudest = 0;
      for (std::int64_t i = lo; i < hi; ++i)
        loudest = std::max(loudest, std::abs(int{in[static_cast<std::size_t>(i)]}));
      const double float_margin = float_margin_per_count * loudest + 1e-9;
      const bool floats = estimate && float_margin < kMaxFloatMargin;
      const auto deal = [&](auto& streams) {
        streams.resize(p * length);
        // Positions t whose samples base + t * p .. + p - 1 all lie in the input: [t_lo, t_hi).
        const auto p64 = static_cast<std::int64_t>(p);
        const std::int64_t t_lo = std::clamp<std::int64_t>(base >= 0 ? 0 : (-base + p64 - 1) / p64,
                                                           0, static_cast<std::int64_t>(length));
        const std::int64_t t_hi =
            std::clamp<std::int64_t>(size - p64 - base < 0 ? 0 : (size - p64 - base) / p64 + 1,
                                     t_lo, static_cast<std::int64_t>(length));
        for (std::size_t s = 0; s < p; ++s) {
          auto* stream = streams.data() + s * length;
          if (t_lo < t_hi) {
            const std::int16_t* from =
                in.data() + (base + t_lo * p64 + static_cast<std::int64_t>(s));
            for (std::int64_t t = t_lo; t < t_hi; ++t, from += p) stream[t] = *from;
          }
          // The positions before and after, samples by one, silence outside the input.
          const auto edge = [&](std::int64_t from_t, std::int64_t to_t) {
            for (std::int64_t t = from_t; t < to_t; ++t) {
              const std::int64_t i = base + t * p64 + static_cast<std::int64_t>(s);
              stream[t] = i >= 0 && i < size ? in[static_cast<std::size_t>(i)] : 0;
            }
          };
          edge(0, t_lo);
          edge(t_hi, static_cast<std::int64_t>(length));
        }
      };
      if (floats) {
        deal(b.float_window);
      } else {
        deal(b.window);
      }
      b.sums.resize(per_chunk);
      const std::size_t count = std::min(per_chunk, total - m0);
      std::vector<double> scratch;
      for (std::size_t r = 0; r < q; ++r) {
        const std::size_t first = r * p / q, row = r * p % q;
        if (floats) {
          FloatStridedSums(table->FloatRow(row), taps, b.float_window.data(), first, p, length,
                           lanes_for(count), b.sums.data());
        } else {
          StridedSums(row_at_index(row), taps, b.window.data(), first, p, length, lanes_for(count),
                      b.sums.data());
        }
        b.counts.resize(count);
        b.unsettled.resize(count);
        SettleMany(b.sums.data(), count, floats ? float_margin : margin, b.counts.data(),
                   b.unsettled.data());
        for (std::size_t j = 0; j < count; ++j) {
          const std::size_t k = (m0 + j) * q + r;
          if (k >= want) break;
          const double v = b.sums[j];
          if (!b.unsettled[j]) {
            out[k] = b.counts[j];
          } else {
            const auto n0 = static_cast<std::int64_t>((m0 + j) * p + first);
            Window(in, n0 + 1 - static_cast<std::int64_t>(half), taps, &scratch);
            if (floats) {
              out[k] = ToCount(Apply(scratch.data(), {row_at_index(row), taps}));
            } else {
              settle(k, v, scratch.data(), row, 0);
            }
          }
        }
      }
    });
    return out;
  }

  // Otherwise each output is a sum over taps of its own window. A chunk of outputs takes at most
  // about 32k input samples whatever the step, made into floats once, and its outputs are
  // estimated several at a time in floats, with a bound that follows the loudest count of the
  // chunk (or of each output's window, when the chunk has a loud stretch): where that settles the
  // count (all but the loudest stretches of a recording) nothing more is made. The rest are
  // estimated in doubles as above, from the chunk's window in doubles when the whole chunk is
  // too loud for floats; then, when the weights are too many to stay in the nearer caches, the
  // chunk's outputs are taken row by row, so that each row is read once a chunk rather than once
  // an output.
  const std::size_t float_padded = table->float_padded;
  // The margin of a float estimate for an output whose window holds counts of at most `loudest`.
  // On a grid the blend (1 - t) * s_lo + t * s_hi is within the larger of the two sums' bounds,
  // and its own roundings in doubles are of the order of those of the exact sum.
  double largest_row = 0;
  for (const double m : table->magnitude) largest_row = std::max(largest_row, m);
  const double float_margin_per_count =
      (FloatRowSumErrorFactor(float_padded) * largest_row + (8 * u + exact_error) * widest) * 1.01;
  const auto float_margin = [&](double loudest) { return float_margin_per_count * loudest + 1e-9; };
  // The largest magnitude of each block of this many samples of a chunk's window.
  constexpr std::size_t kBlock = 64;

  const std::size_t chunk =
      std::clamp<std::size_t>(static_cast<std::size_t>((1 << 15) / std::ceil(step)), 16, 1 << 15);
  const bool by_row = rows * padded * sizeof(double) > (std::size_t{256} << 10);
  ForEachIndex((want + chunk - 1) / chunk, threads, [&](std::size_t c, std::size_t w) {
    Buffers& b = buffers[w];
    const std::size_t k0 = c * chunk, k1 = std::min(want, k0 + chunk), n = k1 - k0;
    std::int64_t first_n0 = 0, last_n0 = 0;
    double frac = 0;
    std::uint64_t phase = 0;
    stepper.At(k0, first_n0, frac, phase);
    stepper.At(k1 - 1, last_n0, frac, phase);
    const std::int64_t base = first_n0 + 1 - static_cast<std::int64_t>(half);
    const std::size_t span = static_cast<std::size_t>(last_n0 - first_n0) + padded + float_padded;

    // Float estimates for the chunk, with one margin for all its outputs when its loudest count
    // allows, else one for each output from the blocks its window covers; none when even its
    // quietest stretch is too loud for them.
    bool floats = estimate;
    double chunk_margin = 0;
    if (floats) {
      b.loudest.assign((span + kBlock - 1) / kBlock, 0.0);
      const auto size = static_cast<std::int64_t>(in.size());
      const std::int64_t lo = std::clamp<std::int64_t>(base, 0, size);
      const std::int64_t hi =
          std::clamp<std::int64_t>(base + static_cast<std::int64_t>(span), 0, size);
      for (std::int64_t i = lo; i < hi; ++i) {
        double& m = b.loudest[static_cast<std::size_t>(i - base) / kBlock];
        m = std::max(m, std::fabs(static_cast<double>(in[static_cast<std::size_t>(i)])));
      }
      double loudest = 0, quietest = 32768;
      for (const double m : b.loudest)
        loudest = std::max(loudest, m), quietest = std::min(quietest, m);
      chunk_margin = float_margin(loudest);
      floats = float_margin(quietest) < kMaxFloatMargin;
    }
    if (floats) {
      Window(in, base, span, &b.float_window);
    } else {
      Window(in, base, span, &b.window);
    }

    // Where each output's window starts in the chunk's window, its row of weights and for a grid
    // the blend t toward the next one. The sums in doubles take the outputs row by row when
    // their rows are many (the float ones, a table half the size, gain little from it).
    b.row_of.resize(n);
    b.start.resize(n);
    b.blend.resize(n);
    b.order.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      std::int64_t n0 = 0;
      stepper.At(k0 + i, n0, frac, phase);
      b.start[i] = static_cast<std::uint32_t>(n0 + 1 - static_cast<std::int64_t>(half) - base);
      if (exact) {
        b.row_of[i] = static_cast<std::uint32_t>(phase);
      } else {
        const double pos = frac * static_cast<double>(grid);
        const auto row = std::min(static_cast<std::size_t>(pos), grid - 1);
        b.blend[i] = pos - static_cast<double>(row);
        b.row_of[i] = static_cast<std::uint32_t>(row);
      }
      b.order[i] = static_cast<std::uint32_t>(i);
    }
    if (by_row && !floats) {
      b.next.assign(grid + 1, 0);
      for (std::size_t i = 0; i < n; ++i) ++b.next[b.row_of[i] + 1];
      for (std::size_t r = 0; r < grid; ++r) b.next[r + 1] += b.next[r];
      for (std::size_t i = 0; i < n; ++i)
        b.order[b.next[b.row_of[i]]++] = static_cast<std::uint32_t>(i);
    }
    // order: the chunk's outputs (k0 + order[j]) in the order their sums in doubles are made.

    if (floats) {
      b.lo.resize(n);
      b.hi.resize(n);
      FloatRowSumsMany(table->float_weights, float_padded, float_padded, exact ? 1 : 2,
                       b.row_of.data(), b.float_window.data(), b.start.data(), n, b.lo.data(),
                       b.hi.data());
    }
    // With one margin for the chunk, its estimates are settled side by side.
    const bool together = floats && chunk_margin < kMaxFloatMargin;
    if (together) {
      b.sums.resize(n);
      for (std::size_t i = 0; i < n; ++i) {
        const double lo = b.lo[i], hi = b.hi[i];
        b.sums[i] = exact ? lo : lo + b.blend[i] * (hi - lo);
      }
      b.counts.resize(n);
      b.unsettled.resize(n);
      SettleMany(b.sums.data(), n, chunk_margin, b.counts.data(), b.unsettled.data());
    }
    std::vector<double> scratch;
    if (together) {
      // In order (the float sums are not sorted): the settled counts as they are, then the rest.
      std::copy(b.counts.begin(), b.counts.end(), out.begin() + static_cast<std::ptrdiff_t>(k0));
      b.order.clear();
      for (std::size_t i = 0; i < n; ++i)
        if (b.unsettled[i]) b.order.push_back(static_cast<std::uint32_t>(i));
    }
    for (const std::uint32_t i : b.order) {
      const std::size_t k = k0 + i, row = b.row_of[i], start = b.start[i];
      const double t = exact ? 0.0 : b.blend[i];
      if (floats && !together) {
        double loudest = 0;
        for (std::size_t j = start / kBlock; j <= (start + taps - 1) / kBlock; ++j)
          loudest = std::max(loudest, b.loudest[j]);
        const double margin_k = float_margin(loudest);
        if (margin_k < kMaxFloatMargin) {
          const double lo = b.lo[i], hi = b.hi[i];
          const int count = Settled(exact ? lo : lo + t * (hi - lo), margin_k);
          if (count != kUnsettled) {
            out[k] = static_cast<std::int16_t>(count);
            continue;
          }
        }
      }
      // The sums in doubles, over the chunk's window or, with floats, a window of the output's
      // own.
      const double* x = b.window.data() + start;
      if (floats) {
        Window(in, base + static_cast<std::int64_t>(start), padded, &scratch);
        x = scratch.data();
      }
      double sums[2];
      RowSums(row_at_index(row), exact ? 1 : 2, x, padded, sums);
      settle(k, exact ? sums[0] : sums[0] + t * (sums[1] - sums[0]), x, row, t);
    }
  });
  return out;
}

}  // namespace

Result<std::vector<std::int16_t>> ResampleExactly(std::span<const std::int16_t> in, double in_rate,
                                                  double out_rate) {
  return Convert(in, in_rate, out_rate, SIZE_MAX, false);
}

}  // namespace resample

Result<std::vector<std::int16_t>> Resample(std::span<const std::int16_t> in, double in_rate,
                                           double out_rate, std::size_t max_out) {
  return resample::Convert(in, in_rate, out_rate, max_out, true);
}

}  // namespace corvane

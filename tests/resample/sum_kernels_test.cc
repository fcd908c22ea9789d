#include "resample/sum_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace corvane::resample {
namespace {

// Counts and weights from a linear congruential generator: the same on every platform.
class Numbers {
 public:
  explicit Numbers(std::uint32_t seed) : state_(seed) {}
  std::uint32_t Next() { return state_ = state_ * 1664525u + 1013904223u; }
  double Count(bool full_scale) {
    if (full_scale) return Next() % 2 ? 32767.0 : -32768.0;
    return static_cast<double>(static_cast<int>(Next() >> 16) - 32768);
  }
  double Weight() { return static_cast<double>(Next()) / 4294967296.0 - 0.5; }

 private:
  std::uint32_t state_;
};

// Weights whose running sums lose term after term: a weight of 1 at the first tap of each row
// and just under half a unit in the last place of 1 at the others, all against counts of 1. The
// error then comes near its bound, so that a bound too small fails.
void Lean(std::vector<double>& w, std::size_t row_length, std::vector<double>& x, bool floats) {
  const double lost = floats ? 0x1.cccccp-25 : 0x1.ccccccccccccdp-54;
  for (std::size_t i = 0; i < w.size(); ++i) w[i] = i % row_length == 0 ? 1.0 : lost;
  for (double& v : x) v = 1;
}

// The resampler settles counts from these sums only within their stated bound: it must hold for
// every layout of streams, every tail of lanes and full-scale samples, in doubles and in floats
// (where the bound is against the weights before they were rounded to floats, and must cover that
// rounding too).
TEST(SumKernelsTest, StridedSumsStayWithinTheirBound) {
  struct Case {
    std::size_t taps, streams, first, count;
  };
  for (const bool floats : {false, true}) {
    for (Case c : {Case{4, 1, 0, 8}, Case{272, 2, 1, 64}, Case{268, 125, 97, 40},
                   Case{140, 1733, 1700, 24}, Case{532, 125, 0, 520}, Case{9, 3, 2, 8}}) {
      // Floats come in wider groups of lanes.
      if (floats) c.count = (c.count + kFloatSumLanes - 1) / kFloatSumLanes * kFloatSumLanes;
      SCOPED_TRACE(testing::Message()
                   << c.taps << " taps, " << c.streams << " streams" << (floats ? ", floats" : ""));
      for (int trial = 0; trial < 5; ++trial) {
        Numbers rng(static_cast<std::uint32_t>(trial + 7));
        const std::size_t length = c.count + (c.first + c.taps) / c.streams + 1;
        std::vector<double> w(c.taps), x(c.streams * length), sums(c.count);
        for (double& v : w) v = rng.Weight();
        for (double& v : x) v = rng.Count(trial % 2 == 1);
        if (trial == 4) Lean(w, c.taps, x, floats);
        double factor = 0;
        if (floats) {
          const std::vector<float> float_w(w.begin(), w.end()), float_x(x.begin(), x.end());
          FloatStridedSums(float_w.data(), c.taps, float_x.data(), c.first, c.streams, length,
                           c.count, sums.data());
          factor = FloatStridedSumErrorFactor(c.taps);
        } else {
          StridedSums(w.data(), c.taps, x.data(), c.first, c.streams, length, c.count, sums.data());
          factor = SumErrorFactor(c.taps);
        }
        for (std::size_t j = 0; j < c.count; ++j) {
          long double exact = 0, magnitude = 0;
          for (std::size_t i = 0; i < c.taps; ++i) {
            const std::size_t e = c.first + i;
            const long double p =
                static_cast<long double>(w[i]) * x[(e % c.streams) * length + e / c.streams + j];
            exact += p;
            magnitude += std::fabs(p);
          }
          ASSERT_LE(std::fabs(sums[j] - exact), factor * magnitude) << j;
        }
      }
    }
  }
}

TEST(SumKernelsTest, RowSumsStayWithinTheirBound) {
  for (const std::size_t n : {std::size_t{16}, std::size_t{160}, std::size_t{544}}) {
    for (const std::size_t rows : {std::size_t{1}, std::size_t{2}}) {
      SCOPED_TRACE(testing::Message() << n << " taps, " << rows << " rows");
      Numbers rng(static_cast<std::uint32_t>(n + rows));
      std::vector<double> w(rows * n), x(n);
      for (double& v : w) v = rng.Weight();
      for (double& v : x) v = rng.Count(n == 160);
      if (n == 544) Lean(w, n, x, false);
      double sums[2];
      RowSums(w.data(), rows, x.data(), n, sums);
      for (std::size_t r = 0; r < rows; ++r) {
        long double exact = 0, magnitude = 0;
        for (std::size_t i = 0; i < n; ++i) {
          const long double p = static_cast<long double>(w[r * n + i]) * x[i];
          exact += p;
          magnitude += std::fabs(p);
        }
        ASSERT_LE(std::fabs(sums[r] - exact), SumErrorFactor(n) * magnitude) << r;
      }
    }
  }
}

// Sums straight from the counts, over lengths with and without a tail beyond whole vectors.
TEST(SumKernelsTest, CountsSumsStayWithinTheirBound) {
  for (const std::size_t n :
       {std::size_t{4}, std::size_t{12}, std::size_t{140}, std::size_t{532}}) {
    for (int trial = 0; trial < 3; ++trial) {
      SCOPED_TRACE(testing::Message() << n << " taps, trial " << trial);
      Numbers rng(static_cast<std::uint32_t>(n * 3 + trial));
      std::vector<double> w(n), x(n);
      for (double& v : w) v = rng.Weight();
      for (double& v : x) v = rng.Count(trial == 1);
      if (trial == 2) Lean(w, n, x, false);
      const std::vector<std::int16_t> counts(x.begin(), x.end());
      long double exact = 0, magnitude = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const long double p = static_cast<long double>(w[i]) * x[i];
        exact += p;
        magnitude += std::fabs(p);
      }
      ASSERT_LE(std::fabs(CountsSum(w.data(), counts.data(), n) - exact),
                SumErrorFactor(n) * magnitude);
    }
  }
}

TEST(SumKernelsTest, FloatRowSumsStayWithinTheirBound) {
  for (const std::size_t n : {std::size_t{16}, std::size_t{144}, std::size_t{544}}) {
    for (const std::size_t rows : {std::size_t{1}, std::size_t{2}}) {
      SCOPED_TRACE(testing::Message() << n << " taps, " << rows << " rows");
      Numbers rng(static_cast<std::uint32_t>(n + rows + 5));
      // Three rows of weights and eleven outputs (groups side by side, and some alone on every
      // processor), each with a row and a start of its own.
      const std::size_t kRows = 3, kOutputs = 11;
      std::vector<double> w(kRows * n), x(n + 40);
      for (double& v : w) v = rng.Weight();
      for (double& v : x) v = rng.Count(n == 144);
      if (n == 544) Lean(w, n, x, true);
      const std::vector<float> float_w(w.begin(), w.end()), float_x(x.begin(), x.end());
      const std::uint32_t row_of[kOutputs] = {0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 0};
      const std::uint32_t starts[kOutputs] = {0, 3, 17, 40, 1, 39, 22, 5, 8, 33, 12};
      float lo[kOutputs], hi[kOutputs];
      FloatRowSumsMany(float_w.data(), n, n, rows, row_of, float_x.data(), starts, kOutputs, lo,
                       hi);
      for (std::size_t o = 0; o < kOutputs; ++o) {
        for (std::size_t r = 0; r < rows; ++r) {
          long double exact = 0, magnitude = 0;
          for (std::size_t i = 0; i < n; ++i) {
            const long double p =
                static_cast<long double>(w[(row_of[o] + r) * n + i]) * x[starts[o] + i];
            exact += p;
            magnitude += std::fabs(p);
          }
          const double sum = r == 0 ? lo[o] : hi[o];
          ASSERT_LE(std::fabs(sum - exact), FloatRowSumErrorFactor(n) * magnitude) << o;
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvane::resample

#include "resample/settle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace corvane::resample {
namespace {

// Estimates on both sides of half counts, whole counts, past the clamps and at the ends of the
// 16-bit range, with an odd number of them so that the last one is settled alone.
const std::vector<double> kEstimates = {
    0.0,  0.5,      0.4999,    0.5001,  -0.5,     -0.5001, 1.5,     -2.5,     2.4999,
    2.49, 123.5011, -123.4989, 40000.7, -50000.0, 32767.2, 32767.6, -32768.4, -32768.6,
    1e12, -1e12,    7.0,       -7.25,   0.75,     1e-300,  -1e-300};

// The count of v and whether it is settled, written the plain way: clamp, round to nearest,
// clamp to 16 bits; settled when every value within the margin rounds alike.
std::pair<std::int16_t, bool> Reference(double v, double margin) {
  const double x = std::min(std::max(v, -40000.0), 40000.0);
  const double nearest = (x + 0x1.8p52) - 0x1.8p52;
  const double count = std::min(std::max(nearest, -32768.0), 32767.0);
  return {static_cast<std::int16_t>(static_cast<std::int32_t>(count)),
          0.5 - std::fabs(x - nearest) > margin};
}

TEST(SettleTest, ManySettlesAsThePlainRule) {
  for (const double margin : {0.0, 1e-3, 0.0105}) {
    SCOPED_TRACE(margin);
    const std::size_t n = kEstimates.size();
    std::vector<std::int16_t> counts(n);
    std::vector<std::uint8_t> unsettled(n);
    SettleMany(kEstimates.data(), n, margin, counts.data(), unsettled.data());
    for (std::size_t j = 0; j < n; ++j) {
      const auto [count, settled] = Reference(kEstimates[j], margin);
      ASSERT_EQ(unsettled[j] == 0, settled) << kEstimates[j];
      if (settled) {
        ASSERT_EQ(counts[j], count) << kEstimates[j];
      }
    }
  }
}

// The counts go to every stride-th place and nowhere else; the unsettled are listed in order.
TEST(SettleTest, IntoWritesEveryStrideAndListsTheUnsettled) {
  constexpr std::int16_t kUntouched = 0x5a5a;
  for (const std::size_t stride : {std::size_t{1}, std::size_t{3}, std::size_t{32}}) {
    for (const std::size_t n : {std::size_t{1}, std::size_t{2}, kEstimates.size()}) {
      SCOPED_TRACE(testing::Message() << "stride " << stride << ", " << n << " estimates");
      const double margin = 1e-3;
      std::vector<std::int16_t> out(n * stride + 5, kUntouched);
      std::vector<std::uint32_t> listed(n);
      const std::size_t left =
          SettleInto(kEstimates.data(), n, margin, out.data(), stride, listed.data());
      std::vector<std::uint32_t> expected;
      for (std::size_t j = 0; j < n; ++j) {
        const auto [count, settled] = Reference(kEstimates[j], margin);
        if (settled) {
          ASSERT_EQ(out[j * stride], count) << j;
        } else {
          expected.push_back(static_cast<std::uint32_t>(j));
        }
      }
      ASSERT_EQ(std::vector<std::uint32_t>(listed.begin(), listed.begin() + left), expected);
      for (std::size_t i = 0; i < out.size(); ++i) {
        if (i % stride != 0 || i / stride >= n) {
          ASSERT_EQ(out[i], kUntouched) << i;
        }
      }
    }
  }
}

// The exact sum straight from the counts is the exact sum of their window in doubles, to the bit.
TEST(SettleTest, ApplyToCountsIsApply) {
  std::uint32_t state = 99;
  const auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (const std::size_t taps : {std::size_t{4}, std::size_t{140}, std::size_t{532}}) {
    std::vector<double> w(taps), window(taps);
    std::vector<std::int16_t> counts(taps);
    for (std::size_t i = 0; i < taps; ++i) {
      w[i] = static_cast<double>(next()) / 4294967296.0 - 0.5;
      counts[i] = static_cast<std::int16_t>(next() >> 16);
      window[i] = counts[i];
    }
    ASSERT_EQ(ApplyToCounts(counts.data(), w), Apply(window.data(), w)) << taps;
  }
}

}  // namespace
}  // namespace corvane::resample

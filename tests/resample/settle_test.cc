#include "resample/settle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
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

// Estimates where a way of settling could go astray: ties and the values a unit in the last
// place either side, the edges of the margins, the clamps at +-40000 and the ends of the 16-bit
// range, signed zeros, tiny and huge values, infinities; then ordinary ones from a generator.
std::vector<double> Awkward() {
  std::vector<double> v = {0.0,       -0.0,     1e-310,   -1e-310,  1e300,     -1e300,  INFINITY,
                           -INFINITY, 0x1p52,   -0x1p52,  0x1.8p52, -0x1.8p52, 39999.5, 40000.0,
                           40000.5,   -40000.0, -40000.5, 32766.5,  32767.0,   32767.5, 32768.0,
                           -32767.5,  -32768.0, -32768.5, -32769.0, 65535.0,   -65536.0};
  for (const double tie : {0.5, -0.5, 1.5, -2.5, 100.5, -1000.5, 32766.5, -32767.5}) {
    v.push_back(tie);
    v.push_back(std::nextafter(tie, INFINITY));
    v.push_back(std::nextafter(tie, -INFINITY));
    for (const double margin : {1e-3, 0.0105}) {
      for (const double side : {-1.0, 1.0}) {
        v.push_back(tie + side * margin);
        v.push_back(std::nextafter(tie + side * margin, INFINITY));
        v.push_back(std::nextafter(tie + side * margin, -INFINITY));
      }
    }
  }
  std::uint32_t state = 5;
  for (int i = 0; i < 400; ++i) {
    state = state * 1664525u + 1013904223u;
    v.push_back(static_cast<double>(static_cast<std::int32_t>(state)) / 32768.0);
  }
  return v;
}

// Every way of settling this processor has gives the counts and lists of the plain one, to the
// bit (the unsettled counts too), for every stride, every tail of a group of estimates and every
// start of the estimates in memory; none writes past the places it is given.
TEST(SettleTest, EveryEntryGivesThePlainCountsToTheBit) {
  const std::vector<double> all = Awkward();
  const std::span<const SettleEntry> entries = SettleEntries();
  ASSERT_STREQ(entries[0].name, "plain");
  constexpr std::int16_t kUntouched = 0x5a5a;
  constexpr std::uint32_t kUnlisted = 0xa5a5a5a5;
  for (const SettleEntry& entry : entries.subspan(1)) {
    for (const double margin : {0.0, 1e-3, 0.0105}) {
      for (const std::size_t stride : {std::size_t{1}, std::size_t{2}, std::size_t{32}}) {
        for (std::size_t from = 0; from < 4; ++from) {
          for (const std::size_t n :
               {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{5},
                std::size_t{7}, std::size_t{8}, std::size_t{9}, all.size() - from}) {
            SCOPED_TRACE(testing::Message() << entry.name << ", margin " << margin << ", stride "
                                            << stride << ", from " << from << ", " << n);
            const double* v = all.data() + from;
            std::vector<std::int16_t> want(n * stride + 3, kUntouched), got = want;
            std::vector<std::uint32_t> want_list(n + 4, kUnlisted), got_list = want_list;
            const std::size_t want_left =
                entries[0].into(v, n, margin, want.data(), stride, want_list.data());
            const std::size_t got_left =
                entry.into(v, n, margin, got.data(), stride, got_list.data());
            ASSERT_EQ(got_left, want_left);
            ASSERT_EQ(got, want);
            ASSERT_EQ(std::vector(got_list.begin(), got_list.begin() + got_left),
                      std::vector(want_list.begin(), want_list.begin() + want_left));
            for (std::size_t i = n; i < got_list.size(); ++i) ASSERT_EQ(got_list[i], kUnlisted);

            std::vector<std::int16_t> want_counts(n + 3, kUntouched), got_counts = want_counts;
            std::vector<std::uint8_t> want_flags(n + 3, 7), got_flags = want_flags;
            entries[0].many(v, n, margin, want_counts.data(), want_flags.data());
            entry.many(v, n, margin, got_counts.data(), got_flags.data());
            ASSERT_EQ(got_counts, want_counts);
            ASSERT_EQ(got_flags, want_flags);
          }
        }
      }
    }
  }
}

// The plain way settles by the plain rule, on the awkward estimates too.
TEST(SettleTest, PlainEntrySettlesAsThePlainRule) {
  const std::vector<double> all = Awkward();
  for (const double margin : {0.0, 1e-3, 0.0105}) {
    std::vector<std::int16_t> counts(all.size());
    std::vector<std::uint8_t> unsettled(all.size());
    SettleEntries()[0].many(all.data(), all.size(), margin, counts.data(), unsettled.data());
    for (std::size_t j = 0; j < all.size(); ++j) {
      const auto [count, settled] = Reference(all[j], margin);
      ASSERT_EQ(unsettled[j] == 0, settled) << all[j] << ", margin " << margin;
      if (settled) {
        ASSERT_EQ(counts[j], count) << all[j] << ", margin " << margin;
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

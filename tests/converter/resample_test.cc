/*
 * Checks the conversion of 16-bit samples from one rate to another, with 256 per second as the
 * target. Sine makes test tones, Resample converts them, and Amplitude measures how much of a
 * frequency the result holds, so a rhythm moved to a wrong frequency is noticed. Resample's result
 * is tested before use where it matters, because it is empty for a rate that cannot be converted.
 */
#include "converter/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace corvane::converter {
namespace {

// Sample i is the tone at i / rate seconds. The amplitude must stay within 32767, or the cast
// would not keep the value.
std::vector<std::int16_t> Sine(double freq, double rate, std::size_t count, double amplitude) {
  std::vector<std::int16_t> v(count);
  for (std::size_t i = 0; i < count; ++i)
    v[i] = static_cast<std::int16_t>(
        std::lround(amplitude * std::sin(2 * std::numbers::pi * freq * double(i) / rate)));
  return v;
}

// The amplitude of the `freq` component of `v` sampled at `rate`.
double Amplitude(const std::vector<std::int16_t>& v, double freq, double rate) {
  double re = 0, im = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double ph = 2 * std::numbers::pi * freq * double(i) / rate;
    re += v[i] * std::cos(ph);
    im += v[i] * std::sin(ph);
  }
  // Taking the hypotenuse of both sums makes the phase irrelevant. Over whole periods a tone of
  // amplitude A sums to A * n / 2, hence the factor 2 / n.
  return 2 * std::hypot(re, im) / double(v.size());
}

TEST(ResampleTest, RhythmKeepsItsFrequencyAndTheCountFollowsTheRate) {
  struct Case {
    double rate;
    std::size_t in, out;
  };
  // The count is rounded to the nearest: 7 samples at 1000 give 1.792, so 2, and 1 sample at 250
  // gives 1.024, so 1.
  for (const Case& c : {Case{500, 500 * 60, 256 * 60}, Case{512, 512 * 10, 256 * 10},
                        Case{200, 2000, 2560}, Case{1000, 7, 2}, Case{250, 1, 1}}) {
    SCOPED_TRACE(c.rate);
    const auto in = Sine(10, c.rate, c.in, 1000);
    const auto out = Resample(in, c.rate, 256);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), c.out);
    EXPECT_EQ(ResampledCount(c.in, c.rate, 256), c.out);
    // One or seven samples do not hold a single period of the 10 Hz tone.
    if (c.in < 1000) continue;
    EXPECT_NEAR(Amplitude(*out, 10, 256), 1000, 15);
    // Written sample for sample at 256, the rhythm would show at 10 * 256 / rate.
    EXPECT_LT(Amplitude(*out, 10 * 256 / c.rate, 256), 50);
    // Away from the ends, sample by sample against the ideal sine at 256 per second.
    const auto ideal = Sine(10, 256, out->size(), 1000);
    // Adding to i avoids an unsigned wrap that size() - 256 could give.
    for (std::size_t i = 256; i + 256 < out->size(); ++i) ASSERT_NEAR((*out)[i], ideal[i], 12) << i;
  }
}

TEST(ResampleTest, SameInputGivesTheSameOutput) {
  const auto in = Sine(7, 500, 5000, 3000);
  EXPECT_EQ(*Resample(in, 500, 256), *Resample(in, 500, 256));
}

TEST(ResampleTest, FullScaleStepIsClampedNotWrapped) {
  std::vector<std::int16_t> in(2000, 32767);
  std::fill(in.begin() + 1000, in.end(), std::int16_t(-32768));
  const auto out = Resample(in, 500, 256);
  ASSERT_TRUE(out);
  // The step falls at output sample 512; 20 samples on each side are left out for the transition.
  const std::size_t edge = 1000 * 256 / 500;
  for (std::size_t i = 20; i + 20 < edge; ++i) ASSERT_GT((*out)[i], 30000) << i;
  for (std::size_t i = edge + 20; i + 20 < out->size(); ++i) ASSERT_LT((*out)[i], -30000) << i;
}

TEST(ResampleTest, OutputIsCappedWithoutTouchingMoreMemory) {
  // 100 seconds of input would give 25600 samples, so the cap of 1000 takes effect.
  const auto in = Sine(10, 64, 6400, 1000);
  const auto out = Resample(in, 64, 256, 1000);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size(), 1000u);
  EXPECT_NEAR(Amplitude({out->begin() + 100, out->end()}, 10, 256), 1000, 30);
}

TEST(ResampleTest, RatesThatCannotBeConvertedAreErrors) {
  const std::vector<std::int16_t> in(10, 1);
  for (double rate : {0.0, -256.0, std::nan(""), double(INFINITY)})
    EXPECT_FALSE(Resample(in, rate, 256));
  // Empty input at a valid rate is a success with no samples.
  EXPECT_TRUE(Resample({}, 500, 256)->empty());
}

TEST(ResampleTest, OnlyRatesThatDifferNeedConverting) {
  EXPECT_FALSE(NeedsResampling(256, 256));
  EXPECT_FALSE(NeedsResampling(128 / 0.5, 256));
  EXPECT_TRUE(NeedsResampling(255.99, 256));
  EXPECT_TRUE(NeedsResampling(500, 256));
}

}  // namespace
}  // namespace corvane::converter

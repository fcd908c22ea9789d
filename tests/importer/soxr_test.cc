// The resampler against libsoxr. The two are built differently (a tabulated windowed sinc here,
// FFT filtering there) and their filters differ slightly near the band edge, so on signals
// inside the passband they must agree to about a count; a fault in positions, phase, gain or
// length shows as far more.
#include <gtest/gtest.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "pass_fixture.h"
#include "raw_probe.h"
#include "resample/resample.h"

namespace corvane::importer {
namespace {

std::vector<std::int16_t> Soxr(const std::vector<std::int16_t>& in, double in_rate,
                               double out_rate) {
  std::vector<std::int16_t> out(ResampledCount(in.size(), in_rate, out_rate) + 2);
  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  std::size_t consumed = 0, made = 0;
  const soxr_error_t err = soxr_oneshot(in_rate, out_rate, 1, in.data(), in.size(), &consumed,
                                        out.data(), out.size(), &made, &io, &quality, nullptr);
  EXPECT_EQ(err, nullptr);
  out.resize(made);
  return out;
}

// An EEG-like mixture of rhythms, all well inside the band both resamplers keep.
std::vector<std::int16_t> Rhythms(double rate, std::size_t count) {
  std::vector<std::int16_t> v(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = double(i) / rate;
    const double x = 6000 * std::sin(2 * std::numbers::pi * 2.5 * t) +
                     4000 * std::sin(2 * std::numbers::pi * 10.3 * t + 1) +
                     2500 * std::sin(2 * std::numbers::pi * 21.7 * t + 2) +
                     1500 * std::sin(2 * std::numbers::pi * 47.1 * t + 3) +
                     800 * std::sin(2 * std::numbers::pi * std::min(88.9, 0.4 * rate) * t + 4) +
                     300;
    v[i] = static_cast<std::int16_t>(std::lround(x));
  }
  return v;
}

TEST(ResampleAgainstSoxrTest, AgreesWithinACountInsideTheBand) {
  for (double rate :
       {200.0, 250.0, 500.0, 512.0, 1000.0, 2456 / 9.59375 - 0.5, 173.3, 268.08257310632, 2048.0}) {
    SCOPED_TRACE(rate);
    const auto in = Rhythms(rate, std::size_t(rate * 30));
    const auto ours = Resample(in, rate, 256);
    ASSERT_TRUE(ours);
    const auto theirs = Soxr(in, rate, 256);
    ASSERT_EQ(ours->size(), ResampledCount(in.size(), rate, 256));
    ASSERT_GE(theirs.size() + 2, ours->size());
    // Both treat the signal as silent outside the file; compare where neither end reaches.
    const std::size_t margin = 256;
    int worst = 0;
    for (std::size_t i = margin; i + margin < ours->size(); ++i)
      worst = std::max(worst, std::abs((*ours)[i] - theirs[i]));
    EXPECT_LE(worst, 2);
  }
}

// A channel asked for as the difference of two signals at 500 Hz: each brought to 256 Hz, then
// subtracted, agrees with libsoxr's resampling of each.
class SoxrDifferenceTest : public testing::PassTest {};

TEST_F(SoxrDifferenceTest, ResampledDifferenceAgreesWithSoxr) {
  const double rate = 500;
  const auto x = Rhythms(rate, 500 * 20);
  std::vector<std::int16_t> y(x.size());
  for (std::size_t i = 0; i < y.size(); ++i)
    y[i] = static_cast<std::int16_t>(std::lround(2000 * std::sin(0.031 * double(i)) - 700));
  testing::EdfBuilder b;
  b.records = 20;
  b.AddSignal({.label = "EEG C3-REF", .samples_per_record = 500, .samples = x});
  b.AddSignal({.label = "EEG A1-REF", .samples_per_record = 500, .samples = y});
  opts.channels = {"C3-A1"};
  ASSERT_TRUE(Run({b.Write(dir / "d.edf")}).has_value());
  const auto p = testing::ParseRaw(written);
  ASSERT_TRUE(p);
  const auto sx = Soxr(x, rate, 256), sy = Soxr(y, rate, 256);
  ASSERT_EQ(p->channels[0].size(), 256u * 20);
  const std::size_t margin = 256;
  int worst = 0;
  for (std::size_t i = margin; i + margin < p->channels[0].size(); ++i)
    worst = std::max(worst, std::abs(p->channels[0][i] - (sx[i] - sy[i])));
  EXPECT_LE(worst, 4);
}

}  // namespace
}  // namespace corvane::importer

#include "resample/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>
#include <vector>

#include "resample/exactly.h"
#include "resample/sinc_kernel.h"

namespace corvane::resample {
namespace {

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
  return 2 * std::hypot(re, im) / double(v.size());
}

TEST(ResampleTest, RhythmKeepsItsFrequencyAndTheCountFollowsTheRate) {
  struct Case {
    double rate;
    std::size_t in, out;
  };
  for (const Case& c : {Case{500, 500 * 60, 256 * 60}, Case{512, 512 * 10, 256 * 10},
                        Case{200, 2000, 2560}, Case{1000, 7, 2}, Case{250, 1, 1}}) {
    SCOPED_TRACE(c.rate);
    const auto in = Sine(10, c.rate, c.in, 1000);
    const auto out = Resample(in, c.rate, 256);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), c.out);
    EXPECT_EQ(ResampledCount(c.in, c.rate, 256), c.out);
    if (c.in < 1000) continue;
    EXPECT_NEAR(Amplitude(*out, 10, 256), 1000, 15);
    // Written sample for sample at 256, the rhythm would show at 10 * 256 / rate.
    EXPECT_LT(Amplitude(*out, 10 * 256 / c.rate, 256), 50);
    // Away from the ends, sample by sample against the ideal sine at 256 per second.
    const auto ideal = Sine(10, 256, out->size(), 1000);
    for (std::size_t i = 256; i + 256 < out->size(); ++i) ASSERT_NEAR((*out)[i], ideal[i], 12) << i;
  }
}

// A fixed noise-like signal from a linear congruential generator: no library randomness, so it
// is the same everywhere.
std::vector<std::int16_t> Noise(std::size_t count) {
  std::vector<std::int16_t> v(count);
  std::uint32_t state = 12345;
  for (auto& x : v) {
    state = state * 1664525u + 1013904223u;
    x = static_cast<std::int16_t>(static_cast<std::int32_t>(state >> 16) - 32768);
  }
  return v;
}

std::uint64_t Fnv1a(const std::vector<std::int16_t>& v) {
  std::uint64_t h = 14695981039346656037ull;
  for (const std::int16_t x : v) {
    for (const unsigned byte : {unsigned(x) & 0xffu, (unsigned(x) >> 8) & 0xffu}) {
      h ^= byte;
      h *= 1099511628211ull;
    }
  }
  return h;
}

// The resampled bytes are part of what a recording holds: the same file must give the same
// recording on every platform and build. These digests are the Linux build's output; a
// Windows build (or a change of compiler flags) that differs in one count fails here.
TEST(ResampleTest, OutputIsTheSameToTheBitOnEveryPlatform) {
  struct Case {
    double rate;
    std::uint64_t digest;
  };
  const auto in = Noise(20000);
  for (const Case& c :
       {Case{200, 0x029c6f36623c7a04}, Case{250, 0x1d6f605b889f608a}, Case{500, 0xbc2f03a80f6bcf6d},
        Case{1000, 0x035961e653c4804c}, Case{2456 / 9.59375 - 0.5, 0x412980e3aad8b1b3},
        Case{173.3, 0x3afe5d6cb6f1ee22}, Case{8000, 0x46b9b8a259a2029e},
        Case{268.08257310632, 0x59ba4aeea91ddf82}}) {
    SCOPED_TRACE(c.rate);
    const auto out = Resample(in, c.rate, 256);
    ASSERT_TRUE(out);
    EXPECT_EQ(Fnv1a(*out), c.digest) << std::hex << Fnv1a(*out);
  }
}

// Signals of the kinds recordings hold, for the digests below: a rhythm with a little noise, a
// tiny one whose outputs fall close to halfway between counts, a square wave, a sine driven
// past full scale, and quiet noise broken by loud bursts. Made with integers and the resampler's
// own sine, so that they are the same on every platform.
std::vector<std::int16_t> Kind(int kind, double rate, std::size_t count) {
  std::vector<std::int16_t> v(count);
  const auto millihertz = std::llround(rate * 1000);
  std::uint32_t state = 777;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    const int noise = static_cast<int>(state >> 24) - 128;
    // A 10 Hz rhythm: sin(2 pi 10 i / rate).
    const double s = SinPiRatio(20000 * static_cast<long long>(i), millihertz);
    long x = 0;
    switch (kind) {
      case 0:
        x = std::lround(3000 * s) + noise;
        break;
      case 1:
        x = std::lround(2 * s) + (noise & 1);
        break;
      case 2:
        x = (i / 37) % 2;
        break;
      case 4:
        // Quiet noise with a loud burst: estimates of one precision where it is quiet, another
        // where it is loud.
        x = (i / 1000) % 5 == 2 ? std::lround(30000 * s) : noise / 16;
        break;
      default:
        x = std::clamp<long>(std::lround(45000 * s), -32768, 32767);
    }
    v[i] = static_cast<std::int16_t>(x);
  }
  return v;
}

// Pins the exact output of each kind of signal at the rates EDF files use: any change in how the
// sums are made that moves a single count fails here.
TEST(ResampleTest, OutputOfEachKindOfSignalStaysTheSame) {
  struct Case {
    int kind;
    double rate;
    std::uint64_t digest;
  };
  for (const Case& c : {Case{0, 200, 0xf56e4132046ba75},
                        Case{0, 250, 0x20390e579935b6d6},
                        Case{0, 500, 0xea4a27de400a65b0},
                        Case{0, 512, 0xbb21a785a91f8f7a},
                        Case{0, 1000, 0x53ee27cc4be8065c},
                        Case{0, 173.3, 0xeee505190604fd95},
                        Case{0, 268.08257310632, 0x150e156705eebae6},
                        Case{0, 64, 0x960c585232731e4},
                        Case{0, 8000, 0xf3cdbdef8746eb68},
                        Case{1, 500, 0xa4cd716fe691364d},
                        Case{1, 512, 0xe529b56bcb90ae8e},
                        Case{1, 1000, 0x9549e2be63f8437},
                        Case{1, 173.3, 0xd2094ca779d55cc7},
                        Case{1, 268.08257310632, 0x2aeb856a1bc5184},
                        Case{2, 512, 0x5e1b7e07cce8bdb5},
                        Case{2, 1000, 0x722651940e4b5b54},
                        Case{2, 268.08257310632, 0x72e548232ff669fc},
                        Case{3, 500, 0x289f88034f1606e6},
                        Case{3, 1000, 0x77ea0f5df145a35},
                        Case{3, 268.08257310632, 0x21c1c7bd0dff8f75}}) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.rate << " Hz");
    const auto in = Kind(c.kind, c.rate, static_cast<std::size_t>(c.rate * 120));
    const auto out = Resample(in, c.rate, 256);
    ASSERT_TRUE(out);
    EXPECT_EQ(Fnv1a(*out), c.digest) << "0x" << std::hex << Fnv1a(*out);
  }
}

// Each output is estimated first and summed exactly only where the estimate cannot settle its
// count. Over steps of every kind (one phase, a few, many, a numerator too large to deal the
// input into streams, no ratio at all, up and down) and signals of every kind, including ones
// whose outputs fall on or near half counts, the counts are those of the exact sums.
TEST(ResampleTest, EstimatesGiveTheCountsOfTheExactSums) {
  const double rates[] = {
      64,          200,   250, 500, 512, 1000, 173.3, 8000, 256 * 4097 / 1000.0, 268.08257310632,
      100.1234567, 2048.5};
  for (const double rate : rates) {
    for (int kind = 0; kind < 6; ++kind) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << rate << " Hz");
      const std::size_t count = static_cast<std::size_t>(rate * 12) + 37;
      const auto in = kind < 5 ? Kind(kind, rate, count) : Noise(count);
      const auto fast = Resample(in, rate, 256);
      const auto exact = ResampleExactly(in, rate, 256);
      ASSERT_TRUE(fast && exact);
      ASSERT_EQ(fast->size(), exact->size());
      for (std::size_t i = 0; i < fast->size(); ++i) ASSERT_EQ((*fast)[i], (*exact)[i]) << i;
    }
  }
}

TEST(ResampleTest, ConstantStaysExactAwayFromTheEnds) {
  for (double rate : {200.0, 500.0, 173.3, 268.08257310632}) {
    SCOPED_TRACE(rate);
    const std::vector<std::int16_t> in(5000, -1234);
    const auto out = Resample(in, rate, 256);
    ASSERT_TRUE(out);
    for (std::size_t i = 200; i + 200 < out->size(); ++i) ASSERT_EQ((*out)[i], -1234) << i;
  }
}

// Above the lower rate's Nyquist frequency nothing may fold back; well inside it nothing may
// be lost.
TEST(ResampleTest, KeepsThePassbandAndRejectsWhatWouldAlias) {
  struct Case {
    double rate, freq;
    bool passes;
  };
  for (const Case& c : {Case{500, 100, true}, Case{500, 140, false}, Case{500, 240, false},
                        Case{1000, 60, true}, Case{1000, 131, false}, Case{200, 85, true}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.freq << " Hz");
    const auto in = Sine(c.freq, c.rate, std::size_t(c.rate * 20), 10000);
    const auto out = Resample(in, c.rate, 256);
    ASSERT_TRUE(out);
    const std::vector<std::int16_t> middle(out->begin() + 512, out->end() - 512);
    if (c.passes) {
      EXPECT_NEAR(Amplitude(middle, c.freq, 256), 10000, 10);
    } else {
      for (std::int16_t v : middle) ASSERT_LE(std::abs(v), 1);
    }
  }
}

TEST(SincKernelTest, HelpersMatchTheLibraryFunctions) {
  for (long long i = -5000; i <= 5000; i += 7) {
    const long double exact = std::sin(std::numbers::pi_v<long double> * i / 1024);
    ASSERT_NEAR(SinPiRatio(i, 1024), static_cast<double>(exact), 4e-16) << i;
  }
  EXPECT_EQ(SinPiRatio(1024, 1024), 0.0);
  EXPECT_EQ(SinPiRatio(512, 1024), 1.0);
  for (double x : {0.0, 0.5, 1.0, 3.0, 10.06, 20.0}) {
    ASSERT_NEAR(BesselI0(x) / std::cyl_bessel_i(0.0, x), 1.0, 1e-14) << x;
  }
}

// The lanes stop one by one, each where its own sum stops: arguments that take few terms beside
// ones that take many, in every position.
TEST(SincKernelTest, BesselLanesGiveBesselToTheBit) {
  const double args[] = {0.0, 1e-300, 0.5, 10.06, 20.0, 3.0, 1e-3, 9.99, 7.25, 0.0, 15.5, 2.0};
  const int n = static_cast<int>(std::size(args));
  for (int shift = 0; shift < n; ++shift) {
    double x[kBesselLanes], out[kBesselLanes];
    for (int l = 0; l < kBesselLanes; ++l) x[l] = args[(l + shift) % n];
    for (const auto lanes : {&BesselI0Lanes, &BesselI0LanesPlain}) {
      lanes(x, out);
      for (int l = 0; l < kBesselLanes; ++l) ASSERT_EQ(out[l], BesselI0(x[l])) << x[l];
    }
  }
}

// Every entry of the table is its formula to the bit, whichever core made it: the sinc by
// SinPiRatio, the Kaiser window by BesselI0.
TEST(SincKernelTest, EntriesAreTheirFormula) {
  const SincKernel& k = SincKernel::Get();
  constexpr long long kPerCrossing = SincKernel::kResolution;
  const double scale = 1 / BesselI0(SincKernel::kBeta);
  for (long long i = 1; i < SincKernel::kZeroCrossings * kPerCrossing; ++i) {
    const double u = static_cast<double>(i) / kPerCrossing;
    const double r = u / SincKernel::kZeroCrossings;
    const double sinc = SinPiRatio(i, kPerCrossing) / (std::numbers::pi * u);
    const double window = BesselI0(SincKernel::kBeta * std::sqrt(1 - r * r)) * scale;
    ASSERT_EQ(k.At(u), sinc * window) << i;
  }
}

TEST(SincKernelTest, IsOneAtTheCentreAndZeroAtCrossingsAndEnd) {
  const SincKernel& k = SincKernel::Get();
  EXPECT_EQ(k.At(0), 1.0);
  for (int n = 1; n < SincKernel::kZeroCrossings; ++n) EXPECT_EQ(k.At(n), 0.0) << n;
  EXPECT_EQ(k.At(SincKernel::kZeroCrossings), 0.0);
  EXPECT_EQ(k.At(1e300), 0.0);
  EXPECT_EQ(k.At(std::nan("")), 0.0);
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
  const std::size_t edge = 1000 * 256 / 500;
  for (std::size_t i = 20; i + 20 < edge; ++i) ASSERT_GT((*out)[i], 30000) << i;
  for (std::size_t i = edge + 20; i + 20 < out->size(); ++i) ASSERT_LT((*out)[i], -30000) << i;
}

TEST(ResampleTest, OutputIsCappedWithoutTouchingMoreMemory) {
  const auto in = Sine(10, 64, 6400, 1000);
  const auto out = Resample(in, 64, 256, 1000);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size(), 1000u);
  EXPECT_NEAR(Amplitude({out->begin() + 100, out->end()}, 10, 256), 1000, 30);
}

TEST(ResampleTest, RatesThatCannotBeConvertedAreErrors) {
  const std::vector<std::int16_t> in(10, 1);
  for (double rate : {0.0, -256.0, std::nan(""), double(INFINITY), 256.0 * 1025})
    EXPECT_FALSE(Resample(in, rate, 256));
  EXPECT_TRUE(Resample(std::vector<std::int16_t>(4096, 1), 256.0 * 1024, 256));
  EXPECT_TRUE(Resample({}, 500, 256)->empty());
}

TEST(ResampleTest, OnlyRatesThatDifferNeedConverting) {
  EXPECT_FALSE(NeedsResampling(256, 256));
  EXPECT_FALSE(NeedsResampling(128 / 0.5, 256));
  EXPECT_TRUE(NeedsResampling(255.99, 256));
  EXPECT_TRUE(NeedsResampling(500, 256));
}

}  // namespace
}  // namespace corvane::resample

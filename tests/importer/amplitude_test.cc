// Amplitudes: the scale each channel is stored with, mended where physMax / digMax is plainly
// wrong (asymmetric ranges, units other than µV), on generated files and on the shared samples.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "importer/pass.h"
#include "pass_fixture.h"
#include "raw_probe.h"

namespace corvane::importer {
namespace {

using testing::EdfBuilder;
using testing::EdfSignalSpec;
using testing::ParseRaw;

class AmplitudeTest : public testing::PassTest {
 protected:
  // The scale a one-signal file of these ranges and unit is stored with, and the warnings.
  double ScaleOf(const std::string& phys_min, const std::string& phys_max,
                 const std::string& dig_min, const std::string& dig_max, const std::string& unit) {
    EdfBuilder b;
    b.AddSignal({.unit = unit,
                 .phys_min = phys_min,
                 .phys_max = phys_max,
                 .dig_min = dig_min,
                 .dig_max = dig_max});
    testing::TempDir root;
    opts.root = root.path().string();
    fe.warnings.clear();
    EXPECT_TRUE(Run({b.Write(dir / "x.edf")}).has_value());
    const auto p = ParseRaw(written);
    return p ? p->scales[0] : NAN;
  }
};

TEST_F(AmplitudeTest, RangesAndUnits) {
  const struct {
    const char *name, *phys_min, *phys_max, *dig_min, *dig_max, *unit;
    double scale;
    const char* warned;  // a piece of the warning, or "" for none
  } cases[] = {
      {"symmetric", "-500", "500", "-2048", "2047", "uV", 500.0 / 2047, ""},
      {"within a thousandth", "-1000", "1000", "-32768", "32767", "uV", 1000.0 / 32767, ""},
      // Its offset folds into the counts (see OffsetFoldsIntoALoneSignal): nothing to tell.
      {"asymmetric", "0", "100", "-2048", "2047", "uV", 100.0 / 4095, ""},
      {"asymmetric beyond 16 bits", "175921", "175946", "-32768", "32767", "uV", 25.0 / 65535,
       "offset of 175934"},
      {"inverted and symmetric", "8711", "-8711", "-32768", "32767", "uV", -8711.0 / 32767, ""},
      {"micro sign", "-500", "500", "-2048", "2047", "\xC2\xB5V", 500.0 / 2047, ""},
      {"volts", "-0.5", "0.5", "-2048", "2047", "V", 0.5 / 2047 * 1e6, "unit is V"},
      {"millivolts", "-5", "5", "-2048", "2047", "mV", 5.0 / 2047 * 1e3, "unit is mV"},
      {"nanovolts", "-500", "500", "-2048", "2047", "nV", 500.0 / 2047 * 1e-3, "unit is nV"},
      {"other unit kept", "-500", "500", "-2048", "2047", "degC", 500.0 / 2047, "\"degC\""},
      {"no unit", "-500", "500", "-2048", "2047", "", 500.0 / 2047, "unit is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(ScaleOf(c.phys_min, c.phys_max, c.dig_min, c.dig_max, c.unit), c.scale,
                std::abs(c.scale) * 1e-12);
    if (*c.warned == '\0') {
      EXPECT_TRUE(fe.warnings.empty()) << fe.warnings[0];
    } else {
      ASSERT_EQ(fe.warnings.size(), 1u);
      EXPECT_NE(fe.warnings[0].find(c.warned), std::string::npos) << fe.warnings[0];
    }
  }
}

// A minimum is read as a maximum is: one that is not a finite number, or a digital range that
// is empty, stops the pass before anything is written, naming the field.
TEST_F(AmplitudeTest, RangeThatGivesNoGainIsRefused) {
  const struct {
    const char *name, *phys_min, *dig_min, *field;
  } cases[] = {
      {"unreadable minimum", "low", "-2048", "'physMin'"},
      {"NaN minimum", "-500", "nan", "'digMin'"},
      {"empty digital range", "-500", "2047", "'digMin'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EdfBuilder b;
    b.AddSignal({.phys_min = c.phys_min, .dig_min = c.dig_min});
    testing::TempDir root;
    opts.root = root.path().string();
    fe = testing::FakeFrontEnd();
    EXPECT_FALSE(Run({b.Write(dir / "x.edf")}).has_value());
    EXPECT_EQ(why, FailureKind::kUnreadable);
    ASSERT_EQ(fe.failures.size(), 1u);
    EXPECT_NE(fe.failures[0].find(c.field), std::string::npos) << fe.failures[0];
    EXPECT_TRUE(fe.written.empty());
  }
}

// A signal alone of an asymmetric range keeps its physical values: its offset, in counts of
// its gain, is added to every count (clamped to 16 bits, with a warning) when it fits in 16
// bits; else the counts are stored as they are, and the offset is told to be lost.
TEST_F(AmplitudeTest, OffsetFoldsIntoALoneSignal) {
  const struct {
    const char *name, *phys_min, *phys_max, *dig_min, *dig_max, *unit;
    bool folded;
    std::vector<std::string> warned;  // a piece of each warning
  } cases[] = {
      {"offset 50 uV", "0", "100", "-2048", "2047", "uV", true, {}},
      {"P4-Ref in mV",
       "-3",
       "3.4",
       "-32768",
       "32767",
       "mV",
       true,
       {"unit is mV", "channel \"Fpz-Cz\": 1 sample lies outside the 16-bit range"}},
      {"clamped at the top",
       "-3000",
       "3400",
       "-32768",
       "32767",
       "uV",
       true,
       {"1 sample lies outside the 16-bit range once the offset of its asymmetric range (2048 "
        "counts) is added, and was clamped to it."}},
      {"offset beyond 16 bits",
       "175921",
       "175946",
       "-32768",
       "32767",
       "uV",
       false,
       {"is not stored"}},
      {"symmetric", "-500", "500", "-2048", "2047", "uV", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double factor = std::string(c.unit) == "mV" ? 1000 : 1;
    const double pmin = std::stod(c.phys_min) * factor, pmax = std::stod(c.phys_max) * factor;
    const double dmin = std::stod(c.dig_min), dmax = std::stod(c.dig_max);
    std::vector<std::int16_t> counts(256, 0);
    counts[1] = 1;
    counts[2] = -1;
    counts[3] = 100;
    counts[4] = static_cast<std::int16_t>(dmin);
    counts[5] = static_cast<std::int16_t>(dmax);
    EdfBuilder b;
    b.AddSignal({.unit = c.unit,
                 .phys_min = c.phys_min,
                 .phys_max = c.phys_max,
                 .dig_min = c.dig_min,
                 .dig_max = c.dig_max,
                 .samples = counts});
    testing::TempDir root;
    opts.root = root.path().string();
    fe = testing::FakeFrontEnd();
    ASSERT_TRUE(Run({b.Write(dir / "x.edf")}).has_value());
    const auto p = ParseRaw(written);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->channels[0].size(), counts.size());
    const double gain = (pmax - pmin) / (dmax - dmin);
    const double scale = p->scales[0];
    EXPECT_NEAR(scale, gain, gain * 1e-3);
    for (std::size_t i = 0; i < counts.size(); ++i) {
      const double physical = (counts[i] - dmin) * gain + pmin;
      if (!c.folded) {
        EXPECT_EQ(p->channels[0][i], counts[i]);
      } else if (p->channels[0][i] == 32767) {
        EXPECT_LT(32767 * scale, physical) << i;  // clamped
      } else {
        EXPECT_NEAR(p->channels[0][i] * scale, physical, scale * 1.001) << i;  // one count
      }
    }
    ASSERT_EQ(fe.warnings.size(), c.warned.size());
    for (std::size_t i = 0; i < c.warned.size(); ++i)
      EXPECT_NE(fe.warnings[i].find(c.warned[i]), std::string::npos) << fe.warnings[i];
  }
}

// A difference takes the physical values of its two signals, so their offsets are never folded
// into it: the asymmetric range is told of as before, and the counts are those of the
// difference.
TEST_F(AmplitudeTest, DifferenceKeepsItsCountsAndTheAsymmetricWarning) {
  EdfBuilder b;
  b.AddSignal({.label = "C3",
               .phys_min = "0",
               .phys_max = "100",
               .dig_min = "-2048",
               .dig_max = "2047",
               .samples = std::vector<std::int16_t>(256, 30)});
  b.AddSignal({.label = "A1",
               .phys_min = "0",
               .phys_max = "100",
               .dig_min = "-2048",
               .dig_max = "2047",
               .samples = std::vector<std::int16_t>(256, 10)});
  opts.channels = {"C3-A1"};
  ASSERT_TRUE(Run({b.Write(dir / "x.edf")}).has_value());
  const auto p = ParseRaw(written);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->channels[0], std::vector<std::int16_t>(256, 20));
  ASSERT_EQ(fe.warnings.size(), 2u);
  EXPECT_NE(fe.warnings[0].find("is not stored"), std::string::npos) << fe.warnings[0];
}

TEST_F(AmplitudeTest, WithinToleranceKeepsPhysMaxOverDigMaxExactly) {
  // A range asymmetric by less than a thousandth keeps the scale PhysMax / DigMax to the bit.
  EXPECT_EQ(ScaleOf("-5482.28", "5482.288", "-32767", "32767", "uV"), 5482.288 / 32767);
  EXPECT_TRUE(fe.warnings.empty());
}

TEST_F(AmplitudeTest, SharedSamples) {
  const std::filesystem::path folder = CORVANE_EDF_SAMPLES;
  const struct {
    const char* file;
    double scale;
    const char* warned;
  } cases[] = {
      // physical 175921..175946 over -32768..32767: physMax / digMax is 14,000 times the gain.
      {"mne_test_edf_stim_channel.edf", 25.0 / 65535, "offset"},
      {"mne_test_uneven_samp.edf", 10.0 / 2048 * 1e6, "unit is V"},
      {"00009578_s006_t001.edf", 5482.288 / 32767, ""},
      {"test_generator.edf", 1000.0 / 32767, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto path = folder / c.file;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no shared sample at " << path;
    testing::TempDir root;
    opts.root = root.path().string();
    fe.warnings.clear();
    ASSERT_TRUE(Run({path}).has_value()) << (fe.failures.empty() ? "" : fe.failures[0]);
    const auto p = ParseRaw(written);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->scales[0], c.scale, c.scale * 1e-12);
    bool found = *c.warned == '\0';
    for (const std::string& w : fe.warnings) found = found || w.find(c.warned) != w.npos;
    EXPECT_TRUE(found);
    if (*c.warned == '\0') {
      for (const std::string& w : fe.warnings) EXPECT_EQ(w.find("scale"), std::string::npos) << w;
    }
  }
}

}  // namespace
}  // namespace corvane::importer

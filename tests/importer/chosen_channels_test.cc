// Channels the user asks for (PassOptions::channels): which signals make them, their labels
// and scales, and the exact difference of two signals' counts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "importer/pass.h"
#include "pass_fixture.h"
#include "raw/layout.h"
#include "raw_probe.h"
#include "resample/resample.h"

namespace corvane::importer {
namespace {

using testing::EdfBuilder;
using testing::EdfSignalSpec;
using testing::ParseRaw;
using testing::Ramp;

// Puts channel requests into opts.channels, runs a pass over files with known counts and checks
// the channels that come out. The tests cover how a request finds its signals, in which order and
// under which label the channels are written, and how a difference of two signals is computed: on
// counts when the scales agree, through physical values when they differ, and after resampling
// when the rate is not 256. Requests that cannot be met must stop the pass early, while doubtful
// or clamped ones still write a recording but leave a warning in fe.
class ChosenChannelsTest : public testing::PassTest {
 protected:
  // Signal s of the file holds `samples[s]` (256 per record, 2 records) in the given ranges.
  std::filesystem::path File(const std::string& name, const std::vector<EdfSignalSpec>& signals) {
    EdfBuilder b;
    b.records = 2;
    for (const EdfSignalSpec& s : signals) b.AddSignal(s);
    return b.Write(dir / name);
  }

  // With the default range a count is worth 500/2047 units, and two signals built with it share a
  // scale, so their counts can be subtracted directly.
  static EdfSignalSpec Signal(std::string label, std::vector<std::int16_t> samples,
                              std::string phys_min = "-500", std::string phys_max = "500") {
    EdfSignalSpec s;
    s.label = std::move(label);
    s.samples = std::move(samples);
    s.phys_min = std::move(phys_min);
    s.phys_max = std::move(phys_max);
    return s;
  }

  static std::vector<std::int16_t> Constant(std::int16_t v) {
    return std::vector<std::int16_t>(512, v);
  }
};

TEST_F(ChosenChannelsTest, SitesInTheOrderAskedWithTheirNamesAsTyped) {
  const auto f =
      File("tuh.edf", {Signal("EEG C3-REF", Ramp(512, 1, 0)), Signal("EEG C4-REF", Ramp(512, 1, 1)),
                       Signal("EEG A1-REF", Ramp(512, 1, 2)), Signal("EEG A2-REF", Ramp(512, 1, 3)),
                       Signal("EEG CZ-REF", Ramp(512, 1, 4))});
  // Letter case does not matter when looking for a signal: c3-a1 finds EEG C3-REF and EEG A1-REF,
  // and Cz finds EEG CZ-REF. The label keeps the typed case.
  opts.channels = {"C4-A2", "c3-a1", "Cz"};
  ASSERT_TRUE(Run({f}).has_value()) << (fe.failures.empty() ? "" : fe.failures[0]);
  const auto p = ParseRaw(written);
  ASSERT_TRUE(p);
  // Three requested channels are padded to four, and the added one has an empty label.
  EXPECT_EQ(p->labels, (std::vector<std::string>{"C4-A2", "c3-a1", "Cz", ""}));
  const auto diff = [](const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
    std::vector<std::int16_t> d(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) d[i] = std::int16_t(a[i] - b[i]);
    return d;
  };
  EXPECT_EQ(p->channels[0], diff(Ramp(512, 1, 1), Ramp(512, 1, 3)));
  EXPECT_EQ(p->channels[1], diff(Ramp(512, 1, 0), Ramp(512, 1, 2)));
  EXPECT_EQ(p->channels[2], Ramp(512, 1, 4));
  EXPECT_EQ(p->channels[3], std::vector<std::int16_t>(512, 0));  // the padding channel
  EXPECT_DOUBLE_EQ(p->scales[0], 500.0 / 2047);
  EXPECT_DOUBLE_EQ(p->scales[3], raw::DUMMYSCALEFACTOR);
  EXPECT_TRUE(fe.warnings.empty());
}

TEST_F(ChosenChannelsTest, DifferenceOfCountsIsExactAndClampedWithAWarning) {
  // Same scale and offset: counts subtract exactly, and beyond 16 bits they clamp.
  std::vector<std::int16_t> a(512), b(512);
  for (int i = 0; i < 512; ++i) {
    // a rises while b falls, so the difference 228 * i - 65535 runs from -65535 to 50973 and
    // leaves the 16-bit range at both ends.
    a[i] = std::int16_t(i * 128 - 32768);  // -32768 .. 32640
    b[i] = std::int16_t(32767 - i * 100);
  }
  const auto f = File("x.edf", {Signal("EEG X", a), Signal("EEG Y", b)});
  opts.channels = {"X-Y"};
  ASSERT_TRUE(Run({f}).has_value());
  const auto p = ParseRaw(written);
  ASSERT_TRUE(p);
  std::size_t clamped = 0;
  for (int i = 0; i < 512; ++i) {
    // The subtraction is done in int, so the true difference is known before it is clamped.
    const int exact = a[i] - b[i];
    const int want = std::clamp(exact, -32768, 32767);
    // Counts the samples that clamping changes: i from 0 to 143 at the low end and from 432 to 511
    // at the high end, 224 in all. The warning must give this same number.
    clamped += exact != want;
    ASSERT_EQ(p->channels[0][i], want) << i;
  }
  ASSERT_GT(clamped, 0u);
  ASSERT_EQ(fe.warnings.size(), 1u);
  EXPECT_NE(fe.warnings[0].find("\"X-Y\": " + std::to_string(clamped) + " samples"),
            std::string::npos)
      << fe.warnings[0];
}

TEST_F(ChosenChannelsTest, DifferenceOfPhysicalValuesWhenScalesDiffer) {
  // X: 500/2047 per count; Y: 1000/2047 per count. Their counts cannot be subtracted.
  const auto f = File("x.edf", {Signal("EEG X", Constant(2047)),
                                Signal("EEG Y", Constant(-1000), "-1000", "1000")});
  opts.channels = {"X-Y"};
  ASSERT_TRUE(Run({f}).has_value());
  const auto p = ParseRaw(written);
  ASSERT_TRUE(p);
  // X is 500, Y is -1000/2047 * 1000 = -488.52...: 988.52 / (500/2047) = 4047 counts.
  const double phys = 500.0 - (-1000.0 * 1000.0 / 2047.0);
  // A count of Y is worth two of X, so the result is 2047 + 2 * 1000 = 4047. Subtracting bare
  // counts would give 3047.
  EXPECT_EQ(p->channels[0][100], std::lround(phys / (500.0 / 2047)));
  EXPECT_EQ(p->channels[0][100], 4047);
  // The difference is stored in the scale of the first signal.
  EXPECT_DOUBLE_EQ(p->scales[0], 500.0 / 2047);
}

TEST_F(ChosenChannelsTest, LabelFormsAndSecondFile) {
  const auto f1 = File("one.edf", {Signal("EEG FP1-REF", Ramp(512, 1, 0))});
  const auto f2 =
      File("two.edf", {Signal("EEG C3-REF", Ramp(512, 2, 0)), Signal("EEG Ref", Ramp(512, 2, 1))});
  // Three ways to ask: a name given to a full signal label, a bare site, and a name given to a
  // difference of two full labels. In the last, the hyphen inside EEG C3-REF belongs to the label
  // and the one with spaces around it separates the operands.
  opts.channels = {"C3=eeg c3-ref", "Fp1", "C3-R=EEG C3-REF - EEG REF"};
  ASSERT_TRUE(Run({f1, f2}).has_value());
  const auto p = ParseRaw(written);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->labels, (std::vector<std::string>{"C3", "Fp1", "C3-R", ""}));
  EXPECT_EQ(p->channels[0], Ramp(512, 2, 0));
  // The channel order follows the request and not the files: Fp1 comes second although its file
  // was given first.
  EXPECT_EQ(p->channels[1], Ramp(512, 1, 0));
  EXPECT_EQ(p->channels[2], std::vector<std::int16_t>(512, -100));  // Ramp(2,0) - Ramp(2,1)
}

TEST_F(ChosenChannelsTest, EarMatchedByMastoidIsWarned) {
  const auto f =
      File("m.edf", {Signal("EEG C3-REF", Ramp(512, 1, 0)), Signal("EEG M1-REF", Ramp(512, 1, 1))});
  // The file has no A1, so the mastoid M1 on the same side takes its place. The recording is still
  // written, and the warning names the signal really used.
  opts.channels = {"C3-A1"};
  ASSERT_TRUE(Run({f}).has_value());
  ASSERT_EQ(fe.warnings.size(), 1u);
  EXPECT_NE(fe.warnings[0].find("\"EEG M1-REF\""), std::string::npos) << fe.warnings[0];
}

TEST_F(ChosenChannelsTest, UnresolvedChannelStopsBeforeTheDetailsAndWritesNothing) {
  const auto f = File("x.edf", {Signal("EEG C3-REF", Ramp(512, 1, 0))});
  const struct {
    const char* spec;
    const char* named;  // how the failure names it
  } cases[] = {{"C4", "channel \"C4\""},
               {"C3-A1", "channel \"C3-A1\""},
               {"C3=EEG C4-REF", "\"EEG C4-REF\""},
               {"=C3", "channel \"=C3\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    // The first request can always be met, so the failure must come from the second, and one good
    // channel does not save the pass.
    opts.channels = {"C3", c.spec};
    EXPECT_FALSE(Run({f}).has_value());
    EXPECT_EQ(why, FailureKind::kChannel);
    EXPECT_TRUE(fe.shown.empty());  // the details form was never shown
    ASSERT_FALSE(fe.failures.empty());
    EXPECT_NE(fe.failures.back().find(c.named), std::string::npos) << fe.failures.back();
    // All cases share one root, so a folder made by an earlier case would still be found here.
    // Channels are resolved before the store is touched.
    EXPECT_FALSE(std::filesystem::exists(Smr()));
  }
}

TEST_F(ChosenChannelsTest, OperandsAtAnotherRateAreResampledFirst) {
  // 500 per second: each operand is brought to 256 before the counts are subtracted.
  EdfBuilder b;
  // Four records of 500 samples last four seconds and come out as 1024 samples per operand.
  b.records = 4;
  std::vector<std::int16_t> x(2000), y(2000);
  for (int i = 0; i < 2000; ++i) {
    x[i] = std::int16_t(std::lround(3000 * std::sin(i * 0.07)));
    y[i] = std::int16_t(std::lround(1000 * std::cos(i * 0.05)));
  }
  b.AddSignal({.label = "EEG X", .samples_per_record = 500, .samples = x});
  b.AddSignal({.label = "EEG Y", .samples_per_record = 500, .samples = y});
  const auto f = b.Write(dir / "500.edf");
  opts.channels = {"X-Y"};
  ASSERT_TRUE(Run({f}).has_value());
  const auto p = ParseRaw(written);
  ASSERT_TRUE(p);
  const auto rx = *Resample(x, 500, 256), ry = *Resample(y, 500, 256);
  ASSERT_EQ(p->channels[0].size(), rx.size());
  // Each resampled operand is rounded to whole counts, so subtracting first and resampling
  // afterwards could differ by a count. Exact equality fixes the order.
  for (std::size_t i = 0; i < rx.size(); ++i) ASSERT_EQ(p->channels[0][i], rx[i] - ry[i]) << i;
}

}  // namespace
}  // namespace corvane::importer

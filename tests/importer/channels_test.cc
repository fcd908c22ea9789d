// What each file gives the recording: one channel, its taken signal, with that signal's own
// label, at 256 samples per second.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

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

// Builds small EDF files, runs whole import passes over them and compares the recording read back
// with samples computed here. The first fixture varies the signals and labels of the files, the
// second their samples per record and record duration, and so their sampling rate. A test sets
// opts and calls Run, then reads what the pass left behind: written for the recording, why for the
// kind of failure, fe for the texts given to the front end. Tests that loop over several passes
// point opts.root at a new temporary folder before each one.
class PassChannelsTest : public testing::PassTest {
 protected:
  // A file with one signal per label; signal s of file `file` holds Ramp(.., file, s).
  std::filesystem::path MultiEdf(const std::string& name, const std::vector<std::string>& labels,
                                 int file) {
    EdfBuilder b;
    b.records = 2;
    for (std::size_t s = 0; s < labels.size(); ++s) {
      EdfSignalSpec spec;
      spec.label = labels[s];
      // Symmetric ranges, so that each signal's scale is physMax / digMax, distinct per signal.
      spec.phys_max = std::to_string(100 * (s + 1));
      spec.phys_min = "-" + spec.phys_max;
      // The ramp is keyed by file and signal number, so a sample taken from the wrong file or the
      // wrong signal cannot pass for the right one.
      spec.samples = Ramp(512, file, static_cast<int>(s));
      b.AddSignal(spec);
    }
    return b.Write(dir / name);
  }
};

TEST_F(PassChannelsTest, EachFileGivesItsTakenSignalWithItsOwnLabel) {
  // A padding channel appears in labels as an empty string but has no entry in signals. The first
  // case therefore lists two labels and one signal.
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> files;  // each file's signal labels
    std::vector<std::string> labels;              // the recording's labels
    std::vector<int> signals;                     // which signal each channel holds
  };
  const Case cases[] = {
      {"one multi-signal file: its other labels stay out",
       {{"EEG C3", "EEG C4", "EEG O1"}},
       {"C3", ""},
       {0}},
      {"two multi-signal files",
       {{"EEG C3", "EEG C4"}, {"EEG P3", "EEG P4"}},
       {"C3", "P3"},
       {0, 0}},
      {"annotations first: the first ordinary signal",
       {{"EDF Annotations", "EEG O1"}, {"EEG O2", "EDF Annotations"}},
       {"O1", "O2"},
       {1, 0}},
      {"further file with an empty label adds nothing",
       {{"EEG C3"}, {""}, {"Fz"}},
       {"C3", "Fz"},
       {0, 0}},
      {"first file's empty label is kept", {{""}, {"EEG C4"}}, {"", "C4"}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir root;
    opts.root = root.path().string();
    std::vector<std::filesystem::path> paths;
    std::vector<int> file_of;
    for (std::size_t f = 0; f < c.files.size(); ++f) {
      paths.push_back(MultiEdf("m" + std::to_string(f) + ".edf", c.files[f], int(f) + 1));
      // Collects the 1-based number of the file behind each expected channel. For the files {C3},
      // {""}, {Fz} it ends as {1, 3}: the second file gives no channel, so channel 1 must hold the
      // ramp of file 3. An empty label in the first file still counts.
      if (f == 0 || !c.files[f][0].empty()) file_of.push_back(int(f) + 1);
    }
    ASSERT_TRUE(Run(paths));
    const auto p = ParseRaw(written);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->labels, c.labels);
    for (std::size_t ch = 0; ch < c.signals.size(); ++ch) {
      EXPECT_EQ(p->channels[ch], Ramp(512, file_of[ch], c.signals[ch])) << ch;
      // Signal 0 spans 100 units over 2047 counts and signal 1 spans 200, so a wrong pick shows in
      // the scale as well as in the samples.
      EXPECT_DOUBLE_EQ(p->scales[ch], 100.0 * (c.signals[ch] + 1) / 2047.0) << ch;
    }
  }
}

// One file without an ordinary signal fails the whole pass, even beside a good one, and the single
// failure must name that file.
TEST_F(PassChannelsTest, FileWithOnlyAnnotationsIsNotConvertible) {
  const auto f = MultiEdf("annotations.edf", {"EDF Annotations"}, 1);
  EXPECT_FALSE(Run({Edf("a.edf"), f}));
  EXPECT_EQ(why, FailureKind::kUnreadable);
  ASSERT_EQ(fe.failures.size(), 1u);
  EXPECT_NE(fe.failures[0].find("annotations.edf"), std::string::npos) << fe.failures[0];
}

class PassRateTest : public testing::PassTest {
 protected:
  // The rate under test is per_record divided by duration. Samples left out of the list are filled
  // in by the builder, so an empty list still gives a file of full length.
  std::filesystem::path RateEdf(const std::string& name, std::int64_t per_record,
                                const std::string& duration, std::int64_t records,
                                std::vector<std::int16_t> samples) {
    EdfBuilder b;
    b.records = records;
    b.duration = duration;
    EdfSignalSpec s;
    s.samples_per_record = per_record;
    s.samples = std::move(samples);
    b.AddSignal(s);
    return b.Write(dir / name);
  }
};

TEST_F(PassRateTest, FileAtAnotherRateIsResampledTo256) {
  // 60 seconds of a 10 Hz rhythm at 500 per second.
  std::vector<std::int16_t> sine(500 * 60);
  for (std::size_t i = 0; i < sine.size(); ++i)
    sine[i] = std::int16_t(std::lround(1000 * std::sin(2 * std::numbers::pi * 10 * i / 500.0)));
  const auto f = RateEdf("500.edf", 500, "1", 60, sine);
  ASSERT_TRUE(Run({f}));
  EXPECT_TRUE(fe.warnings.empty());
  const auto p = ParseRaw(written);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->rate, 256);
  ASSERT_EQ(p->channels[0].size(), 256u * 60);
  EXPECT_EQ(p->channels[1].size(), 256u * 60);  // padding follows the resampled length
  // Comparing with a direct call of Resample shows that the pass adds no rounding or trimming of
  // its own.
  EXPECT_EQ(p->channels[0], *Resample(sine, 500, 256));
  // 10 Hz at 256 per second: 25.6 samples a cycle, so a rising zero crossing every 25 or 26.
  int rising = 0;
  for (std::size_t i = 1; i < p->channels[0].size(); ++i)
    rising += p->channels[0][i - 1] < 0 && p->channels[0][i] >= 0;
  // 10 cycles a second for 60 seconds make 600 crossings. The slack of 2 covers the two ends,
  // where a crossing may fall just outside the samples.
  EXPECT_NEAR(rising, 600, 2);
}

TEST_F(PassRateTest, LengthLimitCountsResampledSamples) {
  // 45 minutes at 512 per second: more samples than 90 minutes at 256, yet 45 minutes long.
  const std::int64_t records = 45 * 60;
  const auto f = RateEdf("512.edf", 512, "1", records, {});
  ASSERT_TRUE(Run({f}));
  const auto p = ParseRaw(written);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->channels[0].size(), 256u * 45 * 60);
  // And 91 minutes at 128 per second is too long once at 256.
  fe.printed.clear();
  // The file holds 5460 * 128 = 698,880 samples, well under the 1,382,400 that 90 minutes take at
  // 256. Resampling doubles them to 1,397,760, so the file is refused just when the limit is
  // applied to the resampled count.
  const auto g = RateEdf("128.edf", 128, "1", 91 * 60, {});
  EXPECT_FALSE(Run({g}));
  EXPECT_EQ(why, FailureKind::kSize);
  EXPECT_EQ(fe.printed, std::vector<std::string>{"size too big or too small"});
}

// The three shapes all come to 256 samples per second: 256/1, 128/0.5 and 512/2. The 16-bit
// extremes at the front would show any filtering, scaling or clamping on the way.
TEST_F(PassRateTest, FilesAt256AreTakenSampleForSample) {
  std::vector<std::int16_t> v{-32768, 32767, 0, -1, 1, 12345};
  v.resize(256, 3);
  for (const auto& [per_record, duration] :
       std::vector<std::pair<std::int64_t, std::string>>{{256, "1"}, {128, "0.5"}, {512, "2"}}) {
    SCOPED_TRACE(duration);
    testing::TempDir root;
    opts.root = root.path().string();
    // 512 / per_record gives 2, 4 or 1 records, so each shape is 512 samples and two seconds long.
    const auto f = RateEdf("x.edf", per_record, duration, 512 / per_record, v);
    ASSERT_TRUE(Run({f}));
    const auto p = ParseRaw(written);
    ASSERT_TRUE(p);
    std::vector<std::int16_t> want = v;
    want.resize(512);
    // Half of the 512 samples were supplied; the builder made up the rest by index, and the
    // expected values continue the same way.
    for (std::size_t i = 256; i < 512; ++i) want[i] = testing::MadeUpSample(0, std::int64_t(i));
    EXPECT_EQ(p->channels[0], want);
  }
  EXPECT_TRUE(fe.warnings.empty());
}

TEST_F(PassRateTest, UnknownRecordDurationTakesSamplesAsTheyAreWithAWarning) {
  const auto samples = Ramp(300, 4);
  for (const std::string duration : {"0", "", "soon"}) {
    SCOPED_TRACE(duration);
    testing::TempDir root;
    opts.root = root.path().string();
    // The front end outlives the loop, so earlier warnings must go before exactly one can be
    // expected.
    fe.warnings.clear();
    const auto f = RateEdf("d.edf", 300, duration, 1, samples);
    ASSERT_TRUE(Run({f}));
    const auto p = ParseRaw(written);
    ASSERT_TRUE(p);
    // Were the record taken to last one second, its 300 samples would be resampled to 256; getting
    // all 300 back shows that no rate was assumed.
    EXPECT_EQ(p->channels[0], samples);
    ASSERT_EQ(fe.warnings.size(), 1u);
    EXPECT_NE(fe.warnings[0].find("d.edf"), std::string::npos) << fe.warnings[0];
  }
}

}  // namespace
}  // namespace corvane::importer

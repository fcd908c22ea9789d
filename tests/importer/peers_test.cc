// The whole pass against independent peers: EDF+ files written by EDFlib, and the shared real
// EDF files.
#include <edflib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "edf/compat.h"
#include "edf/edf_reader.h"
#include "importer/pass.h"
#include "pass_fixture.h"
#include "raw_probe.h"
#include "resample/resample.h"
#include "util/calendar.h"
#include "util/text.h"

namespace corvane::importer {
namespace {

namespace fs = std::filesystem;
using testing::ParseRaw;

// Writes one EDF+ file with EDFlib: `labels.size()` signals at `rate` per second for
// `seconds` seconds; signal s holds `make(s, i)`. Returns each signal's samples.
template <typename Make>
std::vector<std::vector<std::int16_t>> WriteEdfPlus(const fs::path& path,
                                                    const std::vector<std::string>& labels,
                                                    int rate, int seconds, Make make) {
  // EDFlib returns a handle, or a negative number when it cannot open the file.
  const int h = edfopen_file_writeonly(path.string().c_str(), EDFLIB_FILETYPE_EDFPLUS,
                                       static_cast<int>(labels.size()));
  // The function returns a value, so a gtest ASSERT cannot be used here; the check below does the
  // early return instead.
  EXPECT_GE(h, 0) << path;
  if (h < 0) return {};
  for (int s = 0; s < static_cast<int>(labels.size()); ++s) {
    EXPECT_EQ(edf_set_samplefrequency(h, s, rate), 0);
    // The physical range is a tenth of the digital one at both ends, so one step is 0.1 uV with no
    // offset.
    EXPECT_EQ(edf_set_physical_maximum(h, s, 3276.7), 0);
    EXPECT_EQ(edf_set_physical_minimum(h, s, -3276.8), 0);
    EXPECT_EQ(edf_set_digital_maximum(h, s, 32767), 0);
    EXPECT_EQ(edf_set_digital_minimum(h, s, -32768), 0);
    EXPECT_EQ(edf_set_label(h, s, labels[static_cast<std::size_t>(s)].c_str()), 0);
    EXPECT_EQ(edf_set_physical_dimension(h, s, "uV"), 0);
  }
  EXPECT_EQ(edf_set_startdatetime(h, 2015, 9, 16, 20, 35, 0), 0);
  std::vector<std::vector<std::int16_t>> all(labels.size());
  for (int r = 0; r < seconds; ++r) {
    // EDFlib takes one second of one signal per call and expects the signals in turn, so the loop
    // over signals has to be the inner one.
    for (std::size_t s = 0; s < labels.size(); ++s) {
      std::vector<short> buf(static_cast<std::size_t>(rate));
      // The index runs on across records: at 256 per second, sample 5 of second 2 is number 517. A
      // waveform therefore has no jumps at record borders.
      for (int i = 0; i < rate; ++i) buf[static_cast<std::size_t>(i)] = make(s, r * rate + i);
      EXPECT_EQ(edfwrite_digital_short_samples(h, buf.data()), 0);
      all[s].insert(all[s].end(), buf.begin(), buf.end());
    }
  }
  // Closing completes the file, so it must happen before the pass reads it.
  EXPECT_EQ(edfclose_file(h), 0);
  return all;
}

class PassPeersTest : public testing::PassTest {};

TEST_F(PassPeersTest, EdflibFilesAt256ConvertToExactlyTheirDigitalSamples) {
  const auto noise = [](std::size_t s, int i) {
    // Keeps the upper half of a 32-bit hash of the index. The values spread over the whole 16-bit
    // range and repeat exactly from run to run, so any smoothing, clipping or shift would show.
    const std::uint32_t x = (static_cast<std::uint32_t>(i) * 2654435761u) ^ (s * 40503u);
    return static_cast<short>(x >> 16);
  };
  const auto a = WriteEdfPlus(dir / "a.edf", {"EEG C3-A2", "EEG C4-A1"}, 256, 30, noise);
  // The fixed 7 sets this file's samples apart from the first file's: 7 × 40503 = 283,521 reaches
  // past the lower 16 bits and so changes the half that is kept.
  const auto b = WriteEdfPlus(dir / "b.edf", {"EEG O1-A2"}, 256, 30,
                              [&](std::size_t, int i) { return noise(7, i); });
  ASSERT_TRUE(Run({dir / "a.edf", dir / "b.edf"}));
  const auto p = ParseRaw(written);
  ASSERT_TRUE(p);
  // Three signals in two files give two channels, because each file contributes its first signal
  // only; C4-A1 is left out.
  ASSERT_EQ(p->channels.size(), 2u);
  EXPECT_EQ(p->channels[0], a[0]);
  EXPECT_EQ(p->channels[1], b[0]);
  EXPECT_EQ(p->labels, (std::vector<std::string>{"C3-A2", "O1-A2"}));
  EXPECT_NEAR(p->scales[0], 3276.7 / 32767, 1e-6);  // as EDFlib writes the maximum
  EXPECT_EQ(p->datecode, *DayNumber(2015, 9, 16));
  EXPECT_EQ(p->timecode, 74100u);
}

TEST_F(PassPeersTest, EdflibFileAt500IsWrittenAt256) {
  const auto sine = [](std::size_t, int i) {
    return static_cast<short>(std::lround(2000 * std::sin(2 * std::numbers::pi * 10 * i / 500.0)));
  };
  const auto in = WriteEdfPlus(dir / "a.edf", {"EEG Fz"}, 500, 40, sine);
  ASSERT_TRUE(Run({dir / "a.edf"}));
  const auto p = ParseRaw(written);
  ASSERT_TRUE(p);
  // 20,000 samples in 40 seconds become 10,240.
  ASSERT_EQ(p->channels[0].size(), 256u * 40);
  // Skips a second at both ends, where the filter reaches past the data and the sine is not
  // reproduced.
  for (std::size_t i = 256; i + 256 < p->channels[0].size(); ++i) {
    const double ideal = 2000 * std::sin(2 * std::numbers::pi * 10 * double(i) / 256.0);
    // The allowance is 25 on an amplitude of 2,000, about 1 percent, which covers rounding and
    // ripple, while a shift of one sample would be up to 490 off.
    ASSERT_NEAR(p->channels[0][i], ideal, 25) << i;
  }
}

TEST_F(PassPeersTest, SharedRealFilesConvertOrFailClearly) {
  const fs::path folder = CORVANE_EDF_SAMPLES;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) GTEST_SKIP() << "no shared EDF samples at " << folder;
  int converted = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const fs::path& file = entry.path();
    const std::string ext = file.extension().string();
    // BDF files are let in on purpose: they exercise the branch where the reader finds no EDF.
    if (ext != ".edf" && ext != ".EDF" && ext != ".bdf") continue;
    SCOPED_TRACE(file.filename().string());
    testing::TempDir root;
    opts.root = root.path().string();
    fe = testing::FakeFrontEnd();
    // Reading the file directly gives the expected outcome: an error, an empty result for a file
    // that is not EDF, or the data.
    const auto read = edf::GetDataFromEDF(file);
    const PassResult got = Run({file});
    if (!read) {
      EXPECT_FALSE(got);
      ASSERT_EQ(fe.failures.size(), 1u);
      EXPECT_NE(fe.failures[0].find(file.filename().string()), std::string::npos);
      continue;
    }
    if (!*read) {
      EXPECT_EQ(why, FailureKind::kNoEdf);
      continue;
    }
    const edf::EdfData& d = **read;
    std::size_t n = d.samples[0].size();
    bool resampled = false;
    // Without a positive record duration there is no rate to derive, and the sample count is
    // expected unchanged.
    if (d.record_duration && *d.record_duration > 0) {
      const double rate = double(d.samples_per_record) / *d.record_duration;
      resampled = NeedsResampling(rate, 256);
      if (resampled) n = ResampledCount(n, rate, 256);
    }
    // Checked on the count after resampling, as the limit applies to what would be written.
    if (n < 1 || n > kMaxSamples) {
      EXPECT_EQ(why, FailureKind::kSize);
      continue;
    }
    ASSERT_TRUE(got) << (fe.failures.empty() ? "" : fe.failures[0]);
    ++converted;
    const auto p = ParseRaw(written);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->channels[0].size(), n);
    // For resampled files only the length is compared here.
    if (!resampled) {
      EXPECT_EQ(p->channels[0], d.samples[0]);
    }
    // The recording holds its labels in Latin-1, so they are converted before the comparison with
    // the reader's UTF-8.
    EXPECT_EQ(Latin1ToUtf8(p->labels[0]), d.labels[d.signal_index]);
  }
  // Guards against a folder in which each file was skipped or refused, which would otherwise pass.
  EXPECT_GT(converted, 0);
}

}  // namespace
}  // namespace corvane::importer

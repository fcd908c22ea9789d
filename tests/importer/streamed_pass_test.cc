// A pass reads, resamples, differences and writes its channels a block at a time: the recording
// holds what the whole signals give, each resampled at once, differenced and clamped, at every
// rate the importer converts, for a further file shorter than the first, and for a split; the
// clamped totals are those of the whole channels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "edf/edf_reader.h"
#include "importer/pass.h"
#include "pass_fixture.h"
#include "raw_probe.h"
#include "resample/resample.h"

namespace corvane::importer {
namespace {

using testing::EdfBuilder;
using testing::ParseRaw;

constexpr std::int64_t kRecordSeconds = 10;
constexpr std::int64_t kLarge = 1 << 18;  // bytes of a large record

// Noise with a rhythm, distinct per `seed`, reaching `peak`: with a peak near full scale, a
// difference of two opposite signals leaves the 16-bit range.
std::vector<std::int16_t> Noise(std::size_t count, std::uint32_t seed, int peak) {
  std::vector<std::int16_t> v(count);
  std::uint32_t state = seed;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(state >> 8) / (1 << 24) - 0.5) * 0.4;
    const double wave = (i / 41) % 2 ? 0.6 : -0.6;
    const double sign = seed % 2 ? -1 : 1;
    v[i] = static_cast<std::int16_t>(std::lround(sign * (wave + noise) * peak));
  }
  return v;
}

// One signal of a generated file: its label, the physical maximum that sets its gain, and its
// samples.
struct Generated {
  std::string label;
  std::string phys_max;
  std::vector<std::int16_t> samples;
};

// An EDF file of `seconds` at `rate` with `signals` over the full 16-bit range, and made-up
// signals besides so that a record takes about `record_bytes` (the import reads 4 MiB of
// records at a time).
std::filesystem::path Write(const std::filesystem::path& path, int rate, std::int64_t seconds,
                            std::vector<Generated>& signals, std::int64_t record_bytes,
                            std::uint32_t seed) {
  EdfBuilder b;
  b.records = seconds / kRecordSeconds;
  b.duration = std::to_string(kRecordSeconds);
  const std::int64_t spr = rate * kRecordSeconds;
  const auto count = static_cast<std::size_t>(spr * b.records);
  for (std::size_t i = 0; i < signals.size(); ++i) {
    signals[i].samples = Noise(count, seed + static_cast<std::uint32_t>(i), 32000);
    b.AddSignal({.label = signals[i].label,
                 .phys_min = "-" + signals[i].phys_max,
                 .phys_max = signals[i].phys_max,
                 .dig_min = "-32767",
                 .dig_max = "32767",
                 .samples_per_record = spr,
                 .samples = signals[i].samples});
  }
  const auto fillers = std::max<std::int64_t>(
      0, record_bytes / (2 * spr) - static_cast<std::int64_t>(signals.size()));
  for (std::int64_t i = 0; i < fillers; ++i)
    b.AddSignal({.label = "EMG " + std::to_string(i), .samples_per_record = spr});
  return b.Write(path);
}

// Signal `index` of `file` at 256 per second, resampled at once.
std::vector<std::int16_t> Clocked(const std::vector<std::int16_t>& samples, int rate) {
  if (rate == kRawRate) return samples;
  auto out = Resample(samples, rate, kRawRate);
  EXPECT_TRUE(out);
  return out ? *out : std::vector<std::int16_t>{};
}

// The gain the importer takes for signal `index` of `file`.
edf::EdfGain GainOf(const std::filesystem::path& file, std::size_t index) {
  auto header = edf::ReadEDFHeader(file);
  EXPECT_TRUE(header && *header);
  auto gain = edf::ReadEDFGain(file, **header, index);
  EXPECT_TRUE(gain);
  return gain ? *gain : edf::EdfGain{};
}

// a minus b in counts of a's scale, whole, clamped; *clamped counts those clamped.
std::vector<std::int16_t> WholeDifference(const std::vector<std::int16_t>& a,
                                          const edf::EdfGain& ga,
                                          const std::vector<std::int16_t>& b,
                                          const edf::EdfGain& gb, std::size_t* clamped) {
  std::vector<std::int16_t> out(std::min(a.size(), b.size()));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double v =
        ga.scale == gb.scale && ga.offset == gb.offset
            ? double(a[i]) - b[i]
            : std::round(((a[i] * ga.scale + ga.offset) - (b[i] * gb.scale + gb.offset)) /
                         ga.scale);
    if (v > 32767 || v < -32768) ++*clamped;
    out[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  return out;
}

std::string ClampedWarning(const std::string& label, std::size_t count) {
  return "channel \"" + label + "\": " + std::to_string(count) +
         " samples of the difference lie outside the 16-bit range and were clamped to it.";
}

class StreamedPassTest : public testing::PassTest {
 protected:
  // The channels of the recordings a pass over `files` writes, each piece's joined.
  std::vector<std::vector<std::int16_t>> Import(const std::vector<std::filesystem::path>& files) {
    return JoinedChannels(files);
  }
};

TEST_F(StreamedPassTest, RecordingHoldsTheWholeSignalsDifferencedAndClamped) {
  const struct {
    int rate, other;  // of the first file and the further one
    std::int64_t seconds, other_seconds;
    std::int64_t record_bytes;  // a quarter megabyte: several read blocks
  } cases[] = {
      {200, 500, 400, 300, kLarge},  {250, 256, 400, 300, kLarge}, {256, 250, 400, 300, kLarge},
      {500, 1000, 400, 300, kLarge}, {512, 200, 400, 300, kLarge}, {1000, 512, 400, 300, kLarge},
      {250, 500, 700, 690, 0},  // several write blocks, a further file ending near the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " and " << c.other << " per second, "
                                      << c.seconds << " and " << c.other_seconds << " s");
    const std::string tag = std::to_string(c.rate) + "-" + std::to_string(c.seconds);
    // A1 has another gain (its difference is taken in microvolts), A2 the same as C4 (in
    // counts); each is of the opposite sign, so that both differences clamp.
    std::vector<Generated> first{
        {"EEG C3", "500", {}}, {"EEG A1", "400", {}}, {"EEG P3", "500", {}}};
    std::vector<Generated> second{{"EEG C4", "500", {}}, {"EEG A2", "500", {}}};
    const auto a = Write(dir / ("a" + tag + ".edf"), c.rate, c.seconds, first, c.record_bytes, 4);
    const auto b =
        Write(dir / ("b" + tag + ".edf"), c.other, c.other_seconds, second, c.record_bytes, 8);
    opts.channels = {"C3-A1", "P3", "C4-A2"};
    fe.warnings.clear();
    const auto got = Import({a, b});

    std::size_t clamped_a = 0, clamped_b = 0;
    const auto c3a1 = WholeDifference(Clocked(first[0].samples, c.rate), GainOf(a, 0),
                                      Clocked(first[1].samples, c.rate), GainOf(a, 1), &clamped_a);
    const auto p3 = Clocked(first[2].samples, c.rate);
    const auto c4a2 =
        WholeDifference(Clocked(second[0].samples, c.other), GainOf(b, 0),
                        Clocked(second[1].samples, c.other), GainOf(b, 1), &clamped_b);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], c3a1);
    EXPECT_EQ(got[1], p3);
    EXPECT_EQ(got[2], c4a2);  // shorter: as far as the further file reaches
    EXPECT_EQ(got[3], std::vector<std::int16_t>(c3a1.size()));
    ASSERT_GT(clamped_a, 0u);
    ASSERT_GT(clamped_b, 0u);
    EXPECT_NE(std::find(fe.warnings.begin(), fe.warnings.end(), ClampedWarning("C3-A1", clamped_a)),
              fe.warnings.end());
    EXPECT_NE(std::find(fe.warnings.begin(), fe.warnings.end(), ClampedWarning("C4-A2", clamped_b)),
              fe.warnings.end());
  }
}

TEST_F(StreamedPassTest, SplitPiecesJoinToTheWholeSignalsAndClampTotalsCoverThemAll) {
  std::vector<Generated> signals{{"EEG C3", "500", {}}, {"EEG A1", "500", {}}};
  const auto file = Write(dir / "long.edf", 250, 100 * 60, signals, 0, 4);
  opts.channels = {"C3-A1", "C3"};
  opts.split = true;
  const auto got = Import({file});
  ASSERT_EQ(fe.written.size(), 2u);
  std::size_t clamped = 0;
  const auto c3 = Clocked(signals[0].samples, 250);
  const auto c3a1 = WholeDifference(c3, GainOf(file, 0), Clocked(signals[1].samples, 250),
                                    GainOf(file, 1), &clamped);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], c3a1);
  EXPECT_EQ(got[1], c3);
  // Told once, after the pieces are written, of every sample of them.
  EXPECT_EQ(std::count(fe.warnings.begin(), fe.warnings.end(), ClampedWarning("C3-A1", clamped)),
            1);
}

// A front end that runs `on_write` when the first recording starts being written.
class CuttingFrontEnd : public testing::FakeFrontEnd {
 public:
  void ShowBusy(std::string_view message) override {
    FakeFrontEnd::ShowBusy(message);
    if (on_write) std::exchange(on_write, nullptr)();
  }
  std::function<void()> on_write;
};

// A file cut short after its header was read: the read fails where the data stop. A recording
// of one piece is not written; a split keeps and names the pieces written before the one that
// fails, and tells how to import the rest.
TEST_F(StreamedPassTest, AReadThatFailsMidwayLeavesNoHalfWrittenRecording) {
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split ? "split" : "one recording");
    std::vector<Generated> signals{{"EEG C3", "500", {}}};
    // Records of 10 s and 65 kB, read some 60 at a time.
    const auto file = Write(dir / "cut.edf", 256, 100 * 60, signals, 1 << 16, 4);
    const std::uintmax_t size = std::filesystem::file_size(file);
    opts.split = split;
    // The one recording: the last 90 minutes, whose end is cut.
    opts.start_s = split ? std::nullopt : std::optional<std::int64_t>(10 * 60);
    opts.duration_s = split ? std::nullopt : std::optional<std::int64_t>(90 * 60);
    CuttingFrontEnd cutting;
    cutting.on_write = [&file, size] {
      std::filesystem::resize_file(file, size - (size / 600) * 30);  // at about 95 minutes
    };
    cutting.picks.push_back({file});
    const PassResult got = RunPass(cutting, opts);
    cutting.Told(got);
    ASSERT_FALSE(got);
    ASSERT_EQ(cutting.failures.size(), 1u);
    const std::string& told = cutting.failures[0];
    EXPECT_NE(told.find(file.string() + ": the file ends at byte"), std::string::npos) << told;
    std::error_code ec;
    std::vector<std::filesystem::path> stored;
    for (const auto& e : std::filesystem::directory_iterator(Smr(), ec)) stored.push_back(e.path());
    EXPECT_EQ(stored, cutting.written);  // nothing half-written, no temporary file left
    if (split) {
      ASSERT_EQ(cutting.written.size(), 1u);
      EXPECT_NE(told.find("Recording 2 of 2 (from 1:30:00 into the EDF recording) was not "
                          "written; the recording before it was written: \"" +
                          cutting.written[0].string() + "\"."),
                std::string::npos)
          << told;
      EXPECT_NE(told.find("--start 1:30:00 --split"), std::string::npos) << told;
    } else {
      EXPECT_TRUE(cutting.written.empty());
    }
  }
}

// A destination another program takes while the recording is written is asked about once the
// samples are written: replaced with the recording when allowed (no sample read again), kept
// (kExists) when not.
TEST_F(StreamedPassTest, ADestinationTakenWhileWritingIsAskedAbout) {
  std::vector<Generated> signals{{"EEG C3", "500", {}}};
  const auto file = Write(dir / "c3.edf", 256, 600, signals, 0, 4);
  for (const bool allow : {true, false}) {
    SCOPED_TRACE(allow ? "replaced" : "kept");
    const auto dest = dir / (allow ? "replaced.raw" : "kept.raw");
    opts.out = dest;
    CuttingFrontEnd cutting;
    cutting.allow_overwrite = allow;
    cutting.on_write = [&dest] { testing::WriteFile(dest, std::string_view("taken")); };
    cutting.picks.push_back({file});
    const PassResult got = RunPass(cutting, opts);
    EXPECT_EQ(cutting.overwrite_asked, std::vector<std::filesystem::path>{dest});
    EXPECT_EQ(cutting.busy_open, 0);
    if (allow) {
      ASSERT_TRUE(got) << got.error().message;
      const auto p = ParseRaw(dest);
      ASSERT_TRUE(p);
      ASSERT_EQ(p->channels.size(), 2u);
      EXPECT_EQ(p->channels[0], signals[0].samples);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().kind, FailureKind::kExists);
      EXPECT_EQ(testing::ReadFile(dest), "taken");
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, allow ? 2u : 3u);  // c3.edf and the destinations: no temporary file
  }
}

}  // namespace
}  // namespace corvane::importer

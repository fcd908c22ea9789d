// A window reads only the records it needs, in blocks: its recording holds, to the bit, the
// samples of the same window of the whole import, at every rate the importer resamples from,
// for derivations, a further file and a split; and the whole import is what resampling each
// whole signal at once gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "importer/pass.h"
#include "pass_fixture.h"
#include "raw_probe.h"
#include "resample/resample.h"

namespace corvane::importer {
namespace {

using testing::EdfBuilder;
using testing::EdfSignalSpec;
using testing::ParseRaw;

constexpr std::int64_t kSeconds = 300;       // the first file's length
constexpr std::int64_t kRecordSeconds = 10;  // of each data record

// Noise with a rhythm and stretches near full scale, distinct per `seed`: a sum over the wrong
// input samples shows.
std::vector<std::int16_t> Noise(std::size_t count, std::uint32_t seed) {
  std::vector<std::int16_t> v(count);
  std::uint32_t state = seed;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    const int noise = static_cast<int>(state >> 20) - 2048;
    const int wave = (i / 37) % 2 ? 1200 : -1200;
    v[i] = static_cast<std::int16_t>((i / 3000) % 5 == 2 ? (noise % 2 ? 2047 : -2048)
                                                         : (wave + noise / 4) / 2);
  }
  return v;
}

// An EDF file of `seconds` at `rate` with the signals `labels` (their samples given) and
// enough made-up signals besides that a record is about half a megabyte, so that the import reads
// it in several blocks.
struct Recorded {
  std::filesystem::path file;
  std::vector<std::vector<std::int16_t>> samples;  // of each of `labels`
};

Recorded Write(const std::filesystem::path& path, int rate, std::int64_t seconds,
               const std::vector<std::string>& labels, std::uint32_t seed) {
  EdfBuilder b;
  b.records = seconds / kRecordSeconds;
  b.duration = std::to_string(kRecordSeconds);
  const std::int64_t spr = rate * kRecordSeconds;
  const auto count = static_cast<std::size_t>(spr * b.records);
  Recorded r{.file = path, .samples = {}};
  for (std::size_t i = 0; i < labels.size(); ++i) {
    r.samples.push_back(Noise(count, seed + static_cast<std::uint32_t>(i)));
    // The second signal has another gain, so that its difference is taken in microvolts.
    b.AddSignal({.label = labels[i],
                 .phys_max = i == 1 ? "400" : "500",
                 .samples_per_record = spr,
                 .samples = r.samples.back()});
  }
  const std::int64_t fillers = std::max<std::int64_t>(0, (1 << 18) / spr - 3);
  for (std::int64_t i = 0; i < fillers; ++i)
    b.AddSignal({.label = "EMG " + std::to_string(i), .samples_per_record = spr});
  b.Write(path);
  return r;
}

class StreamedWindowTest : public testing::PassTest {
 protected:
  // The channels of the recording one pass over `files` writes with the window `start_s`,
  // `duration_s` and `split`: of its pieces joined.
  std::vector<std::vector<std::int16_t>> Import(const std::vector<std::filesystem::path>& files,
                                                std::optional<std::int64_t> start_s,
                                                std::optional<std::int64_t> duration_s,
                                                bool split = false) {
    opts.start_s = start_s;
    opts.duration_s = duration_s;
    opts.split = split;
    return JoinedChannels(files);
  }
};

// Samples [from, from + count) of `v`, as far as it holds them.
std::vector<std::int16_t> Slice(const std::vector<std::int16_t>& v, std::size_t from,
                                std::size_t count) {
  from = std::min(from, v.size());
  count = std::min(count, v.size() - from);
  return {v.begin() + static_cast<std::ptrdiff_t>(from),
          v.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

TEST_F(StreamedWindowTest, WindowsHoldTheSamplesOfTheWholeImport) {
  const struct {
    std::optional<std::int64_t> start_s, duration_s;
    bool split;
  } windows[] = {
      {0, 30, false},     // at the start
      {1, 1, false},      // one second, a kernel from the start
      {75, 10, false},    // across the first block boundary
      {155, 10, false},   // across the second
      {100, 60, false},   // in the middle, across a boundary
      {270, 30, false},   // at the end
      {290, 100, false},  // past the end: cut there
      {299, {}, false},   // the last second
      {{}, {}, true},     // a split of the whole
      {123, {}, true},    // a split of a window
  };
  for (const int rate : {200, 250, 256, 500, 512, 1000}) {
    SCOPED_TRACE(::testing::Message() << rate << " per second");
    const int other = rate == 500 ? 250 : 500;
    const Recorded first = Write(dir / ("a" + std::to_string(rate) + ".edf"), rate, kSeconds,
                                 {"EEG C3", "EEG A1", "EEG P3"}, 17);
    // A further file, longer than the recording, at another rate.
    const Recorded second = Write(dir / ("b" + std::to_string(rate) + ".edf"), other,
                                  kSeconds + 100, {"EEG C4", "EEG A2"}, 91);
    const std::vector<std::filesystem::path> files{first.file, second.file};
    opts.channels = {"C3-A1", "P3", "C4-A2"};

    const auto whole = Import(files, std::nullopt, std::nullopt);
    ASSERT_EQ(whole.size(), 4u);
    // The whole import is each whole signal resampled at once.
    const auto p3 = rate == kRawRate ? first.samples[2] : *Resample(first.samples[2], rate, 256);
    ASSERT_EQ(whole[1], p3);
    EXPECT_EQ(whole[0].size(), p3.size());

    for (const auto& w : windows) {
      SCOPED_TRACE(::testing::Message() << "start " << w.start_s.value_or(-1) << ", duration "
                                        << w.duration_s.value_or(-1) << (w.split ? ", split" : ""));
      const auto got = Import(files, w.start_s, w.duration_s, w.split);
      ASSERT_EQ(got.size(), whole.size());
      const auto from = static_cast<std::size_t>(w.start_s.value_or(0) * kRawRate);
      const auto count = static_cast<std::size_t>(w.duration_s.value_or(kSeconds) * kRawRate);
      for (std::size_t c = 0; c + 1 < got.size(); ++c)
        ASSERT_EQ(got[c], Slice(whole[c], from, count)) << "channel " << c;
    }
  }
}

}  // namespace
}  // namespace corvane::importer

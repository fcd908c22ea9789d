// ExportEdfPlus reads the recording and writes the records a block at a time: the file it
// writes is, byte for byte, the whole recording planned and encoded in memory, across the
// blocks' edges, with clamped counts, a partial last second and silent channels.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "edf/edf_writer.h"
#include "exporter/edf_export.h"
#include "exporter/export.h"
#include "raw/recording.h"
#include "raw/writer.h"
#include "support/temp_dir.h"
#include "util/calendar.h"

namespace corvane::exporter {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Noise with runs of -32768, which the export writes as -32767.
std::vector<std::int16_t> Counts(std::size_t count, std::uint32_t seed) {
  std::vector<std::int16_t> v(count);
  for (std::size_t i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    v[i] = (i / 1000) % 7 == 3 ? std::int16_t{-32768} : static_cast<std::int16_t>(seed >> 16);
  }
  return v;
}

TEST(ExportBlocksTest, WrittenFileIsTheWholeRecordingEncoded) {
  struct Case {
    const char* name;
    std::uint16_t rate;
    std::size_t length;
    std::vector<std::string> sites;
    // The channel without a site whose only count that is not 0 is at `loud_at` (none past
    // the length): silent, or kept for that one count.
    std::size_t loud_at = SIZE_MAX;
  };
  const Case cases[] = {
      {"two channels, many blocks, partial last second", 256, 256 * 300 + 17, {"Cz", "Pz"}},
      {"three channels and a silent one", 256, 256 * 260 + 255, {"C3", "C4", "P3", ""}},
      {"a channel without a site, loud only past the first block",
       256,
       70001,
       {"C3", "C4", "P3", ""},
       70000},
      {"one sample a second", 1, 70000, {"O1", "O2"}},
      {"fast clock, whole seconds", 1000, 1000 * 140, {"Fz", ""}, 0},
      {"one sample", 256, 1, {"Cz", "Pz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::vector<std::int16_t>> counts;
    std::vector<raw::ChannelSamples> data;
    for (std::size_t ch = 0; ch < c.sites.size(); ++ch) {
      counts.push_back(Counts(c.length, 7 + static_cast<std::uint32_t>(ch)));
      if (c.sites[ch].empty()) {
        std::fill(counts.back().begin(), counts.back().end(), std::int16_t{0});
        if (c.loud_at < c.length) counts.back()[c.loud_at] = 5;
      }
    }
    for (const auto& v : counts) data.push_back({.samples = v});
    const raw::ClientRecord client{
        "C0042", "Ann Smith", *DayNumber(1951, 8, 2), "F", *DayNumber(2015, 9, 16), 3600};
    const std::vector<double> scales(c.sites.size(), 0.5);
    const fs::path source = dir / "rec.raw";
    auto written = raw::WriteRecording(source, c.rate, data, "a comment", c.sites, scales, client);
    ASSERT_TRUE(written) << written.error().message;

    auto file = RandomAccessFile::Open(source);
    ASSERT_TRUE(file);
    auto rec = raw::ReadRecording(*file);
    ASSERT_TRUE(rec) << rec.error().message;
    auto plan = PlanEdfExport(*rec);
    ASSERT_TRUE(plan) << plan.error().message;
    auto bytes = edf::EncodeEdfPlus(plan->file);
    ASSERT_TRUE(bytes) << bytes.error().message;

    auto exported = ExportEdfPlus({.source = source});
    ASSERT_TRUE(exported) << exported.error().what;
    const std::string got = testing::ReadFile(exported->dest);
    ASSERT_EQ(got.size(), bytes->size());
    EXPECT_TRUE(got == AsText(*bytes));
    // The notes count the clamped counts of every block.
    if (plan->clamped == 0) continue;
    ASSERT_FALSE(exported->notes.empty());
    EXPECT_NE(exported->notes[0].find(": " + std::to_string(plan->clamped) + " sample(s)"),
              std::string::npos)
        << exported->notes[0];
  }
}

}  // namespace
}  // namespace corvane::exporter

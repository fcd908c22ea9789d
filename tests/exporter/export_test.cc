// ExportEdfPlus: the destination it chooses, the files it refuses to write over, and the status
// of each failure, with nothing written when it fails.
#include "exporter/export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "raw/writer.h"
#include "support/temp_dir.h"
#include "util/calendar.h"

namespace corvane::exporter {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Runs ExportEdfPlus on files in a temporary folder and looks at the folder afterwards as well as
// at the result. SetUp writes a valid recording of two channels and one second before each test;
// Put plants a file that is in the way or is no recording. The tests cover the default
// destination, replacing with and without force, and the status of each failure.
void Put(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<raw::ChannelSamples> data{{.samples = samples_}, {.samples = samples_}};
    const raw::ClientRecord client{
        "C0042", "Ann Smith", *DayNumber(1951, 8, 2), "F", *DayNumber(2015, 9, 16), 3600};
    const std::vector<double> scales{0.5, 0.5};
    auto written = raw::WriteRecording(raw_, 256, data, "", {"Cz", "Pz"}, scales, client);
    ASSERT_TRUE(written) << written.error().message;
  }

  // 256 counts at 256 per second make one whole second, and none is -32768, so the export has
  // nothing to note about clamping.
  const std::vector<std::int16_t> samples_ = std::vector<std::int16_t>(256, 7);
  TempDir dir_;
  // Must stay below dir_: members are initialised in the order they are declared, and this path is
  // made from the folder.
  const fs::path raw_ = dir_ / "rec.raw";
};

TEST_F(ExportTest, WritesBesideTheRecordingByDefault) {
  auto exported = ExportEdfPlus({.source = raw_});
  ASSERT_TRUE(exported) << exported.error().what;
  EXPECT_EQ(exported->dest, dir_ / "rec.edf");
  // The header opens with the version, a 0 filled with spaces to 8 characters.
  EXPECT_EQ(testing::ReadFile(dir_ / "rec.edf").substr(0, 8), "0       ");
  EXPECT_TRUE(exported->notes.empty());
}

TEST_F(ExportTest, ReplacesAnExistingFileOnlyWithForce) {
  const fs::path dest = dir_ / "taken.edf";
  Put(dest, "mine");
  auto refused = ExportEdfPlus({.source = raw_, .out = dest});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().status, ExportStatus::kExists);
  EXPECT_EQ(testing::ReadFile(dest), "mine");

  auto forced = ExportEdfPlus({.source = raw_, .out = dest, .force = true});
  ASSERT_TRUE(forced) << forced.error().what;
  EXPECT_EQ(testing::ReadFile(dest).substr(0, 8), "0       ");
}

TEST_F(ExportTest, FailuresCarryTheirStatusAndLeaveNothing) {
  Put(dir_ / "bad.raw", "not a recording");
  struct Case {
    const char* name;
    fs::path source;
    std::optional<fs::path> out;
    ExportStatus status;
  };
  // In the first row the destination exists too, yet the status is kUsage and not kExists: naming
  // the recording as its own output is told apart from a file in the way.
  const Case cases[] = {
      {"the recording itself", raw_, raw_, ExportStatus::kUsage},
      {"missing recording", dir_ / "none.raw", dir_ / "none.edf", ExportStatus::kUnreadable},
      {"not a recording", dir_ / "bad.raw", dir_ / "bad.edf", ExportStatus::kUnreadable},
      {"folder missing", raw_, dir_ / "no" / "x.edf", ExportStatus::kWrite},
  };
  for (const Case& c : cases) {
    auto exported = ExportEdfPlus({.source = c.source, .out = c.out});
    ASSERT_FALSE(exported) << c.name;
    EXPECT_EQ(exported.error().status, c.status) << c.name;
    EXPECT_FALSE(exported.error().what.empty()) << c.name;
    EXPECT_FALSE(exported.error().next_step.empty()) << c.name;
    // The recording itself is left out of this check, since it has to be there still.
    if (c.out && *c.out != raw_) EXPECT_FALSE(fs::exists(*c.out)) << c.name;
  }
}

}  // namespace
}  // namespace corvane::exporter

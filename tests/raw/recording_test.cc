// The whole-recording reader over the accepted versions, with chains of several blocks, an
// empty slot, the "PB=422p " correction, and the files it refuses.
#include <gtest/gtest.h>

#include "raw/recording.h"
#include "support/raw_builder.h"
#include "support/temp_dir.h"

namespace corvane::raw {
namespace {

using testing::BuildRaw;
using testing::DefaultRawSpec;
using testing::RawEvent;
using testing::RawSite;
using testing::TempDir;

// Turns a recording described in memory into a file and reads it back whole, so that a test states
// the fields and blocks it cares about and compares the decoded result.
class RecordingTest : public ::testing::Test {
 protected:
  // Returns the Result unopened, so a test can look at the error as well as the recording. The
  // check is EXPECT and not ASSERT because ASSERT needs a function returning void. The file name
  // r.raw is part of an error message checked below.
  Result<Recording> Read(const testing::RawSpec& spec) {
    testing::WriteFile(dir_ / "r.raw", BuildRaw(spec).bytes);
    auto file = RandomAccessFile::Open(dir_ / "r.raw");
    EXPECT_TRUE(file);
    return ReadRecording(*file);
  }
  TempDir dir_;
};

TEST_F(RecordingTest, EveryVersionGivesCountsScalesSitesAndEvents) {
  for (std::uint16_t version : {104, 106, 108, 110}) {
    SCOPED_TRACE(version);
    testing::RawSpec spec = DefaultRawSpec(version, 3);
    // Set for each version, 104 included, where the value has no place in the file and the reader
    // must give 0.
    spec.extended.jdob = 712345;
    // Two chained blocks, which must come back joined in order as 1, -2, 3.
    spec.channels[0].blocks = {{{1, -2}}, {{3}}};
    spec.channels[1].header.scale = 0.25;
    spec.channels[1].blocks = {{{-32768, 32767, 0}}};  // channel 2 has no blocks
    // The control entries sit in two blocks. The site entries become labels and are left out of
    // the events; slot 1 has none and must give an empty label without moving O1 from slot 2.
    spec.control = {{{RawEvent(0, 0, "hello"), RawSite(0, "C3"), RawSite(2, "O1")}},
                    {{RawEvent(17, 300)}}};
    auto got = Read(spec);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->version, version);
    EXPECT_EQ(got->clock_rate, 256);
    EXPECT_EQ(got->client_code, "C0042");
    EXPECT_EQ(got->client_name, "Test Client");
    EXPECT_EQ(got->start_day, 733184);
    EXPECT_EQ(got->start_seconds, 36000u);
    // Format 104 has no extended block, so neither sex nor birth date.
    EXPECT_EQ(got->sex, version == 104 ? 0 : 'M');
    EXPECT_EQ(got->birth_day, version == 104 ? 0 : 712345);
    EXPECT_EQ(got->scales, (std::vector<double>{0.5, 0.25, 0.5}));
    EXPECT_EQ(got->sites, (std::vector<std::string>{"C3", "", "O1"}));
    // The channel without blocks keeps its place as an empty list, so counts, scales and sites
    // share one index.
    EXPECT_EQ(got->counts,
              (std::vector<std::vector<std::int16_t>>{{1, -2, 3}, {-32768, 32767, 0}, {}}));
    EXPECT_EQ(got->events, (std::vector<Event>{{0, 0, "hello"}, {17, 300, std::nullopt}}));
  }
}

TEST_F(RecordingTest, CorrectsTheCountsOfTheFaultyRelease) {
  testing::RawSpec spec = DefaultRawSpec(106, 2);
  // The mark is 8 characters and 9 zero bytes fill it up to 17.
  spec.extended.filler = std::string("PB=422p ") + std::string(9, '\0');
  spec.channels[0].header.device_type = 1;
  spec.channels[0].blocks = {{{80, -8, -9, 7}}};
  spec.channels[1].blocks = {{{80}}};
  auto got = Read(spec);
  ASSERT_TRUE(got) << got.error().message;
  // The corrected counts are the stored ones divided by 8 and rounded down: 80 gives 10, -9 gives
  // -2 and 7 gives 0. Plain integer division would turn -9 into -1. Channel 1, whose device type
  // is left at its default, keeps its 80.
  EXPECT_EQ(got->counts[0], (std::vector<std::int16_t>{10, -1, -2, 0}));
  EXPECT_EQ(got->counts[1], (std::vector<std::int16_t>{80}));
}

TEST_F(RecordingTest, RefusesWhatItCannotRead) {
  testing::RawSpec bad_version = DefaultRawSpec(105);
  auto got = Read(bad_version);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, kInvalidVersion);
  EXPECT_NE(got.error().message.find("r.raw: the version at byte 4 is 105"), std::string::npos);

  testing::RawSpec cut = DefaultRawSpec(106);
  cut.channels[0].blocks = {{{1, 2, 3}}};
  testing::RawImage img = BuildRaw(cut);
  // Two bytes are one sample. ReadRecording refuses the whole file for it, while `raw show`
  // presents the samples that remain in a shortened recording.
  img.bytes.resize(img.bytes.size() - 2);  // the data block runs past the end
  testing::WriteFile(dir_ / "cut.raw", img.bytes);
  auto file = RandomAccessFile::Open(dir_ / "cut.raw");
  ASSERT_TRUE(file);
  got = ReadRecording(*file);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, kReadFailed);
  EXPECT_NE(got.error().message.find("runs past the end"), std::string::npos)
      << got.error().message;

  // 100 bytes end inside the main header, so this fails before any version or block is looked at.
  testing::WriteFile(dir_ / "short.raw", std::string(100, 'x'));
  auto short_file = RandomAccessFile::Open(dir_ / "short.raw");
  ASSERT_TRUE(short_file);
  got = ReadRecording(*short_file);
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().message.find("main header"), std::string::npos);
}

}  // namespace
}  // namespace corvane::raw

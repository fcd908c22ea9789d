/*
 * Checks the length and start date of recordings, from the text format up to whole files. Some
 * files are made by create_pseudo_file and read back; others are built block by block, so that a
 * test can choose sizes, links and header fields the writer would not give. The length is the
 * sample count of the longest counted channel over the clock rate, rounded up to whole seconds.
 * Further cases cut files short and compare the samples their data blocks state with those the
 * file still holds.
 */
#include "raw/length.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "raw/compat.h"
#include "raw/cut_short.h"
#include "raw/reader_test_util.h"
#include "raw/writer.h"
#include "util/calendar.h"

namespace corvane::raw {
namespace {

using corvane::testing::BuildRaw;
using corvane::testing::DefaultRawSpec;
using corvane::testing::RawDataBlock;
using corvane::testing::RawEvent;
using corvane::testing::RawImage;
using corvane::testing::RawSite;
using corvane::testing::TempDir;

// The last field is the start in seconds from midnight: 36000 is the 10:00 that the round trips
// expect from rawdate.
ClientRecord Client() {
  return {"C0042", "Test Client", *DayNumber(2004, 5, 6), "M", *DayNumber(2008, 5, 22), 36000};
}

// Minutes are padded with a space and seconds with a zero. There is no hour part, so 6000 seconds
// give 100 minutes and a text one character longer.
TEST(LengthTextTest, Format) {
  struct Case {
    std::uint64_t seconds;
    const char* want;
  } cases[] = {{0, " { 0:00}"},   {4, " { 0:04}"},    {307, " { 5:07}"},
               {720, " {12:00}"}, {5999, " {99:59}"}, {6000, " {100:00}"}};
  for (const Case& c : cases) EXPECT_EQ(LengthText(c.seconds), c.want) << c.seconds;
}

TEST(WriterRoundTripTest, TwoChannelsOf1000SamplesWithComment) {
  TempDir dir;
  std::vector<std::int16_t> a(1000, 3), b(1000, -3);
  std::vector<ChannelSamples> data{{a}, {b}};
  const double sf[] = {0.25, 0.5};
  // The comment comes back as an event of kind 0 at time 0. The length is 1000 / 256 = 3.9
  // seconds, rounded up to 4.
  ASSERT_EQ(create_pseudo_file(dir / "x.raw", 256, data, "hello", {"C3", "C4"}, sf, Client()), 0);

  EXPECT_EQ(rawdate(dir / "x.raw", 0), "2008-05-22 10:00 { 0:04}");
  const auto info = rawinfo(dir / "x.raw", 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->samples, 1000u);
  EXPECT_EQ(info->clock_rate, 256);
  EXPECT_THAT(info->events.events, ::testing::ElementsAre(Event{0, 0, "hello"}));
  EXPECT_EQ(info->events.sites, (Sites{2, {"C3", "C4", "", ""}}));
}

// One signal is written with two labels. The empty second label still counts as a channel, so the
// sites record says 2. An empty comment writes no event, and 600 / 256 = 2.3 seconds become 3.
TEST(WriterRoundTripTest, OneSignalConversionCountsThePaddingChannel) {
  TempDir dir;
  std::vector<std::int16_t> a(600, 1);
  std::vector<ChannelSamples> data{{a}};
  const double sf[] = {0.25, 0.25};
  ASSERT_EQ(create_pseudo_file(dir / "x.raw", 256, data, "", {"Fp1", ""}, sf, Client()), 0);
  const auto info = rawinfo(dir / "x.raw", 0);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->events.events.empty());
  EXPECT_EQ(info->events.sites, (Sites{2, {"Fp1", "", "", ""}}));
  EXPECT_EQ(rawdate(dir / "x.raw", 0), "2008-05-22 10:00 { 0:03}");
}

TEST(WriterRoundTripTest, FourChannelsInFormat110) {
  TempDir dir;
  // One sample more than 65 full seconds, so the length has to round up to 66 seconds, shown as
  // 1:06.
  std::vector<std::int16_t> a(256 * 65 + 1, 0);
  std::vector<ChannelSamples> data{{a}, {a}, {a}, {a}};
  const double sf[] = {0.25, 0.5, 1.0, 0.06904};
  ASSERT_EQ(create_pseudo_file(dir / "x.raw", 256, data, "", kDefaultSites, sf, Client()), 0);
  EXPECT_EQ(rawdate(dir / "x.raw", 0), "2008-05-22 10:00 { 1:06}");
  const auto info = rawinfo(dir / "x.raw", 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->samples, 256u * 65 + 1);
  EXPECT_EQ(info->events.sites, (Sites{4, {"C3-A1", "C4-A2", "P3-A1", "P4-A2"}}));
}

// Measures a built file as rawdate does.
std::string LengthOf(const corvane::testing::RawSpec& spec) {
  TempDir dir;
  const auto img = BuildRaw(spec);
  RandomAccessFile f = WriteAndOpen(dir, img.bytes);
  MainHeader h;
  // This is EXPECT and not ASSERT because ASSERT returns without a value, which a function
  // returning a string cannot do.
  EXPECT_TRUE(DecodeMainHeader(img.bytes, &h));
  return _rawlength(f, h, hgfmt::kSize, /*adjust=*/true, 0);
}

// The summed case holds 100 + 100 + 57 = 257 samples, one more than a second at 256, and gives 2
// seconds; exactly 512 samples also give 2. The excluded channel would give 90 seconds if it
// counted. A clock rate of 0 gives the error text, while a file without data gives a length of
// zero.
TEST(RawLengthTest, LongestCountedChannelOverClockRateRoundedUp) {
  struct Case {
    const char* what;
    std::vector<std::size_t> blocks0, blocks1;  // samples per block
    std::uint8_t exclude1;
    std::uint16_t rate;
    const char* want;
  } cases[] = {
      {"one block each", {256}, {512}, 0, 256, " { 0:02}"},
      {"blocks summed along the chain", {100, 100, 57}, {10}, 0, 256, " { 0:02}"},
      {"exact seconds", {256, 256}, {}, 0, 256, " { 0:02}"},
      {"excluded channel left out even when longest", {256}, {256 * 90}, 1, 256, " { 0:01}"},
      {"no data blocks", {}, {}, 0, 256, " { 0:00}"},
      {"clock rate 0", {256}, {256}, 0, 0, "{err}"},
      {"other rate", {1000}, {}, 0, 128, " { 0:08}"},
  };
  for (const Case& c : cases) {
    // Each case must give the same text in all four versions.
    for (std::uint16_t version : {104, 106, 108, 110}) {
      auto spec = DefaultRawSpec(version);
      spec.header.clockrate = c.rate;
      for (std::size_t n : c.blocks0)
        spec.channels[0].blocks.push_back({std::vector<std::int16_t>(n)});
      for (std::size_t n : c.blocks1)
        spec.channels[1].blocks.push_back({std::vector<std::int16_t>(n)});
      spec.channels[1].header.length_exclusion = c.exclude1;
      EXPECT_EQ(LengthOf(spec), c.want) << c.what << ", version " << version;
    }
  }
}

// The third block is still linked, but the walk does not get past the empty one: 256 samples give
// 1 second, where going on would give 2.
TEST(RawLengthTest, BlockOfSizeZeroEndsTheChain) {
  auto spec = DefaultRawSpec(106);
  spec.channels[0].blocks = {{std::vector<std::int16_t>(256)},
                             {std::vector<std::int16_t>(256), 0},
                             {std::vector<std::int16_t>(256)}};
  EXPECT_EQ(LengthOf(spec), " { 0:01}");
}

TEST(RawLengthTest, ChannelTableCutShortIsAnError) {
  auto spec = DefaultRawSpec(104);
  spec.header.numberchannels = 40;  // more headers than the file holds
  // Keeps the count of 40 set above, which the builder's own channels do not match.
  spec.keep_numberchannels = true;
  EXPECT_EQ(LengthOf(spec), "{err}");
}

// A file that ends before its data chain does: what the blocks state, what the file holds.
TEST(CountDataChainTest, SamplesStatedAndHeld) {
  auto spec = DefaultRawSpec(106, 1);
  spec.channels[0].blocks = {{std::vector<std::int16_t>(100)}, {std::vector<std::int16_t>(50)}};
  const RawImage full = BuildRaw(spec);
  const std::uint32_t first = full.data[0][0], second = full.data[0][1];
  const std::size_t end = full.bytes.size();
  const struct {
    std::string what;
    std::size_t keep;        // bytes of the file kept
    std::uint32_t next = 0;  // when not 0, the first block's next link
    ChainCount want;
  } cases[] = {
      {"whole", end, 0, {150, 150, false}},
      {"cut in the second block", end - 21, 0, {150, 139, true}},
      {"cut at the second block's header", second + 5, 0, {100, 100, true}},
      {"cut just before the second block", second, 0, {100, 100, true}},
      {"cut in the first block", first + 14 + 60, 0, {100, 30, true}},
      {"cut before the first block", first - 1, 0, {0, 0, true}},
      {"a link past the end", end, 1u << 30, {100, 100, true}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    RawImage img = full;
    // The link must be changed before the resize, while the block header is still in the image.
    if (c.next != 0) img.SetDataNext(0, 0, c.next);
    img.bytes.resize(c.keep);
    const RandomAccessFile f = WriteAndOpen(dir, img.bytes);
    const ChainCount got = CountDataChain(f, first);
    EXPECT_EQ(got.stated, c.want.stated) << c.what;
    EXPECT_EQ(got.held, c.want.held) << c.what;
    EXPECT_EQ(got.past_end, c.want.past_end) << c.what;
    // DataChainSamples agrees with the stated count, so a file cut short can report more samples
    // than it holds.
    EXPECT_EQ(DataChainSamples(f, first, 0), c.want.stated) << c.what;
  }
}

// The channels' data lie one after the other, so a cut in channel 1 also takes all of channel 2.
// Removing 100 bytes leaves 50 of channel 2's samples; keeping 14 + 2 bytes of channel 1's block
// leaves one.
TEST(ChannelsCutShortTest, NamesTheChannelsTheFileEndsIn) {
  auto spec = DefaultRawSpec(110, 3);
  for (std::size_t c = 0; c < 3; ++c) spec.channels[c].blocks = {{std::vector<std::int16_t>(100)}};
  const RawImage full = BuildRaw(spec);
  const struct {
    std::string what;
    std::size_t keep;
    std::vector<std::uint32_t> channels;
    std::string text;
  } cases[] = {
      {"whole", full.bytes.size(), {}, ""},
      {"cut in channel 2",
       full.bytes.size() - 100,
       {2},
       ": channel 2 holds 50 of the 100 samples its data blocks state"},
      {"cut in channel 1",
       full.data[1][0] + 14 + 2,
       {1, 2},
       ": channel 1 holds 1 of the 100 samples its data blocks state; channel 2 holds none, its "
       "data lies past the end"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Bytes bytes = full.bytes;
    bytes.resize(c.keep);
    const RandomAccessFile f = WriteAndOpen(dir, bytes);
    const std::vector<CutChannel> cut = ChannelsCutShort(f);
    std::vector<std::uint32_t> got;
    for (const CutChannel& ch : cut) got.push_back(ch.channel);
    EXPECT_EQ(got, c.channels) << c.what;
    // A whole file gives an empty list, and there is no text to compare.
    if (!cut.empty()) {
      EXPECT_EQ(CutShortText(f.size(), cut), "at byte " + std::to_string(c.keep) + c.text)
          << c.what;
    }
  }
}

// A version that is not supported, a date code of 0, a file one byte below the 270 needed and a
// missing file all give nullopt, with no partial date.
TEST(RawDateTest, FailuresGiveNothing) {
  TempDir dir;
  auto bad_version = DefaultRawSpec(107);
  corvane::testing::WriteFile(dir / "v107.raw", BuildRaw(bad_version).bytes);
  auto no_date = DefaultRawSpec(106);
  no_date.header.datecode = 0;
  corvane::testing::WriteFile(dir / "nodate.raw", BuildRaw(no_date).bytes);
  corvane::testing::WriteFile(dir / "short.raw", std::string(269, 'R'));
  for (const char* name : {"v107.raw", "nodate.raw", "short.raw", "missing.raw"})
    EXPECT_EQ(rawdate(dir / name, 0), std::nullopt) << name;
}

// Only the header is decoded, so the text has no length in braces. The first 270 bytes are enough
// and 269 are not. The version is the 16-bit number at byte 4, and 111 is refused.
TEST(RawDateFromStringTest, DecodesHeaderInMemory) {
  auto spec = DefaultRawSpec(110, 4);
  spec.header.timecode = 74100;  // 20:35:00
  const Bytes bytes = BuildRaw(spec).bytes;
  EXPECT_EQ(rawdatefromstring(bytes, 0), "2008-05-22 20:35");
  EXPECT_EQ(rawdatefromstring(ByteSpan(bytes).first(270), 0), "2008-05-22 20:35");
  EXPECT_EQ(rawdatefromstring(ByteSpan(bytes).first(269), 0), std::nullopt);
  Bytes v = bytes;
  EncodeFixed16(v.data() + 4, 111);
  EXPECT_EQ(rawdatefromstring(v, 0), std::nullopt);
}

// 90000 seconds are one day and one hour, so the date moves from 22 to 23 May and the time is
// 01:00.
TEST(RawDateFromStringTest, SecondsPastADayCarryOn) {
  auto spec = DefaultRawSpec(106);
  spec.header.timecode = 86400 + 3600;
  EXPECT_EQ(rawdatefromstring(BuildRaw(spec).bytes, 0), "2008-05-23 01:00");
}

TEST(RawAgeOfClientTest, AgeInYearsOf365Point24Days) {
  // Today's day number at midnight: now minus its fraction.
  const double now = LocalNowMjd();
  // The cast drops the time of day, and the constant turns the modified Julian day into the day
  // number that DateOfDayNumber takes.
  const std::int64_t today = static_cast<std::int64_t>(now) + kMjdEpochDayNumber;
  const auto ymd = DateOfDayNumber(today - 3652);
  const std::string text = std::to_string(static_cast<unsigned>(ymd.month())) + "/" +
                           std::to_string(static_cast<unsigned>(ymd.day())) + "/" +
                           std::to_string(static_cast<int>(ymd.year()));
  const double age = rawageofclient(text);
  // The age includes the part of today that has passed, between 0 and 1 day, so it lies from 3652
  // up to but not including 3653 days, about 10 years.
  EXPECT_GE(age, 3652 / 365.24);
  EXPECT_LT(age, 3653 / 365.24);
  // Text that is no valid date gives age 0, not an age counted from day 0.
  EXPECT_EQ(rawageofclient("13/40/2000"), 0.0);
  EXPECT_EQ(rawageofclient("nonsense"), 0.0);
  EXPECT_EQ(rawageofclient("1/2/3/4"), 0.0);
}

}  // namespace
}  // namespace corvane::raw

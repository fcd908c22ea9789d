/*
 * Checks the readers that work on an open recording: rawparams for the scales, rawread for raw
 * sample bytes, rawreadvalues for scaled values and rawheaderfield for header fields by name.
 * Recordings come from two sources. The fixture writes them with create_pseudo_file and reads them
 * back, which ties writer and readers together; the other tests build images with BuildRaw, where
 * versions, tags and block sizes can be set to values the readers must correct or refuse. Failures
 * are told by code, or by an empty result with optional diagnostic lines.
 */
#include "raw/channels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "raw/compat.h"
#include "raw/header_fields.h"
#include "raw/reader_test_util.h"
#include "raw/writer.h"
#include "support/diagnostic_lines.h"
#include "util/calendar.h"

namespace corvane::raw {
namespace {

using corvane::testing::BuildRaw;
using corvane::testing::DefaultRawSpec;
using corvane::testing::DiagnosticLines;
using corvane::testing::RawSpec;
using corvane::testing::TempDir;
using ::testing::ElementsAre;

// The header test expects these values back field by field: birth date as JDOB, recording day as
// DATECODE, and 36000 seconds, 10:00, as TIMECODE.
ClientRecord Client() {
  return {"C0042", "Test Client", *DayNumber(2004, 5, 6), "M", *DayNumber(2008, 5, 22), 36000};
}

// Gives the samples as they lie in a file, low byte first, so expected values can be compared with
// rawread's bytes directly.
Bytes Samples(std::initializer_list<std::int16_t> v) {
  Bytes out(2 * v.size());
  std::size_t at = 0;
  // The cast keeps the bit pattern of negative samples: -1 becomes 0xFFFF.
  for (std::int16_t s : v) EncodeFixed16(out.data() + 2 * at++, static_cast<std::uint16_t>(s));
  return out;
}

// Plain C++ division would round toward zero and turn -9 into -1; here -9 / 8 = -1.125 must become
// -2, and -1 stays -1. 32767 gives 4095.
TEST(FixupTest, DividesBy8TowardMinusInfinity) {
  EXPECT_EQ(_fixup(Samples({80, -8, -9, 7})), Samples({10, -1, -2, 0}));
  EXPECT_EQ(_fixup(Samples({32767, -32768, -1, 0})), Samples({4095, -4096, -1, 0}));
  EXPECT_EQ(_fixup(Bytes{}), Bytes{});
  // A lone byte after the last full sample is passed through unchanged: 16 becomes 2, and 0x7f
  // stays.
  Bytes odd = Samples({16});
  odd.push_back(0x7f);
  EXPECT_EQ(_fixup(odd), (Bytes{2, 0, 0x7f}));
}

// Write makes a recording whose channels all hold the same samples and differ only in scale, then
// opens it. It must run before a test uses file_.
class WrittenRecordingTest : public ::testing::Test {
 protected:
  void Write(std::size_t nch) {
    std::vector<ChannelSamples> data;
    for (std::size_t c = 0; c < nch; ++c) data.push_back({samples_});
    ASSERT_EQ(create_pseudo_file(dir_ / "x.raw", 256, data, "", kDefaultSites, scales_, Client()),
              0);
    auto f = RandomAccessFile::Open(dir_ / "x.raw");
    ASSERT_TRUE(f);
    file_.emplace(std::move(*f));
  }

  TempDir dir_;
  // Both ends of the 16-bit range are included, so a lost sign or a clipped value would show.
  const std::vector<std::int16_t> samples_{0, 1, -1, 32767, -32768, 400};
  // Four scales, the most that the tests write channels for; 0.06904 has no exact binary form and
  // must still come back equal.
  const std::vector<double> scales_{0.25, 0.5, 1.0, 0.06904};
  // Empty until Write has made the file. Declared after dir_, so it is destroyed before it.
  std::optional<RandomAccessFile> file_;
};

TEST_F(WrittenRecordingTest, ParamsOfFourChannels) {
  Write(4);
  const auto p = rawparams(*file_);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->count, 4);
  EXPECT_THAT(p->scales, ElementsAre(0.25, 0.5, 1.0, 0.06904));
}

// rawread gives unscaled bytes, the same for each channel; rawreadvalues multiplies them by the
// channel's scale, so 400 in channel 0 becomes 100.
TEST_F(WrittenRecordingTest, ReadCountsAndValues) {
  Write(4);
  for (std::size_t c = 0; c < 4; ++c) {
    const auto segs = rawread(*file_, c);
    ASSERT_TRUE(segs) << c;
    ASSERT_EQ(segs->size(), 1u);
    EXPECT_EQ(segs->at(0), Samples({0, 1, -1, 32767, -32768, 400})) << c;
    const auto values = rawreadvalues(*file_, c);
    ASSERT_TRUE(values);
    std::vector<double> want;
    for (std::int16_t s : samples_) want.push_back(s * scales_[c]);
    EXPECT_EQ(*values, want) << c;
  }
  // Channels count from zero, so 4 is the first one past the end of four.
  EXPECT_EQ(rawread(*file_, 4).error().code, kNoSuchChannel);
  EXPECT_EQ(rawreadvalues(*file_, 4).error().code, kNoSuchChannel);
}

TEST_F(WrittenRecordingTest, HeaderFieldsOfAConvertedRecording) {
  // The channel count decides the format written: two channels give version 106, four give 110,
  // and the format string gains a C for each channel.
  for (std::size_t nch : {2, 4}) {
    Write(nch);
    struct Case {
      std::string_view name;
      HeaderFieldValue want;
    } cases[] = {
        {"FILETYPE", std::string("RAWD")},
        {"VERSION", std::uint64_t{nch == 4 ? 110u : 106u}},
        {"DATECODE", std::uint64_t(*DayNumber(2008, 5, 22))},
        {"TIMECODE", std::uint64_t{36000}},
        {"CLIENTCODE", std::string("C0042")},
        {"CLIENTNAME", std::string("Test Client")},
        {"MACHINEID", std::uint64_t{59999}},
        {"CLOCKRATE", std::uint64_t{256}},
        {"NUMBERCHANNELS", std::uint64_t{nch}},
        {"FORMATSTRING", std::string(nch == 4 ? "CCCCIRI" : "CCIRI")},
        {"LCODE", std::uint64_t{5}},
        {"SUBSET", std::uint64_t{0}},
        {"BSEX", std::uint64_t{77}},
        {"FILLER", std::string()},
        {"JDOB", std::uint64_t(*DayNumber(2004, 5, 6))},
        {"DEVICETYPE", std::uint64_t{0}},
    };
    for (const Case& c : cases)
      EXPECT_EQ(rawheaderfield(*file_, c.name, false), c.want) << c.name << " of " << nch;
    // XGUID is compared only for the version 110 file.
    if (nch == 4) {
      EXPECT_EQ(rawheaderfield(*file_, "XGUID", false), HeaderFieldValue(std::string()));
    }
    const auto all = rawheaderfield(*file_, "ALL", false);
    ASSERT_TRUE(all);
    // One string for each lookup name, in the 106 file as well as in the 110 one.
    EXPECT_EQ(std::get<std::vector<std::string>>(*all).size(), 17u);
    // Lookup names are case-sensitive.
    EXPECT_EQ(rawheaderfield(*file_, "clockrate", false), std::nullopt);
    // Closes x.raw before the next round writes it again.
    file_.reset();
  }
}

// The last argument decides only whether a reason is sent to the sink; the result is empty either
// way. An unknown name and an unreadable header give different lines.
TEST(HeaderFieldTest, UnknownNameAndBadHeaderPrintWithPrt) {
  TempDir dir;
  RandomAccessFile good = WriteAndOpen(dir, BuildRaw(DefaultRawSpec(106)).bytes, "good.raw");
  RandomAccessFile bad = WriteAndOpen(dir, Bytes(100, 0), "bad.raw");
  DiagnosticLines lines;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(rawheaderfield(good, "NOPE", true), std::nullopt);
  EXPECT_EQ(rawheaderfield(bad, "VERSION", true), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // the sink's, not printed
  EXPECT_EQ(lines.Take(), "NOPE not in list\nheader struct error\n");
  EXPECT_EQ(rawheaderfield(good, "NOPE", false), std::nullopt);
  EXPECT_EQ(lines.Take(), "");
}

// The lookup names come from the field table; "ALL" lists them in this order.
TEST(HeaderFieldTest, NamesInLookupOrder) {
  const std::vector<std::string_view> want{
      "FILETYPE",  "VERSION",   "DATECODE",       "TIMECODE",     "CLIENTCODE", "CLIENTNAME",
      "MACHINEID", "CLOCKRATE", "NUMBERCHANNELS", "FORMATSTRING", "LCODE",      "SUBSET",
      "BSEX",      "FILLER",    "JDOB",           "XGUID",        "DEVICETYPE"};
  EXPECT_EQ(std::vector<std::string_view>(HEADERFIELDNAMES.begin(), HEADERFIELDNAMES.end()), want);
}

// The "PB=422p " correction applies to device-type-1 channels only.
TEST(CorrectionTest, FillerTagAndDeviceType) {
  // Samples equal to the input mean that no correction was made; the others are divided by 8 as in
  // the _fixup test. The tag has to begin the filler, and text may follow it.
  struct Case {
    std::string filler;
    std::uint8_t device_type;
    Bytes want;
  } cases[] = {
      {"PB=422p ", 1, Samples({10, -1, -2, 0})},
      {"PB=422p ", 0, Samples({80, -8, -9, 7})},
      {"PB=422p rel 2", 1, Samples({10, -1, -2, 0})},
      {"PB=422p", 1, Samples({80, -8, -9, 7})},  // the tag needs its trailing space
      {"PB=421p ", 1, Samples({80, -8, -9, 7})},
      {"", 1, Samples({80, -8, -9, 7})},
  };
  for (std::uint16_t version : {104, 106, 108, 110}) {
    for (const Case& c : cases) {
      RawSpec spec = DefaultRawSpec(version, 2);
      spec.extended.filler = c.filler;
      for (auto& ch : spec.channels) {
        ch.header.device_type = c.device_type;
        // Two blocks, so the correction has to reach every block and not just the first.
        ch.blocks = {{{80, -8}}, {{-9, 7}}};
      }
      TempDir dir;
      RandomAccessFile f = WriteAndOpen(dir, BuildRaw(spec).bytes);
      const auto segs = rawread(f, 1);
      ASSERT_TRUE(segs);
      Bytes joined;
      // rawread may give several segments; joining them compares the samples without fixing how
      // they are divided.
      for (const Bytes& s : *segs) joined.insert(joined.end(), s.begin(), s.end());
      // Format 104 has no extended block: its FILLER bytes are channel-header bytes.
      const Bytes want = version == 104 ? Samples({80, -8, -9, 7}) : c.want;
      EXPECT_EQ(joined, want) << "version " << version << " filler '" << c.filler << "' type "
                              << int{c.device_type};
    }
  }
}

// Each case breaks one thing, so the code can be traced to a single cause. rawreadvalues must
// report the same code as rawread.
TEST(RawReadTest, FailureCodes) {
  TempDir dir;
  RawSpec v105 = DefaultRawSpec(105);
  // Channel 0 gets real samples, so only the version can be the reason for refusal.
  v105.channels[0].blocks = {{{1, 2}}};
  RawSpec empty = DefaultRawSpec(106);  // channel 0 has no data blocks
  RawSpec small_block = DefaultRawSpec(106);
  // The number after the samples overrides the stored block size. 13 is one byte less than the
  // 14-byte block header.
  small_block.channels[0].blocks = {{{1, 2}, 13}};
  RawSpec long_block = DefaultRawSpec(108);
  // A size of 1000 reaches beyond the end of this small file.
  long_block.channels[0].blocks = {{{1, 2}, 1000}};
  struct Case {
    const char* what;
    Bytes bytes;
    std::size_t channel;
    int want;
  } cases[] = {
      {"version 105", BuildRaw(v105).bytes, 0, kInvalidVersion},
      {"channel past NUMBERCHANNELS", BuildRaw(empty).bytes, 2, kNoSuchChannel},
      {"no data blocks", BuildRaw(empty).bytes, 0, kNoData},
      {"block smaller than its header", BuildRaw(small_block).bytes, 0, kReadFailed},
      {"block past the end", BuildRaw(long_block).bytes, 0, kReadFailed},
      {"short header", Bytes(200, 0), 0, kReadFailed},
  };
  for (const Case& c : cases) {
    RandomAccessFile f = WriteAndOpen(dir, c.bytes, std::string(c.what) + ".raw");
    const auto got = rawread(f, c.channel);
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error().code, c.want) << c.what;
    EXPECT_EQ(rawreadvalues(f, c.channel).error().code, c.want) << c.what;
  }
}

// rawparams needs the complete channel table: if any part of it cannot be read, there is no result
// at all, not a shorter list of scales.
TEST(RawParamsTest, FailsOnBadVersionOrShortTable) {
  TempDir dir;
  RawSpec cut = DefaultRawSpec(104, 3);
  // 200 channels are declared while the image holds three, so the table would run past the end of
  // the file.
  cut.header.numberchannels = 200;
  // Keeps the declared 200 in the image instead of the real channel count.
  cut.keep_numberchannels = true;
  EXPECT_EQ(rawparams(WriteAndOpen(dir, BuildRaw(cut).bytes, "cut.raw")), std::nullopt);
  EXPECT_EQ(rawparams(WriteAndOpen(dir, BuildRaw(DefaultRawSpec(109)).bytes, "v.raw")),
            std::nullopt);
  // The same three-channel layout with its true count succeeds, which shows that the count alone
  // made the first file fail.
  const auto p = rawparams(WriteAndOpen(dir, BuildRaw(DefaultRawSpec(104, 3)).bytes, "ok.raw"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->count, 3);
  EXPECT_THAT(p->scales, ElementsAre(0.5, 0.5, 0.5));
}

}  // namespace
}  // namespace corvane::raw

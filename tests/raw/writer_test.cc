/*
 * Pins the bytes that the recording writers put on disk, by reading files back at fixed offsets.
 * Some tests hand whole channels to create_pseudo_file and spell out the layout; the
 * RecordingWriter tests create a writer from the channel lengths, append blocks, commit, and
 * compare the result with an equivalent file. Others call _makecb and _reformat directly, which
 * encode the control block and the data blocks, and tie _reformat to the blocks found in a written
 * file. Offsets build on one another, so a longer control block or channel moves whatever follows
 * it.
 */
#include "raw/writer.h"

#include <gtest/gtest.h>

#include "raw/compat.h"
#include "raw/dates.h"
#include "support/temp_dir.h"
#include "util/calendar.h"

namespace corvane::raw {
namespace {

using corvane::testing::ReadFile;
using corvane::testing::TempDir;

// Like the two helpers below, reads straight from the string's buffer without a bounds check, so
// the caller must know that the file reaches past the offset.
std::uint16_t U16At(const std::string& f, std::size_t at) {
  return DecodeFixed16(reinterpret_cast<const std::uint8_t*>(f.data()) + at);
}
std::uint32_t U32At(const std::string& f, std::size_t at) {
  return DecodeFixed32(reinterpret_cast<const std::uint8_t*>(f.data()) + at);
}
double F64At(const std::string& f, std::size_t at) {
  return DecodeDouble(reinterpret_cast<const std::uint8_t*>(f.data()) + at);
}

// The first date is the one expected in the extended block, the second the one in the main header.
// The time is seconds into the day, with a fraction that the file does not keep.
ClientRecord Client() {
  return {"C0042", "Test Client", *DayNumber(2004, 5, 6), "M", *DayNumber(1987, 9, 16), 74100.7};
}

// The parts lie end to end: 15 channel header slots of 20 bytes from 270 to 570, 24 extended bytes
// to 594, 40 control bytes to 634, then two data blocks of 14 + 3 * 2 = 20 bytes to 674.
TEST(WriterTest, TwoChannelsOfThreeSamplesGiveThe674ByteLayout) {
  TempDir dir;
  const std::vector<std::int16_t> a{1, -2, 3}, b{4, 5, -32768};
  std::vector<ChannelSamples> data{{a}, {b}};
  const double sf[] = {0.25, 0.5};
  ASSERT_EQ(create_pseudo_file(dir / "x.raw", 256, data, "", {"C3", ""}, sf, Client()), 0);
  const std::string f = ReadFile(dir / "x.raw");
  // Must hold before the reads below, which trust their offsets.
  ASSERT_EQ(f.size(), 674u);
  EXPECT_EQ(f.substr(0, 4), "RAWD");
  EXPECT_EQ(U16At(f, 4), 106);
  EXPECT_EQ(U32At(f, 6), *DayNumber(1987, 9, 16));
  // 74100.7 is cut, not rounded; 74100 seconds is 20:35:00.
  EXPECT_EQ(U32At(f, 10), 74100u);
  EXPECT_EQ(f.substr(14, 32), std::string("C0042") + std::string(27, '\0'));
  EXPECT_EQ(f.substr(46, 11), "Test Client");
  EXPECT_EQ(U32At(f, 110), 59999u);
  EXPECT_EQ(U16At(f, 114), 256);
  EXPECT_EQ(U16At(f, 116), 2);
  EXPECT_EQ(f.substr(118, 16), std::string("CCIRI") + std::string(11, '\0'));
  EXPECT_EQ(f.substr(134, 128), std::string(128, '\0'));
  EXPECT_EQ(U32At(f, 262), 594u);
  EXPECT_EQ(U32At(f, 266), 20u);
  // Channel headers at 270 and 290, then 13 empty slots.
  EXPECT_EQ(f.substr(270, 8), std::string("\0\0\1\0\x0f\x27\0\0", 8));
  EXPECT_EQ(F64At(f, 278), 0.25);
  EXPECT_EQ(U32At(f, 286), 634u);
  EXPECT_EQ(F64At(f, 298), 0.5);
  EXPECT_EQ(U32At(f, 306), 654u);
  EXPECT_EQ(f.substr(310, 260), std::string(260, '\0'));
  // Extended block at 570: LCODE 5, SUBSET 0, BSEX 'M', 17 zero bytes, JDOB.
  EXPECT_EQ(f.substr(570, 20), std::string("\5\0M", 3) + std::string(17, '\0'));
  EXPECT_EQ(U32At(f, 590), *DayNumber(2004, 5, 6));
  // Control block at 594: 40 bytes, two site entries.
  EXPECT_EQ(U32At(f, 594), 40u);
  EXPECT_EQ(U32At(f, 598), 0u);
  // An entry is its length of 16, the channel number, 0x40, four zero bytes and eight bytes of
  // text. The explicit count is needed because std::string would otherwise stop at the literal's
  // first NUL.
  EXPECT_EQ(f.substr(602, 16), std::string("\x10\0\0\x40\0\0\0\0C3\0\0\0\0\0\0", 16));
  EXPECT_EQ(f.substr(618, 16), std::string("\x10\0\1\x40\0\0\0\0", 8) + std::string(8, '\0'));
  // Data blocks at 634 and 654.
  EXPECT_EQ(f.substr(634, 20), std::string("\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\1\0\xfe\xff\3\0", 20));
  // Samples are stored low byte first, so -32768 ends the block as 00 80.
  EXPECT_EQ(f.substr(654, 20), std::string("\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\4\0\5\0\0\x80", 20));
}

// Here the extended block comes before the channel headers, at 270, and the field at 326 points to
// the headers at 334. Sixteen slots of 20 bytes then reach 654, where the control block starts.
TEST(WriterTest, FourChannelsGiveFormat110) {
  TempDir dir;
  const std::vector<std::int16_t> s{7, 8};
  std::vector<ChannelSamples> data{{s}, {s}, {s}, {s}};
  const double sf[] = {0.25, 0.5, 1.0, 0.06904};
  ASSERT_EQ(create_pseudo_file(dir / "x.raw", 256, data, "", {}, sf, Client()), 0);
  const std::string f = ReadFile(dir / "x.raw");
  EXPECT_EQ(U16At(f, 4), 110);
  EXPECT_EQ(f.substr(118, 8), std::string("CCCCIRI\0", 8));
  EXPECT_EQ(U32At(f, 262), 654u);
  EXPECT_EQ(f.substr(270, 3), std::string("\5\0M", 3));
  EXPECT_EQ(U32At(f, 290), *DayNumber(2004, 5, 6));
  EXPECT_EQ(f.substr(294, 32), std::string(32, '\0'));
  EXPECT_EQ(U32At(f, 326), 334u);
  EXPECT_EQ(U32At(f, 330), 0u);
  EXPECT_EQ(F64At(f, 334 + 8), 0.25);
  // The fourth header starts three 20-byte slots on, and its scale sits 8 bytes into it.
  EXPECT_EQ(F64At(f, 334 + 3 * 20 + 8), 0.06904);
  EXPECT_EQ(U32At(f, 334 + 16), 662u);  // empty control block of 8 bytes
  EXPECT_EQ(U32At(f, 654), 8u);
  // Each of the four blocks takes 14 + 2 * 2 = 18 bytes.
  EXPECT_EQ(f.size(), 662u + 4 * 18);
}

TEST(WriterTest, OddChannelCountRepeatsTheLastChannel) {
  TempDir dir;
  const std::vector<std::int16_t> a{1, 2}, b{3, 4}, c{5, 6};
  std::vector<ChannelSamples> data{{a}, {b}, {c}};
  // Four scales for three channels, because the repeated channel needs one as well.
  const double sf[] = {1, 1, 1, 1};
  ASSERT_EQ(create_pseudo_file(dir / "x.raw", 256, data, "", {}, sf, Client()), 0);
  // The repeat is added to the caller's own vector, so data must not be assumed unchanged after
  // the call.
  ASSERT_EQ(data.size(), 4u);
  const std::string f = ReadFile(dir / "x.raw");
  EXPECT_EQ(f.substr(f.size() - 4), std::string("\5\0\6\0", 4));
}

TEST(WriterTest, ShorterChannelsKeepTheFixedStride) {
  TempDir dir;
  const std::vector<std::int16_t> a{1, 2, 3}, b{9};
  std::vector<ChannelSamples> data{{a}, {b}};
  const double sf[] = {1, 1};
  ASSERT_EQ(create_pseudo_file(dir / "x.raw", 256, data, "", {}, sf, Client()), 0);
  const std::string f = ReadFile(dir / "x.raw");
  // Control block 8 bytes at 594, blocks at 602 and 622; the second block states 16 bytes.
  EXPECT_EQ(U32At(f, 602), 20u);
  // One sample gives 14 + 2 = 16 bytes. The block still starts a full stride of 20 after the
  // first, and nothing pads the file after it: 622 + 16 = 638.
  EXPECT_EQ(U32At(f, 622), 16u);
  EXPECT_EQ(f.size(), 638u);
}

TEST(WriterTest, SilentChannelIsZeros) {
  TempDir dir;
  const std::vector<std::int16_t> a{1, 2, 3};
  // A silent channel carries no samples, only a flag and the length it stands for.
  std::vector<ChannelSamples> data{{a}, {{}, true, 3}};
  const double sf[] = {1, DUMMYSCALEFACTOR};
  ASSERT_EQ(create_pseudo_file(dir / "x.raw", 256, data, "", {"C3", ""}, sf, Client()), 0);
  const std::string f = ReadFile(dir / "x.raw");
  EXPECT_EQ(f.substr(f.size() - 20), std::string("\x14", 1) + std::string(19, '\0'));
}

// Channels appended a block at a time, the blocks of each interleaved with the others' and of
// any size, give the bytes of the channels written whole: a longer channel cut to the first's
// length, a shorter one's block short, and silence as zeros.
TEST(RecordingWriterTest, BlocksOfAnySizeGiveTheBytesOfWholeChannels) {
  TempDir dir;
  std::vector<std::vector<std::int16_t>> samples(3);
  for (std::size_t c = 0; c < samples.size(); ++c) {
    samples[c].resize(c == 1 ? 70000 : c == 2 ? 40001 : 50000);  // longer, shorter
    // The unsigned subtraction wraps and the cast brings it back into range: channel 0 starts at
    // -32768, then -24849. Neighbouring samples differ, so a block put in the wrong place shows
    // up.
    for (std::size_t i = 0; i < samples[c].size(); ++i)
      samples[c][i] = static_cast<std::int16_t>((i * 7919 + c * 104729) % 65536 - 32768);
  }
  std::vector<ChannelSamples> whole;
  for (const auto& s : samples) whole.push_back({s});
  whole.push_back({.silent = true, .silent_length = 50000});
  const double sf[] = {0.25, 0.5, 1, DUMMYSCALEFACTOR};
  const std::vector<std::string> sites{"C3-A1", "C4", "P3", ""};
  ASSERT_TRUE(WriteRecording(dir / "whole.raw", 256, whole, "a comment", sites, sf, Client()));
  // Single samples, a small odd size, sizes on both sides of 32768, and one larger than any
  // channel, which appends everything in one pass.
  for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{32767},
                                  std::size_t{32769}, std::size_t{100000}}) {
    SCOPED_TRACE(block);
    const std::size_t lengths[] = {50000, 70000, 40001, 50000};
    auto w =
        RecordingWriter::Create(dir / "blocks.raw", 256, lengths, "a comment", sites, sf, Client());
    ASSERT_TRUE(w);
    // Runs to the longest channel's length. A channel that has ended has from equal to its size
    // and appends an empty span, which must succeed too.
    for (std::size_t at = 0; at < 70000; at += block) {
      for (std::size_t c = 0; c < samples.size(); ++c) {
        const std::size_t from = std::min(at, samples[c].size());
        const std::size_t n = std::min(block, samples[c].size() - from);
        ASSERT_TRUE(w->Append(c, std::span(samples[c]).subspan(from, n)));
      }
      // The last step is trimmed, so 70000 silent samples are appended to a channel declared with
      // 50000; the surplus must not reach the file.
      ASSERT_TRUE(w->AppendSilence(3, std::min(block, std::size_t{70000} - at)));
    }
    ASSERT_TRUE(w->Commit());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files on a failure.
    EXPECT_TRUE(ReadFile(dir / "blocks.raw") == ReadFile(dir / "whole.raw"));
  }
}

// Silence takes no write, yet the file holds its zeros: the same bytes as zeros written out,
// wherever the silent channel lies and however much of it is appended.
TEST(RecordingWriterTest, SilenceGivesTheBytesOfZerosWrittenOut) {
  struct Case {
    const char* name;
    std::size_t silent;  // the silent channel
    std::size_t count;   // its samples appended, past its length too
  };
  const Case cases[] = {
      {"last", 1, 5000},
      {"first", 0, 5000},
      {"past its length", 1, 7000},
      {"part of it", 1, 1234},
  };
  const std::vector<std::int16_t> ramp = [] {
    std::vector<std::int16_t> r(5000);
    // No value in this ramp is zero, so silence that spilled into the other channel would change
    // the bytes.
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::int16_t>(i * 13 - 20000);
    return r;
  }();
  const std::size_t lengths[] = {5000, 5000};
  const std::vector<std::string> sites{"C3", ""};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const bool written : {true, false}) {
      auto w = RecordingWriter::Create(dir / (written ? "zeros.raw" : "silence.raw"), 256, lengths,
                                       "", sites, {}, Client());
      ASSERT_TRUE(w);
      // With two channels, 1 - c.silent is the other one. When channel 0 is silent, channel 1 is
      // therefore written first.
      ASSERT_TRUE(w->Append(1 - c.silent, ramp));
      if (written) {
        ASSERT_TRUE(w->Append(c.silent, std::vector<std::int16_t>(c.count)));
      } else {
        ASSERT_TRUE(w->AppendSilence(c.silent, c.count));
      }
      ASSERT_TRUE(w->Commit());
    }
    const std::string zeros = ReadFile(dir / "zeros.raw");
    EXPECT_EQ(zeros.size(), std::filesystem::file_size(dir / "silence.raw"));
    EXPECT_TRUE(ReadFile(dir / "silence.raw") == zeros);
  }
}

TEST(WriterTest, UnscaledValuesAreDividedByTheDummyScale) {
  TempDir dir;
  // Each quotient is cut toward zero and clamped to 16 bits: 1.0 gives 14, 5000.0 gives 32767,
  // 0.06 falls short of one step and gives 0, and -0.07 just passes one and gives -1.
  std::vector<std::vector<double>> data{{1.0, -1.0, 5000.0}, {-5000.0, 0.06, -0.07}};
  ASSERT_EQ(create_pseudo_file(dir / "x.raw", 256, data, "", {}, Client()), 0);
  const std::string f = ReadFile(dir / "x.raw");
  EXPECT_EQ(F64At(f, 278), DUMMYSCALEFACTOR);
  // Default sites take four entries? No: only as many labels as channels are given.
  const std::uint32_t cb_len = U32At(f, 594);
  const std::size_t b0 = 594 + cb_len;
  EXPECT_EQ(f.substr(b0 + 14, 6), std::string("\x0e\0\xf2\xff\xff\x7f", 6));
  EXPECT_EQ(f.substr(b0 + 20 + 14, 6), std::string("\0\x80\0\0\xff\xff", 6));
}

TEST(WriterTest, DestinationThatCannotBeCreatedGives1AndNoFile) {
  TempDir dir;
  const std::vector<std::int16_t> a{1};
  std::vector<ChannelSamples> data{{a}, {a}};
  const double sf[] = {1, 1};
  std::string error;
  // The failure comes back as 1 with a message naming the file, and the absent parent directory is
  // not created.
  EXPECT_EQ(create_pseudo_file(dir / "missing" / "x.raw", 256, data, "", {}, sf, Client(), &error),
            1);
  EXPECT_NE(error.find("x.raw"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// Text is padded to an even length of at least 8, after 8 bytes of entry header: 19 characters
// take 20 and give 28, while 2 take 8 and give 16.
TEST(MakeCbTest, StoredTextLengths) {
  struct Case {
    std::string text;
    std::uint16_t entry_length;
  };
  const Case cases[] = {
      {"09/16/1987 20:35:00", 28},  // 19 characters in 20 bytes
      {"12345678", 16},             // exactly 8: no NUL
      {"123456789", 18},            // 9 in 10
      {"ab", 16},                   // at least 8
  };
  for (const Case& c : cases) {
    const Bytes cb = _makecb(c.text, {});
    ASSERT_EQ(cb.size(), 8u + c.entry_length) << c.text;
    EXPECT_EQ(DecodeFixed32(cb.data()), cb.size());
    EXPECT_EQ(DecodeFixed16(cb.data() + 8), c.entry_length) << c.text;
    EXPECT_EQ(DecodeFixed16(cb.data() + 10), 0xF000);
    EXPECT_EQ(AsText(ByteSpan(cb).subspan(16, c.text.size())), c.text);
  }
  // An empty text adds no entry, leaving just the 8-byte block header that counts itself.
  const Bytes empty = _makecb("", {});
  EXPECT_EQ(empty, (Bytes{8, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(MakeCbTest, TextsAreStoredAsLatin1AndCut) {
  const std::string label = "J\xc3\xb8rn\xe2\x82\xac";  // "Jørn€"
  const std::vector<std::string> sites{label};
  const Bytes cb = _makecb("", sites);
  // The two UTF-8 bytes of ø become the single byte f8, and the euro sign, which Latin-1 lacks,
  // becomes a question mark. That makes five characters, padded with zeros to eight.
  EXPECT_EQ(AsText(ByteSpan(cb).subspan(16, 8)), std::string("J\xf8rn?\0\0\0", 8));
  const Bytes big = _makecb(std::string(40000, 'x'), {});
  EXPECT_EQ(DecodeFixed16(big.data() + 8), 8 + kMaxEntryText);
}

TEST(ReformatTest, ClampsAndTruncates) {
  const double values[] = {1.0, -1.0, 5000.0, -5000.0};
  const Bytes b = _reformat(DUMMYSCALEFACTOR, values);
  ASSERT_EQ(b.size(), 14u + 8);
  EXPECT_EQ(DecodeFixed32(b.data()), 22u);
  EXPECT_EQ(DecodeInt16(b.data() + 14), 14);
  EXPECT_EQ(DecodeInt16(b.data() + 16), -14);
  EXPECT_EQ(DecodeInt16(b.data() + 18), 32767);
  EXPECT_EQ(DecodeInt16(b.data() + 20), -32768);
}

// The writer streams each channel through the same encoder as _reformat, in pieces: every data
// block in the file, whatever its length or source, is _reformat of the samples it holds.
TEST(ReformatTest, WrittenBlocksAreReformatOfTheirSamples) {
  std::vector<std::int16_t> ramp(70000);  // more than two of the encoder's pieces
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(i * 7 - 30000);
  const std::vector<std::int16_t> zeros(ramp.size(), 0);
  // Both spans view ramp, which must outlive them and must not be resized.
  const std::span<const std::int16_t> all(ramp), first3 = all.first(3);
  struct Case {
    const char* what;
    ChannelSamples first, second;
    std::span<const std::int16_t> want_first, want_second;
  };
  const Case cases[] = {
      {"long and silent", {all}, {{}, true, ramp.size()}, all, zeros},
      {"second shorter", {all.first(5)}, {first3}, all.first(5), first3},
      {"second longer is cut", {first3}, {all.first(9)}, first3, first3},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<ChannelSamples> data{c.first, c.second};
    const double sf[] = {1.0, 1.0};
    ASSERT_EQ(create_pseudo_file(dir / "x.raw", 256, data, "", {}, sf, Client()), 0) << c.what;
    const std::string f = ReadFile(dir / "x.raw");
    const std::uint32_t stride = U32At(f, 266);
    // With two channels the headers start at 270, and the block offset is 16 bytes into a header.
    std::size_t at = U32At(f, 270 + 16);  // the first channel's first block
    for (std::span<const std::int16_t> want : {c.want_first, c.want_second}) {
      const Bytes block = _reformat(want);
      // Keeps substr from throwing on an offset past the end, and from returning a shortened
      // block.
      ASSERT_LE(at + block.size(), f.size()) << c.what;
      EXPECT_EQ(f.substr(at, block.size()), std::string(AsText(block))) << c.what;
      // Advances by the stride rather than by block.size(), which is smaller for a short channel.
      at += stride;
    }
  }
}

}  // namespace
}  // namespace corvane::raw

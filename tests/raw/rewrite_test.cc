/*
 * Checks the two operations that change a recording's bytes: writing a new client into its header,
 * and copying it under a fixed client code, optionally trimmed to a range of samples. Source files
 * are either converted by create_pseudo_file or built field by field and then damaged at chosen
 * offsets. The tests run an operation, read the files back as byte strings and compare them at
 * fixed positions, so they state both what must change and what must stay. Failures are checked
 * for the code, the message and the files left in the folder. One test installs a process-wide
 * write hook and has to remove it again.
 */
#include "raw/rewrite.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#endif

#include <filesystem>
#include <numeric>

#include "raw/compat.h"
#include "raw/layout.h"
#include "raw/writer.h"
#include "support/raw_builder.h"
#include "support/temp_dir.h"
#include "util/file.h"

namespace corvane::raw {
namespace {

namespace fs = std::filesystem;
using corvane::testing::BuildRaw;
using corvane::testing::DefaultRawSpec;
using corvane::testing::RawDataBlock;
using corvane::testing::RawImage;
using corvane::testing::RawSpec;
using corvane::testing::ReadFile;
using corvane::testing::TempDir;
using corvane::testing::WriteFile;

// Does no bounds check: the caller must know that four bytes follow `at`. The cast to unsigned
// bytes keeps values above 127 from being read as negative.
std::uint32_t U32At(const std::string& f, std::size_t at) {
  return DecodeFixed32(reinterpret_cast<const std::uint8_t*>(f.data()) + at);
}
std::int16_t I16At(const std::string& f, std::size_t at) {
  return DecodeInt16(reinterpret_cast<const std::uint8_t*>(f.data()) + at);
}
// Gives the form of a text field in the file: zero bytes fill it up to `width`, and a longer text
// is cut there.
std::string Padded(std::string_view s, std::size_t width) {
  std::string out(s);
  out.resize(width, '\0');
  return out;
}

// The code and name differ from what the operations write, so a field left unchanged shows up in
// the comparisons.
ClientRecord Client() {
  return {"OLD", "Old Name", 731000, "F", 733184, 36000};
}

// Channel c holds 1000 samples c * 10000 + i for i = 0..999.
std::vector<std::vector<std::int16_t>> Ramp(std::size_t channels, std::size_t n = 1000) {
  std::vector<std::vector<std::int16_t>> out(channels, std::vector<std::int16_t>(n));
  // The value tells both channel and position: 20100 is sample 100 of channel 2. Four channels of
  // 1000 samples reach 30999, which fits 16 bits; a fifth would start at 40000 and overflow.
  for (std::size_t c = 0; c < channels; ++c)
    for (std::size_t i = 0; i < n; ++i) out[c][i] = static_cast<std::int16_t>(c * 10000 + i);
  return out;
}

// Writes a converted recording of `channels` ramps (format 106 for 2, 110 for 4).
void WriteConverted(const fs::path& p, std::size_t channels) {
  // Built once for all calls. It has four channels, so `channels` must not be above 4.
  static const auto ramps = Ramp(4);
  std::vector<ChannelSamples> data;
  for (std::size_t c = 0; c < channels; ++c) data.push_back({ramps[c]});
  std::vector<double> sf(channels, 0.5);
  // A failure here leaves just this helper: the calling test is marked as failed but runs on.
  ASSERT_EQ(create_pseudo_file(p, 256, data, "a comment", kDefaultSites, sf, Client()), 0);
}

// Sorted because a directory is walked in no particular order. Folders are listed too, but not
// what is inside them.
std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// The differing byte positions of two equally long files, as [first, last] runs.
std::vector<std::pair<std::size_t, std::size_t>> DiffRuns(const std::string& a,
                                                          const std::string& b) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  // Neighbouring positions are merged: differences at 14, 15, 16 and 20 give [14, 16] and [20,
  // 20]. Bytes beyond the shorter text are not looked at, so callers compare the sizes first.
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (!runs.empty() && runs.back().second + 1 == i)
      runs.back().second = i;
    else
      runs.push_back({i, i});
  }
  return runs;
}

// --- writeheader -------------------------------------------------------------------------

TEST(WriteHeaderTest, ChangesOnlyTheClientFields) {
  TempDir dir;
  WriteConverted(dir / "a.raw", 2);
  const std::string before = ReadFile(dir / "a.raw");
  ASSERT_EQ(writeheader(dir / "a.raw", "C0042", "Test Client"), kRewriteDone);
  const std::string after = ReadFile(dir / "a.raw");
  ASSERT_EQ(after.size(), before.size());
  // These four slices cover the whole file without a gap: 0 to 13, the code at 14 to 45, the name
  // at 46 to 109, and the rest from 110.
  EXPECT_EQ(after.substr(0, 14), before.substr(0, 14));
  EXPECT_EQ(after.substr(14, 32), Padded("C0042", 32));
  EXPECT_EQ(after.substr(46, 64), Padded("Test Client", 64));
  EXPECT_EQ(after.substr(110), before.substr(110));
}

TEST(WriteHeaderTest, CutsLongTextsAndStoresLatin1) {
  struct Case {
    std::string code, name;
    std::string stored_code, stored_name;
  };
  // A text that fills its field has no zero byte after it. An empty one must clear the old text
  // completely. Letters that Latin-1 has become one byte, ë as eb and ü as fc, while the euro
  // sign, which it lacks, becomes a question mark.
  const Case cases[] = {
      {std::string(40, 'c'), std::string(70, 'n'), std::string(32, 'c'), std::string(64, 'n')},
      {"", "", Padded("", 32), Padded("", 64)},
      {"Zo\xc3\xab", "J\xc3\xbcrgen \xe2\x82\xac", Padded("Zo\xeb", 32), Padded("J\xfcrgen ?", 64)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteConverted(dir / "a.raw", 2);
    ASSERT_EQ(writeheader(dir / "a.raw", c.code, c.name), kRewriteDone) << c.code;
    const std::string f = ReadFile(dir / "a.raw");
    EXPECT_EQ(f.substr(14, 32), c.stored_code);
    EXPECT_EQ(f.substr(46, 64), c.stored_name);
    // The name field ends at 46 + 64 = 110, where this number starts, so one byte too many, such
    // as a terminator after 64 characters, would damage it.
    EXPECT_EQ(U32At(f, 110), 59999u) << "the machine id after the name is untouched";
  }
}

// Files that are not RAW recordings of a known version: both operations give the same code,
// change nothing and create nothing.
TEST(RewriteTest, RejectsFilesThatAreNotRecordings) {
  // 300 bytes are enough for the 270-byte main header, so these files are refused for their
  // content and not for their length.
  std::string riff = std::string(300, '\0');
  riff.replace(0, 4, "RIFF");
  std::string v105 = std::string(300, '\0');
  // The explicit length 6 is needed: the literal contains a zero byte, and without the length the
  // text would end before it. Byte 4 is hexadecimal 69, version 105.
  v105.replace(0, 6, std::string("RAWD\x69\x00", 6));
  std::string v110 = v105;
  v110[4] = 110;
  // One byte short of the main header, to fix the limit exactly; the same content at full length
  // is accepted at the end of this test.
  std::string rawd269 = v110.substr(0, 269);
  struct Case {
    std::string name;
    std::optional<std::string> content;  // nullopt: no file; "<dir>": a folder
    int code;
  };
  const Case cases[] = {
      {"missing", std::nullopt, kRewriteCannotOpen},
      {"folder", "<dir>", kRewriteCannotOpen},
      {"empty", "", kRewriteCannotDecodeHeader},
      {"100 bytes", std::string(100, 'R'), kRewriteCannotDecodeHeader},
      {"269 bytes of a good header", rawd269, kRewriteCannotDecodeHeader},
      {"RIFF", riff, kRewriteNotRawd},
      {"version 105", v105, kRewriteBadVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path src = dir / "src.raw";
    // An optional without a value compares unequal to the text, so the "missing" case creates
    // nothing.
    if (c.content == "<dir>")
      fs::create_directory(src);
    else if (c.content)
      WriteFile(src, *c.content);
    std::string error;
    EXPECT_EQ(writeheader(src, "X", "Y", &error), c.code);
    EXPECT_NE(error.find("src.raw"), std::string::npos) << error;
    if (c.content && c.content != "<dir>") {
      EXPECT_EQ(ReadFile(src), *c.content);
    }
    // The Result form and the code form of an operation must agree in both code and message; the
    // same is checked for the copy below.
    const auto rewritten = RewriteClient(src, "X", "Y");
    ASSERT_FALSE(rewritten);
    EXPECT_EQ(rewritten.error(), (Error{c.code, error}));
    // Cleared so that a message left from writeheader cannot satisfy the check after the next
    // call.
    error.clear();
    EXPECT_EQ(MakeRawPartial(dir / "new.raw", src, 0, 10, &error), c.code);
    EXPECT_NE(error.find("src.raw"), std::string::npos) << error;
    const auto copied = CopyForStudyPool(dir / "new.raw", src, 0, 10);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), (Error{c.code, error}));
    EXPECT_FALSE(fs::exists(dir / "new.raw"));
  }
  // A good version-110 header with any content after it is accepted.
  TempDir dir;
  WriteFile(dir / "v110.raw", v110);
  EXPECT_EQ(writeheader(dir / "v110.raw", "X", "Y"), kRewriteDone);
}

// --- MakeRawPartial without a range ----------------------------------------------------------

TEST(MakeRawPartialTest, CopyWithoutRangeIsExactButForTheStamp) {
  TempDir dir;
  // A source path longer than 60 characters whose 60th character from the end is a two-byte
  // one: the name keeps it (as one Latin-1 byte) and nothing before it.
  const fs::path folder = dir.path() / fs::path(u8"xxxxxxxxxx\u00e9" + std::u8string(41, u8'y'));
  // The path ends in é, 41 times y, a separator and the 17 characters of the file name: 1 + 41 + 1
  // + 17 = 60. Counted in UTF-8 bytes it would be 61, and a cut at 60 bytes would split the é.
  fs::create_directories(folder);
  const fs::path src = folder / "IMPORT0805221.raw";
  WriteConverted(src, 2);
  ASSERT_EQ(MakeRawPartial(dir / "copy.raw", src), kRewriteDone);
  const std::string before = ReadFile(src);
  const std::string after = ReadFile(dir / "copy.raw");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, 14), before.substr(0, 14));
  EXPECT_EQ(after.substr(14, 32), Padded("STDYDATAPOOL", 32));
  const std::string tail = "\xe9" + std::string(41, 'y') +
                           static_cast<char>(fs::path::preferred_separator) + "IMPORT0805221.raw";
  EXPECT_EQ(after.substr(46, 64), Padded(tail, 64));
  EXPECT_EQ(after.substr(110), before.substr(110));
  // The two entries are the source's folder and the copy.
  EXPECT_EQ(FilesIn(dir.path()).size(), 2u) << "no temporary file is left";
}

TEST(MakeRawPartialTest, ShortSourcePathIsKeptWhole) {
  TempDir dir;
  WriteConverted(dir / "s.raw", 2);
  const fs::path cwd = fs::current_path();
  // The stamped name is the source path as it was passed, so a short one needs a relative path and
  // therefore a change of the working folder.
  fs::current_path(dir.path());
  const int code = MakeRawPartial("c.raw", "s.raw");
  // Restored before the result is checked: ASSERT_EQ returns on failure and would leave the
  // process in a folder that is about to be removed.
  fs::current_path(cwd);
  ASSERT_EQ(code, kRewriteDone);
  EXPECT_EQ(ReadFile(dir / "c.raw").substr(46, 64), Padded("s.raw", 64));
}

TEST(MakeRawPartialTest, ReplacesAnExistingCopyButNeverItsSource) {
  TempDir dir;
  WriteConverted(dir / "s.raw", 2);
  WriteFile(dir / "c.raw", "old copy");
  ASSERT_EQ(MakeRawPartial(dir / "c.raw", dir / "s.raw"), kRewriteDone);
  EXPECT_EQ(ReadFile(dir / "c.raw").size(), ReadFile(dir / "s.raw").size());

  const std::string source = ReadFile(dir / "s.raw");
  std::string error;
  // Source and destination are the same file, which is refused whatever the range, and the source
  // must keep its bytes.
  EXPECT_EQ(MakeRawPartial(dir / "s.raw", dir / "s.raw", 100, 199, &error), kRewriteCannotWrite);
  EXPECT_NE(error.find("source"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(dir / "s.raw"), source);
  EXPECT_EQ(FilesIn(dir.path()).size(), 2u);
}

// --- MakeRawPartial with a range ------------------------------------------------------------

struct Trimmed {
  // The byte offset of the block's header in the file, as the channel header gives it.
  std::uint32_t first_block;
  // In bytes and including the 14-byte block header: 100 samples give 214.
  std::uint32_t size;
};

// The first data block of channel `c` of a copy whose channel table is at `table`.
Trimmed FirstBlock(const std::string& f, std::size_t table, std::size_t c) {
  // Channel headers are 20 bytes apart and hold the offset of their first block at byte 16. For
  // channel 1 with the table at 270, that is byte 306.
  const std::uint32_t at = U32At(f, table + 20 * c + 16);
  return {at, U32At(f, at)};
}

TEST(MakeRawPartialTest, TrimMovesEachFirstBlockAndKeepsTheRange) {
  struct Case {
    std::size_t channels;
    std::size_t table;  // where the channel headers are
  };
  for (const Case& k : {Case{2, 270}, Case{4, 334}}) {
    SCOPED_TRACE(k.channels);
    TempDir dir;
    WriteConverted(dir / "s.raw", k.channels);
    ASSERT_EQ(MakeRawPartial(dir / "c.raw", dir / "s.raw", 100, 199), kRewriteDone);
    const std::string src = ReadFile(dir / "s.raw");
    const std::string copy = ReadFile(dir / "c.raw");
    ASSERT_EQ(copy.size(), src.size());
    // Bytes 14 to 109 are the stamped client code and name; the changes allowed per channel are
    // added in the loop.
    std::vector<std::pair<std::size_t, std::size_t>> expected_diffs{{14, 109}};
    for (std::size_t c = 0; c < k.channels; ++c) {
      const Trimmed old = FirstBlock(src, k.table, c);
      const Trimmed now = FirstBlock(copy, k.table, c);
      // Trimming moves no samples. A new header is written 100 * 2 = 200 bytes further on, over
      // old samples 93 to 99, so that it ends exactly where sample 100 starts.
      EXPECT_EQ(now.first_block, old.first_block + 200);
      // Both ends of the range are kept: 100 to 199 are 100 samples, 14 + 200 bytes.
      EXPECT_EQ(now.size, 214u);
      // The rest of the block header is unchanged, next offset included.
      EXPECT_EQ(copy.substr(now.first_block + 4, 10), src.substr(old.first_block + 4, 10));
      for (std::size_t i = 0; i < 100; ++i)
        ASSERT_EQ(I16At(copy, now.first_block + 14 + 2 * i), std::int16_t(c * 10000 + 100 + i));
      // Per channel two places may change: the 4-byte offset in the channel header and the 14
      // bytes of the new block header.
      expected_diffs.push_back({k.table + 20 * c + 16, k.table + 20 * c + 19});
      expected_diffs.push_back({now.first_block, now.first_block + 13});
    }
    // Nothing else changed: the bytes before each new header stay, unreferenced.
    std::vector<std::pair<std::size_t, std::size_t>> diffs = DiffRuns(src, copy);
    // Runs may be narrower than the fields where a byte happens to be equal; check containment.
    for (const auto& [a, b] : diffs) {
      bool inside = false;
      for (const auto& [lo, hi] : expected_diffs) inside |= lo <= a && b <= hi;
      EXPECT_TRUE(inside) << "unexpected change at bytes " << a << ".." << b;
    }
  }
}

// A channel's rate divisor scales the shift and the kept byte count; a range beyond the first
// block is cut to the block, so a trimmed block never reaches into the next one.
TEST(MakeRawPartialTest, RateDivisorAndRangesBeyondTheBlock) {
  struct Case {
    std::string name;
    std::uint8_t divisor;
    std::uint64_t start, end;
    // Both in bytes: how far the block header moves, and the new block size with its header.
    std::uint32_t shift, size;
  };
  // Start and length are divided by the divisor and rounded down to whole samples. With divisor 3,
  // start 100 gives 33 samples, 66 bytes, and the 100 positions of the range also give 33. With
  // divisor 2, 101 gives 50. Start 900 leaves 2000 - 1800 = 200 bytes however large the end is.
  // The UINT64_MAX cases fix that adding one to the length or doubling the start must not wrap
  // around.
  const Case cases[] = {
      {"divisor 2, start 101", 2, 101, 300, 100, 14 + 200},
      {"divisor 3", 3, 100, 199, 66, 14 + 66},
      {"divisor 1, single sample", 1, 5, 5, 10, 14 + 2},
      {"end beyond the block", 1, 900, 5000, 1800, 14 + 200},
      {"end far beyond", 1, 0, UINT64_MAX, 0, 14 + 2000},
      {"start beyond the block", 1, 2000, 2100, 2000, 14},
      {"start far beyond", 1, UINT64_MAX - 1, UINT64_MAX, 2000, 14},
      {"divisor 2, end beyond", 2, 1000, 9000, 1000, 14 + 1000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    RawSpec spec = DefaultRawSpec(106, 2);
    const auto ramps = Ramp(2);
    for (std::size_t c = 0; c < 2; ++c) {
      spec.channels[c].header.rate_divisor = k.divisor;
      spec.channels[c].blocks = {RawDataBlock{ramps[c], std::nullopt}};
    }
    const RawImage img = BuildRaw(spec);
    WriteFile(dir / "s.raw", img.bytes);
    ASSERT_EQ(MakeRawPartial(dir / "c.raw", dir / "s.raw", k.start, k.end), kRewriteDone);
    const std::string copy = ReadFile(dir / "c.raw");
    for (std::size_t c = 0; c < 2; ++c) {
      const Trimmed now = FirstBlock(copy, 270, c);
      EXPECT_EQ(now.first_block, img.data[c][0] + k.shift);
      EXPECT_EQ(now.size, k.size);
      // The old block ends here. Even a start far beyond it puts the bare header inside the block,
      // at the last 14 bytes.
      EXPECT_LE(now.first_block + now.size, img.data[c][0] + 14 + 2000);
      // A block of 14 bytes has no samples; what follows it belongs to something else in the file.
      if (now.size > 14) {
        EXPECT_EQ(I16At(copy, now.first_block + 14), std::int16_t(c * 10000 + k.shift / 2));
      }
    }
  }
}

TEST(MakeRawPartialTest, BlockCutShortByTheEndOfTheFileIsClamped) {
  TempDir dir;
  RawSpec spec = DefaultRawSpec(106, 2);
  const auto ramps = Ramp(2);
  spec.channels[0].blocks = {RawDataBlock{ramps[0], std::nullopt}};
  spec.channels[1].blocks = {RawDataBlock{ramps[1], std::nullopt}};
  RawImage img = BuildRaw(spec);
  img.bytes.resize(img.data[1][0] + 14 + 100);  // channel 1 keeps 50 of its 1000 samples
  WriteFile(dir / "s.raw", img.bytes);
  ASSERT_EQ(MakeRawPartial(dir / "c.raw", dir / "s.raw", 40, 199), kRewriteDone);
  const std::string copy = ReadFile(dir / "c.raw");
  // Channel 0 is complete, so 40 to 199 gives 160 samples, 320 bytes.
  EXPECT_EQ(FirstBlock(copy, 270, 0).size, 14u + 320);
  EXPECT_EQ(FirstBlock(copy, 270, 1).first_block, img.data[1][0] + 80);
  // The file holds samples 0 to 49 of this channel. From 40 on that leaves 10 samples, 20 bytes,
  // although the block header states 1000.
  EXPECT_EQ(FirstBlock(copy, 270, 1).size, 14u + 20);
}

// Channels that cannot be trimmed are left as they are, the others are trimmed, and the last
// problem met is returned.
TEST(MakeRawPartialTest, UntrimmableChannelsAreNotedAndSkipped) {
  // Ways to spoil one channel. kNoBlock differs from the others: a channel without data has
  // nothing to trim, so it is skipped without a note and the code stays kRewriteDone.
  enum Fault { kNone, kPastEnd, kSizeZero, kDivisorZero, kNoBlock };
  struct Case {
    std::string name;
    std::vector<Fault> faults;  // per channel
    int code;
  };
  // The returned code is that of the last faulty channel in channel order, not of the gravest or
  // highest: a divisor 0 in channel 0 followed by an unreadable block in channel 2 returns the
  // code for the block.
  const Case cases[] = {
      {"block header past the end", {kPastEnd, kNone, kNone}, kRewriteBlockUnreadable},
      {"size 0", {kNone, kSizeZero, kNone}, kRewriteBlockEmpty},
      {"rate divisor 0", {kDivisorZero, kNone, kNone}, kRewriteNoRateDivisor},
      {"no first block", {kNoBlock, kNone, kNone}, kRewriteDone},
      {"last noted wins: 10 then 11", {kPastEnd, kSizeZero, kNone}, kRewriteBlockEmpty},
      {"last noted wins: 12 then 10", {kDivisorZero, kNone, kPastEnd}, kRewriteBlockUnreadable},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    RawSpec spec = DefaultRawSpec(110, k.faults.size());
    const auto ramps = Ramp(k.faults.size(), 300);
    for (std::size_t c = 0; c < k.faults.size(); ++c)
      spec.channels[c].blocks = {RawDataBlock{ramps[c], std::nullopt}};
    RawImage img = BuildRaw(spec);
    for (std::size_t c = 0; c < k.faults.size(); ++c) {
      const std::size_t ch = img.channel_header(c);
      switch (k.faults[c]) {
        case kNone:
          break;
        case kPastEnd:
          // Leaves 13 bytes after the offset, one fewer than a block header needs.
          img.SetU32(ch + 16, static_cast<std::uint32_t>(img.bytes.size() - 13));
          break;
        case kSizeZero:
          // The size is the first field of the block header, so this changes the block and not the
          // channel header.
          img.SetU32(img.data[c][0], 0);
          break;
        case kDivisorZero:
          img.SetU8(ch + 2, 0);
          break;
        case kNoBlock:
          img.SetU32(ch + 16, 0);
          break;
      }
    }
    WriteFile(dir / "s.raw", img.bytes);
    std::string error;
    ASSERT_EQ(MakeRawPartial(dir / "c.raw", dir / "s.raw", 10, 19, &error), k.code) << error;
    // The same copy through CopyForStudyPool: written, so no failure; its notes tell the rest.
    const auto notes = CopyForStudyPool(dir / "d.raw", dir / "s.raw", 10, 19);
    ASSERT_TRUE(notes) << notes.error().message;
    EXPECT_EQ(notes->last, k.code);
    EXPECT_EQ(notes->lines, error);
    // The stamp is taken from the source path, so two copies of one source are equal whatever they
    // are called.
    EXPECT_EQ(ReadFile(dir / "d.raw"), ReadFile(dir / "c.raw"));
    const std::string src = img.text();
    const std::string copy = ReadFile(dir / "c.raw");
    ASSERT_EQ(copy.size(), src.size());
    std::size_t noted = 0;
    for (std::size_t c = 0; c < k.faults.size(); ++c) {
      const std::size_t ch = img.channel_header(c);
      if (k.faults[c] == kNone) {
        // Samples 10 to 19: the header moves 10 * 2 = 20 bytes, and the block shrinks to 14 + 20 =
        // 34.
        EXPECT_EQ(U32At(copy, ch + 16), img.data[c][0] + 20);
        EXPECT_EQ(U32At(copy, img.data[c][0] + 20), 34u);
      } else {
        EXPECT_EQ(copy.substr(ch, 20), src.substr(ch, 20)) << "channel " << c << " untouched";
        if (k.faults[c] != kNoBlock) {
          ++noted;
          EXPECT_NE(error.find("channel " + std::to_string(c)), std::string::npos) << error;
        }
      }
    }
    // Notes are separated by line breaks with none after the last, so the number of notes is the
    // breaks plus one, or 0 for an empty text. Two faults give one break and count as 2.
    EXPECT_EQ(
        static_cast<std::size_t>(std::count(error.begin(), error.end(), '\n')) + !error.empty(),
        noted)
        << error;
  }
}

TEST(MakeRawPartialTest, HugeChannelCountInASmallFileEndsQuickly) {
  TempDir dir;
  RawSpec spec = DefaultRawSpec(104, 1);
  spec.channels[0].blocks = {RawDataBlock{Ramp(1, 50)[0], std::nullopt}};
  // A table of 65535 headers would take 1310700 bytes, while the file holds one channel of 50
  // samples.
  spec.header.numberchannels = 65535;
  spec.keep_numberchannels = true;
  WriteFile(dir / "s.raw", BuildRaw(spec).bytes);
  std::string error;
  // The samples after the first channel header read as a few more channel headers pointing
  // nowhere; then the table runs past the end of the file and the loop stops.
  EXPECT_EQ(MakeRawPartial(dir / "c.raw", dir / "s.raw", 0, 9, &error), kRewriteBlockUnreadable);
  // Bounds the notes: the loop must end at the first channel header that does not fit in the file
  // and not add a note for each of the 65535 stated channels.
  EXPECT_LT(std::count(error.begin(), error.end(), '\n'), 10) << error;
  EXPECT_NE(error.find("its channel header at byte"), std::string::npos) << error;
}

TEST(MakeRawPartialTest, StartAfterEndIsRefusedBeforeCopying) {
  TempDir dir;
  WriteConverted(dir / "s.raw", 2);
  std::string error;
  // Start equal to end is valid and keeps one sample; a start above the end is refused before a
  // destination file appears.
  EXPECT_EQ(MakeRawPartial(dir / "c.raw", dir / "s.raw", 200, 100, &error), kRewriteBadRange);
  EXPECT_NE(error.find("200"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir / "c.raw"));
}

// A copy that fails while being written leaves the destination as it was (absent, or the old
// file) and no temporary file.
TEST(MakeRawPartialTest, FailedWriteLeavesNoPartialCopy) {
  TempDir dir;
  WriteConverted(dir / "s.raw", 4);
  const std::uint64_t size = fs::file_size(dir / "s.raw");
  for (const bool existing : {false, true}) {
    // Fail the first write, one in the middle of the data, the header stamp, and the trim.
    for (const std::uint64_t fail_at : {std::uint64_t{0}, size / 2, size, size + 270}) {
      SCOPED_TRACE(::testing::Message() << "existing " << existing << ", fail at " << fail_at);
      // Written anew in each pass, so the comparison does not depend on the pass before.
      if (existing) WriteFile(dir / "c.raw", "the old copy");
      std::uint64_t calls = 0;
      // The hook is given the bytes written so far and answers whether the next write may go
      // ahead. Limit 0 refuses the first write. The count runs on when bytes are rewritten: after
      // `size` bytes the copy is complete and the header stamp is refused, and after 270 more the
      // first write of the trim.
      SetWriteFailureHook([&](const fs::path&, std::uint64_t written) {
        ++calls;
        return written < fail_at;
      });
      std::string error;
      const int code = MakeRawPartial(dir / "c.raw", dir / "s.raw", 100, 199, &error);
      // Must come before any check can leave the test: the hook is shared by the whole process and
      // refers to local variables of this pass.
      SetWriteFailureHook(nullptr);
      // Shows that the writes really pass through the hook, so that the failure below is the one
      // asked for.
      EXPECT_GT(calls, 0u);
      EXPECT_EQ(code, kRewriteCannotWrite);
      EXPECT_NE(error.find("c.raw"), std::string::npos) << error;
      if (existing)
        EXPECT_EQ(ReadFile(dir / "c.raw"), "the old copy");
      else
        EXPECT_FALSE(fs::exists(dir / "c.raw"));
      // The source and, if there was one, the old copy; one more would be a leftover temporary
      // file.
      EXPECT_EQ(FilesIn(dir.path()).size(), existing ? 2u : 1u);
    }
  }
}

}  // namespace
}  // namespace corvane::raw

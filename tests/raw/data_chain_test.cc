// A channel's counts read a block at a time: the same counts as the whole-recording reader, in
// blocks of any size, across data blocks, with the "PB=422p " correction and without blocks,
// and from any count reached by Seek.
#include "raw/data_chain.h"

#include <gtest/gtest.h>

#include "raw/recording.h"
#include "support/raw_builder.h"
#include "support/temp_dir.h"

namespace corvane::raw {
namespace {

using testing::BuildRaw;
using testing::DefaultRawSpec;
using testing::TempDir;

// Every count of `counts`, read `max` at a time.
std::vector<std::int16_t> ReadAll(ChannelCounts& counts, std::size_t max) {
  std::vector<std::int16_t> all, block;
  for (;;) {
    auto read = counts.Read(max, &block);
    EXPECT_TRUE(read) << read.error().message;
    if (!read || block.empty()) return all;
    EXPECT_LE(block.size(), max);
    all.insert(all.end(), block.begin(), block.end());
  }
}

TEST(ChannelCountsTest, BlocksOfAnySizeGiveTheCountsOfTheWholeReader) {
  struct Case {
    const char* name;
    bool corrected;
  };
  for (const Case& c : {Case{"plain", false}, Case{"PB=422p correction", true}}) {
    testing::RawSpec spec = DefaultRawSpec(110, 4);
    if (c.corrected) spec.extended.filler = std::string("PB=422p ") + std::string(9, '\0');
    spec.channels[0].header.device_type = 1;
    spec.channels[0].blocks = {{{80, -8, -9, 7, -32768}}, {{1}}, {{}}, {{3, 4, 5, 6, 7, 8, 9}}};
    // A block of an odd number of bytes: its last byte is no count.
    spec.channels[1].blocks = {{{1, 2, 3}, 14 + 5}, {{-4, 5}}};
    spec.channels[2].blocks = {};
    spec.channels[3].blocks = {{{32767}}};
    TempDir dir;
    testing::WriteFile(dir / "r.raw", BuildRaw(spec).bytes);
    auto file = RandomAccessFile::Open(dir / "r.raw");
    ASSERT_TRUE(file);
    auto whole = ReadRecording(*file);
    ASSERT_TRUE(whole) << whole.error().message;
    for (std::size_t channel = 0; channel < 4; ++channel) {
      for (const std::size_t max : {1, 2, 3, 7, 1000}) {
        SCOPED_TRACE(::testing::Message()
                     << c.name << ", channel " << channel << ", " << max << " at a time");
        auto counts = ChannelCounts::Open(*file, channel);
        ASSERT_TRUE(counts) << counts.error().message;
        EXPECT_EQ(counts->size(), whole->counts[channel].size());
        EXPECT_EQ(ReadAll(*counts, max), whole->counts[channel]);
      }
    }
  }
}

TEST(ChannelCountsTest, SeekStartsTheReadAtAnyCount) {
  testing::RawSpec spec = DefaultRawSpec(110, 3);
  // Blocks of 3, 0, 1 and 4 counts, then one of an odd number of bytes.
  spec.channels[0].blocks = {{{1, 2, 3}}, {{}}, {{4}}, {{5, 6, 7, 8}}, {{9, 10}, 14 + 3}};
  spec.channels[1].blocks = {{{-1, -2}}};
  spec.channels[2].blocks = {};
  TempDir dir;
  testing::WriteFile(dir / "r.raw", BuildRaw(spec).bytes);
  auto file = RandomAccessFile::Open(dir / "r.raw");
  ASSERT_TRUE(file);
  auto whole = ReadRecording(*file);
  ASSERT_TRUE(whole) << whole.error().message;
  for (std::size_t channel = 0; channel < 3; ++channel) {
    const std::vector<std::int16_t>& all = whole->counts[channel];
    auto counts = ChannelCounts::Open(*file, channel);
    ASSERT_TRUE(counts) << counts.error().message;
    // Every index, the ends and past them, each after a read that moved the position.
    for (std::uint64_t index = 0; index <= all.size() + 2; ++index) {
      for (const std::size_t max : {1, 2, 1000}) {
        SCOPED_TRACE(::testing::Message()
                     << "channel " << channel << ", from " << index << ", " << max << " at a time");
        std::vector<std::int16_t> first;
        ASSERT_TRUE(counts->Read(2, &first));
        counts->Seek(index);
        const std::vector<std::int16_t> want(
            all.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(index, all.size())),
            all.end());
        EXPECT_EQ(ReadAll(*counts, max), want);
      }
    }
  }
}

TEST(ChannelCountsTest, FailsAsTheWholeReaderDoes) {
  testing::RawSpec cut = DefaultRawSpec(106);
  cut.channels[0].blocks = {{{1, 2, 3}}};
  testing::RawImage img = BuildRaw(cut);
  img.bytes.resize(img.bytes.size() - 2);  // the data block runs past the end
  TempDir dir;
  testing::WriteFile(dir / "cut.raw", img.bytes);
  auto file = RandomAccessFile::Open(dir / "cut.raw");
  ASSERT_TRUE(file);
  auto counts = ChannelCounts::Open(*file, 0);
  ASSERT_FALSE(counts);
  EXPECT_EQ(counts.error().code, kReadFailed);
  EXPECT_EQ(counts.error(), rawread(*file, 0).error());
  EXPECT_EQ(ChannelCounts::Open(*file, 7).error().code, kNoSuchChannel);
}

}  // namespace
}  // namespace corvane::raw

// Damaged recordings run through every reader: every truncation length of a small file, cyclic
// chains, links past the end, and fields that would otherwise loop or read outside the file.
// Every reader must end, stay inside the file and give either what it read or its failure
// result.
#include <gtest/gtest.h>

#include "raw/compat.h"
#include "raw/reader.h"
#include "raw/reader_test_util.h"

namespace corvane::raw {
namespace {

using corvane::testing::BuildRaw;
using corvane::testing::DefaultRawSpec;
using corvane::testing::RawEvent;
using corvane::testing::RawImage;
using corvane::testing::RawSite;
using corvane::testing::RawSpec;
using corvane::testing::TempDir;

// Format 106, clock rate 1 (so the length text counts samples):
//   control block A at 630 (site C3, comment "hi"), 40 bytes; B at 670 (site C4, event 5),
//   40 bytes; channel 0: blocks at 710 (3 samples) and 730 (2 samples); channel 1: a block at
//   748 (4 samples). 770 bytes.
RawImage Small() {
  RawSpec spec = DefaultRawSpec(106, 2);
  spec.header.clockrate = 1;
  spec.channels[0].blocks = {{{1, 2, 3}}, {{4, 5}}};
  spec.channels[1].blocks = {{{6, 7, 8, 9}}};
  spec.control = {{{RawSite(0, "C3"), RawEvent(0, 0, "hi")}}, {{RawSite(1, "C4"), RawEvent(5, 9)}}};
  RawImage img = BuildRaw(spec);
  EXPECT_EQ(img.bytes.size(), 770u);
  EXPECT_EQ(img.control_blocks, (std::vector<std::uint32_t>{630, 670}));
  EXPECT_EQ(img.data, (std::vector<std::vector<std::uint32_t>>{{710, 730}, {748}}));
  return img;
}

// What each reader gives; nullopt stands for its failure result.
struct Want {
  std::optional<std::uint64_t> info_samples;  // rawinfo: first channel's samples
  std::size_t info_events = 0;
  std::optional<std::size_t> cb_entries;     // rawcb: entries when status is 0
  std::optional<std::string> length;         // rawdate: the length text after the date
  std::optional<std::size_t> read0_samples;  // rawread of channel 0 ...
  int read0_error = 0;                       // ... or its code
  bool params = true;                        // rawparams succeeds
  bool listed = true;                        // rawlist gives a line
  bool lcode = true;                         // rawheaderfield LCODE succeeds
};

Want Full() {
  Want w;
  w.info_samples = 5;
  w.info_events = 2;
  w.cb_entries = 4;
  w.length = " { 0:05}";
  w.read0_samples = 5;
  return w;
}

// The expected results for the small file cut to `n` bytes, derived from its layout.
Want Truncated(std::uint64_t n) {
  Want w;
  if (n < 270) {
    w.read0_error = kReadFailed;
    w.params = false;
    w.listed = false;
    w.lcode = false;
    return w;
  }
  // Length: channel headers 270..310; block headers end at 724, 744 (channel 0), 762.
  const std::uint64_t ch0 = (n >= 724 ? 3 : 0) + (n >= 744 ? 2 : 0);
  const std::uint64_t ch1 = n >= 762 ? 4 : 0;
  w.length = n < 310 ? "{err}" : LengthText(std::max(ch0, ch1));
  // rawinfo needs channel 0's first block header; the link to 730 ends the walk while it
  // points past the end, and a cut second header fails.
  if (n >= 724 && !(n > 730 && n < 744)) {
    w.info_samples = n >= 744 ? 5 : 3;
    w.info_events = 2;
  }
  // Control chain: A complete at 670; the link to B ends the walk while n == 670.
  const bool chain_ok = n == 670 || n >= 710;
  if (chain_ok) w.cb_entries = n == 670 ? 2 : 4;
  // rawread: the first block's samples end at 730; the second's at 748.
  if (n == 730 || n >= 748)
    w.read0_samples = n >= 748 ? 5 : 3;
  else
    w.read0_error = kReadFailed;
  w.params = n >= 310;
  w.listed = n >= 630 && chain_ok;
  w.lcode = n >= 630;
  return w;
}

struct Case {
  std::string name;
  Bytes bytes;
  Want want;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const RawImage base = Small();
  const auto with = [&](std::string name, auto mutate, auto adjust) {
    RawImage img = base;
    mutate(img);
    Want w = Full();
    adjust(w);
    cases.push_back({std::move(name), img.bytes, w});
  };
  const auto same = [](Want&) {};
  const std::uint32_t past = 5000;

  with(
      "control chain B -> A", [](RawImage& i) { i.SetControlNext(1, 630); }, same);
  with(
      "control chain A -> A", [](RawImage& i) { i.SetControlNext(0, 630); },
      [](Want& w) { w.info_events = 1, w.cb_entries = 2; });
  with(
      "control link past the end", [&](RawImage& i) { i.SetControlNext(0, past); },
      [](Want& w) { w.info_events = 1, w.cb_entries = 2; });
  with(
      "control chain start past the end", [&](RawImage& i) { i.SetU32(262, past); },
      [](Want& w) { w.info_samples.reset(), w.cb_entries.reset(), w.listed = false; });
  with(
      "control entry of length 0", [](RawImage& i) { i.SetU16(638, 0); },
      [](Want& w) { w.info_events = 0, w.cb_entries = 0; });
  with(
      "control entry longer than the file", [](RawImage& i) { i.SetU16(678, 0xFFFF); },
      [](Want& w) { w.info_samples.reset(), w.cb_entries.reset(), w.listed = false; });
  with(
      "control block length 2^32-1 over entries of length 1",
      [](RawImage& i) {
        i.SetU32(670, 0xFFFFFFFF);
        i.SetU16(678, 1);
        i.SetU16(694, 1);
      },
      [](Want& w) { w.info_samples.reset(), w.cb_entries.reset(), w.listed = false; });
  with(
      "data chain 730 -> 710", [](RawImage& i) { i.SetDataNext(0, 1, 710); }, same);
  with(
      "data chain 710 -> 710", [](RawImage& i) { i.SetDataNext(0, 0, 710); },
      [](Want& w) { w.info_samples = 3, w.length = " { 0:04}", w.read0_samples = 3; });
  with(
      "data link past the end", [&](RawImage& i) { i.SetDataNext(0, 0, past); },
      [](Want& w) { w.info_samples = 3, w.length = " { 0:04}", w.read0_samples = 3; });
  with(
      "first data block past the end",
      [&](RawImage& i) { i.SetU32(i.channel_header(0) + 16, past); },
      [](Want& w) {
        w.info_samples.reset(), w.length = " { 0:04}";
        w.read0_samples.reset(), w.read0_error = kReadFailed;
      });
  with(
      "data block size 2^32-1", [](RawImage& i) { i.SetU32(710, 0xFFFFFFFF); },
      [](Want& w) {
        w.info_samples = (0xFFFFFFFFull - 14 + 4) / 2;
        w.length = LengthText((0xFFFFFFFFull - 14) / 2 + 2);
        w.read0_samples.reset(), w.read0_error = kReadFailed;
      });
  with(
      "data block size 5", [](RawImage& i) { i.SetU32(710, 5); },
      [](Want& w) {
        w.info_samples = 0, w.length = " { 0:04}";
        w.read0_samples.reset(), w.read0_error = kReadFailed;
      });
  with(
      "channel table cut short", [](RawImage& i) { i.SetU16(116, 1000); },
      [](Want& w) { w.length = "{err}", w.params = false; });
  with(
      "clock rate 0", [](RawImage& i) { i.SetU16(114, 0); }, [](Want& w) { w.length = "{err}"; });
  with(
      "version 105", [](RawImage& i) { i.SetU16(4, 105); },
      [](Want& w) {
        w = Want{};
        w.read0_error = kInvalidVersion, w.params = false, w.listed = false, w.lcode = false;
      });

  for (std::uint64_t n = 0; n <= base.bytes.size(); ++n)
    cases.push_back({"cut to " + std::to_string(n),
                     Bytes(base.bytes.begin(), base.bytes.begin() + n), Truncated(n)});
  return cases;
}

TEST(CorruptFilesTest, EveryReaderEndsAndGivesWhatItReadOrItsFailure) {
  TempDir dir;
  const auto store = dir / "store";
  const auto path = store / "c1" / "x.raw";
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    corvane::testing::WriteFile(path, c.bytes);
    auto file = RandomAccessFile::Open(path);
    ASSERT_TRUE(file);
    const Want& w = c.want;

    const auto info = rawinfo(path, 0);
    EXPECT_EQ(info ? std::optional(info->samples) : std::nullopt, w.info_samples);
    if (info) {
      EXPECT_EQ(info->events.events.size(), w.info_events);
      EXPECT_EQ(info->clock_rate, DecodeFixed16(c.bytes.data() + 114));
    } else {
      EXPECT_EQ(info.error().code, kStatusFailed);
    }

    const ControlEntries cb = rawcb(path, 0);
    if (w.cb_entries) {
      EXPECT_EQ(cb.status, kStatusOk);
      EXPECT_EQ(cb.entries.size(), *w.cb_entries);
    } else {
      EXPECT_EQ(cb.status, kStatusFailed);
      EXPECT_TRUE(cb.entries.empty());
    }

    const auto date = rawdate(path, 0);
    EXPECT_EQ(date, w.length ? std::optional("2008-05-22 10:00" + *w.length) : std::nullopt);
    EXPECT_EQ(rawdatefromstring(c.bytes, 0).has_value(), w.length.has_value());

    const auto read0 = rawread(*file, 0);
    if (w.read0_samples) {
      ASSERT_TRUE(read0) << read0.error().message;
      std::size_t bytes = 0;
      for (const Bytes& s : *read0) bytes += s.size();
      EXPECT_EQ(bytes, 2 * *w.read0_samples);
    } else {
      ASSERT_FALSE(read0);
      EXPECT_EQ(read0.error().code, w.read0_error);
    }
    const auto values0 = rawreadvalues(*file, 0);
    // rawreadvalues also needs every channel's scale.
    EXPECT_EQ(values0 ? std::optional(values0->size()) : std::nullopt,
              w.params ? w.read0_samples : std::nullopt);
    rawread(*file, 1);  // must end and stay inside the file; its result is not checked here

    EXPECT_EQ(rawparams(*file).has_value(), w.params);
    EXPECT_EQ(rawheaderfield(*file, "LCODE", false).has_value(), w.lcode);
    EXPECT_EQ(rawheaderfield(*file, "CLOCKRATE", false).has_value(), w.length.has_value());

    const Catalogue cat = rawlist(store, "", 0, false);
    ASSERT_EQ(cat.lines.size(), w.listed ? 1u : 0u);
    if (w.listed && w.length) {
      EXPECT_EQ(cat.lines[0].substr(21, w.length->size()), *w.length);
    }
  }
}

}  // namespace
}  // namespace corvane::raw

/*
 * Builds small recordings, writes them to a temporary directory and checks what is read back from
 * their chain of control blocks. _raw_events takes an open file and the offset of the first block,
 * and sorts the entries into events and site labels; rawcb and ReadControlEntries take a path and
 * give the entries as stored. An entry of length zero ends either walk. Diagnostic text goes to a
 * sink that the tests read, not to standard output.
 */
#include "raw/events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "raw/compat.h"
#include "raw/debugprint.h"
#include "raw/reader_test_util.h"
#include "support/diagnostic_lines.h"

namespace corvane::raw {
namespace {

using corvane::testing::BuildRaw;
using corvane::testing::DefaultRawSpec;
using corvane::testing::DiagnosticLines;
using corvane::testing::RawCbEntry;
using corvane::testing::RawEvent;
using corvane::testing::RawSite;
using corvane::testing::TempDir;

// A maxlen of 0 means no limit. The search for a NUL covers only the first 999 bytes, so a text
// whose first NUL lies later comes back whole, with that NUL still in it.
TEST(CstringTest, CutsFixedWidthFields) {
  const std::string nul1("\0abc", 4), mid("ab\0cd", 5);
  const std::string long_nul = std::string(1000, 'x') + std::string(1, '\0') + "y";
  struct Case {
    std::string text;
    std::size_t maxlen;
    std::string want;
  } cases[] = {
      {"C3\0\0\0\0\0\0", 8, "C3"},
      {nul1, 4, ""},
      {mid, 0, "ab"},
      {"ABCDEFGH", 8, "ABCDEFGH"},      // fills its field: no NUL
      {"ABCDEFGHIJ", 8, "ABCDEFGH"},    // cut to maxlen
      {"ABCDEFGHIJ", 0, "ABCDEFGHIJ"},  // no NUL, no maxlen: whole
      {mid, 2, "ab"},                   // NUL just past maxlen: cut to maxlen
      {long_nul, 0, long_nul},          // NUL past the first 999: whole
      {"", 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cstring(c.text, c.maxlen), c.want) << "maxlen " << c.maxlen << " text " << c.text;
}

// Builds the file, then starts the walk at its first control block. A spec without control blocks
// passes base 0, which gives an empty record and not a failure. The directory is declared first,
// so it outlives the open file.
std::optional<EventList> EventsOf(const corvane::testing::RawSpec& spec) {
  TempDir dir;
  const auto img = BuildRaw(spec);
  RandomAccessFile f = WriteAndOpen(dir, img.bytes);
  return _raw_events(f, img.control_blocks.empty() ? 0 : img.control_blocks[0], 0);
}

// The number in Sites is the highest channel seen plus one, not the number of labels: entries for
// channels 0 and 3 give 4. In the stream case 18 is 16 + 2, so the entry belongs to channel 2, and
// its time 5 is too late to replace P3.
TEST(RawEventsTest, SiteLabelRules) {
  struct Case {
    const char* what;
    std::vector<RawCbEntry> entries;
    Sites want;
  } cases[] = {
      {"first label counts", {RawSite(0, "C3"), RawSite(0, "Fz", 5)}, {1, {"C3", "", "", ""}}},
      {"later one with time below 3 replaces",
       {RawSite(0, "C3"), RawSite(0, "Fz", 2)},
       {1, {"Fz", "", "", ""}}},
      {"time 3 does not replace", {RawSite(1, "C3"), RawSite(1, "Fz", 3)}, {2, {"", "C3", "", ""}}},
      {"empty label still counts", {RawSite(0, "C3"), RawSite(3, "")}, {4, {"C3", "", "", ""}}},
      {"channels above 3 are not in the record", {RawSite(5, "O1")}, {0, {"", "", "", ""}}},
      {"stream bits name the channel",
       {RawSite(2, "P3"), RawSite(18, "x", 5)},
       {3, {"", "", "P3", ""}}},
      {"no entries", {}, {0, {"", "", "", ""}}},
  };
  for (const Case& c : cases) {
    auto spec = DefaultRawSpec(106);
    spec.control = {{c.entries}};
    const auto got = EventsOf(spec);
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(got->sites, c.want) << c.what;
  }
}

// The other kinds carry no text even when the entry holds some: "ignored" is stored with kind 5
// and comes back as nullopt. Events keep the order of the chain, and the site entry between them
// goes to the sites record.
TEST(RawEventsTest, EventsKeepTextOnlyForKinds0And19) {
  auto spec = DefaultRawSpec(110, 4);
  // Two control blocks, so the walk follows the chain.
  spec.control = {{{RawEvent(0, 0, "09/16/1987 20:35:00"), RawEvent(5, 1200, "ignored")}},
                  {{RawEvent(19, 2560, "note"), RawSite(0, "C3"), RawEvent(20, 9999)}}};
  const auto got = EventsOf(spec);
  ASSERT_TRUE(got);
  EXPECT_THAT(got->events, ::testing::ElementsAre(
                               Event{0, 0, "09/16/1987 20:35:00"}, Event{5, 1200, std::nullopt},
                               Event{19, 2560, "note"}, Event{20, 9999, std::nullopt}));
  EXPECT_EQ(got->sites, (Sites{1, {"C3", "", "", ""}}));
}

// Eight characters fill the label field and leave no NUL to end it. The longer comment comes first
// so that any of its bytes left over from the previous entry would show up after the H.
TEST(RawEventsTest, EightCharacterLabelAfterLongEntryKeepsItsOwnBytes) {
  auto spec = DefaultRawSpec(106);
  spec.control = {{{RawEvent(0, 0, "a comment of some length"), RawSite(0, "ABCDEFGH")}}};
  const auto got = EventsOf(spec);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->sites.labels[0], "ABCDEFGH");
  EXPECT_EQ(got->events.at(0).text, "a comment of some length");
}

// With no maxlen, cstring would return all 1,202 bytes here, the NUL included. Event text
// therefore needs a cut that looks through the whole entry.
TEST(RawEventsTest, EntryTextEndsAtFirstNulEvenPastByte999) {
  // A 1,201-character comment is stored in 1,202 bytes; the NUL lies past the first 999.
  const std::string comment(1201, 'c');
  auto spec = DefaultRawSpec(106);
  spec.control = {{{RawEvent(0, 0, comment)}}};
  const auto got = EventsOf(spec);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->events.at(0).text, comment);
}

TEST(RawEventsTest, ZeroLengthEntryEndsTheWalk) {
  auto spec = DefaultRawSpec(106);
  RawCbEntry zero = RawSite(1, "C4");
  zero.length = 0;
  // The block size is given by hand: 8 bytes of block header and three entries of 16. The second
  // C4 entry thus still lies inside the block, and only the zero length can keep it out. The next
  // block is not visited either, so "later" is missing from the events.
  spec.control = {{{RawSite(0, "C3"), zero, RawSite(1, "C4")}, 8 + 16 + 16 + 16},
                  {{RawEvent(0, 0, "later")}}};
  const auto got = EventsOf(spec);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->events.empty());
  EXPECT_EQ(got->sites, (Sites{1, {"C3", "", "", ""}}));
}

TEST(RawEventsTest, BaseZeroGivesOnlyTheEmptySitesRecord) {
  TempDir dir;
  RandomAccessFile f = WriteAndOpen(dir, BuildRaw(DefaultRawSpec(106)).bytes);
  const auto got = _raw_events(f, 0, 0);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->events.empty());
  EXPECT_EQ(got->sites, Sites{});
}

TEST(RawEventsTest, WhyPrintsTheWalk) {
  auto spec = DefaultRawSpec(106);
  spec.control = {{{RawEvent(0, 0, "hello")}}};
  const auto img = BuildRaw(spec);
  TempDir dir;
  RandomAccessFile f = WriteAndOpen(dir, img.bytes);
  DiagnosticLines lines;
  // With why 0 the walk succeeds and leaves the sink empty.
  ASSERT_TRUE(_raw_events(f, img.control_blocks[0], 0));
  EXPECT_EQ(lines.Take(), "");
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(_raw_events(f, img.control_blocks[0], 1));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // the sink's, not printed
  const std::string out = lines.Take();
  EXPECT_THAT(out, ::testing::HasSubstr("base at  " + std::to_string(img.control_blocks[0])));
  EXPECT_THAT(out, ::testing::HasSubstr("info cb at "));
  EXPECT_THAT(out, ::testing::HasSubstr("event 0 0 hello"));
}

TEST(CommonInfoTest, SitesTextAndFirstText) {
  auto spec = DefaultRawSpec(106);
  spec.control = {{{RawSite(0, "C3"), RawEvent(7, 10), RawEvent(19, 20, "first"),
                    RawEvent(0, 30, "second"), RawSite(1, "C4")}}};
  const auto img = BuildRaw(spec);
  TempDir dir;
  RandomAccessFile f = WriteAndOpen(dir, img.bytes);
  MainHeader h;
  ASSERT_TRUE(DecodeMainHeader(img.bytes, &h));
  const auto info = _comn_info(f, h, 0);
  ASSERT_TRUE(info);
  // Each of the four labels is written with a space before it, the empty ones too, which leaves
  // two spaces at the end.
  EXPECT_EQ(info->sites_text, " C3 C4  ");
  // The first event that has text wins, whatever its kind: kind 7 has none and is passed over, and
  // kind 19 comes before kind 0 in the chain.
  EXPECT_EQ(info->first_text, "first");
}

// Lengths include 8 bytes ahead of the text, so 14 characters give 22. The top four bits of the
// code are the group, 4 for a site and 15 for an event, and the event kind starts at bit 4: kind 2
// gives 0xF020. Texts keep their NUL padding, unlike those of _raw_events. The third block is not
// reached.
TEST(RawCbTest, ListsEntriesUncutAndStopsAtLengthZero) {
  auto spec = DefaultRawSpec(106);
  RawCbEntry zero = RawEvent(1, 5);
  zero.length = 0;
  spec.control = {{{RawSite(0, "C3"), RawEvent(0, 0, "a long comment")}},
                  {{RawEvent(2, 7), zero, RawEvent(3, 9)}, 8 + 16 + 16 + 16},
                  {{RawEvent(4, 11)}}};
  TempDir dir;
  corvane::testing::WriteFile(dir / "x.raw", BuildRaw(spec).bytes);
  const ControlEntries got = rawcb(dir / "x.raw", 0);
  EXPECT_EQ(got.status, kStatusOk);
  EXPECT_THAT(got.entries,
              ::testing::ElementsAre(ControlEntry{16, 0x4000, 0, std::string("C3\0\0\0\0\0\0", 8)},
                                     ControlEntry{22, 0xF000, 0, std::string("a long comment", 14)},
                                     ControlEntry{16, 0xF020, 7, std::string(8, '\0')}));
}

// A version that is not supported, a file too short for its header and a missing file all give the
// same status and no entries; ReadControlEntries tells them apart by message.
TEST(RawCbTest, FailsWithStatus256) {
  TempDir dir;
  auto spec = DefaultRawSpec(105);
  corvane::testing::WriteFile(dir / "v105.raw", BuildRaw(spec).bytes);
  corvane::testing::WriteFile(dir / "short.raw", std::string("RAWD"));
  for (const char* name : {"v105.raw", "short.raw", "missing.raw"}) {
    const ControlEntries got = rawcb(dir / name, 0);
    EXPECT_EQ(got.status, kStatusFailed) << name;
    EXPECT_TRUE(got.entries.empty()) << name;
  }
}

TEST(ReadControlEntriesTest, ErrorsNameTheFileAndWhere) {
  TempDir dir;
  corvane::testing::WriteFile(dir / "v105.raw", BuildRaw(DefaultRawSpec(105)).bytes);
  corvane::testing::WriteFile(dir / "short.raw", std::string("RAWD"));
  auto past_end = DefaultRawSpec(106);
  // The offset set in the header has to reach the file unchanged, since the expected message names
  // byte 999999.
  past_end.keep_control_start = true;
  past_end.header.control_start = 999999;
  corvane::testing::WriteFile(dir / "past_end.raw", BuildRaw(past_end).bytes);
  struct Case {
    const char* name;
    const char* says;
  } cases[] = {
      {"v105.raw", "the version 105 is not one of 104, 106, 108, 110"},
      {"short.raw", "the main header cannot be read"},
      {"past_end.raw", "the control block header at byte 999999 cannot be read"},
      {"missing.raw", "missing.raw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = ReadControlEntries(dir / c.name, 0);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().code, kStatusFailed);
    // The path is part of the message in each case, so a caller can print it as it is.
    EXPECT_THAT(got.error().message, ::testing::HasSubstr((dir / c.name).string()));
    EXPECT_THAT(got.error().message, ::testing::HasSubstr(c.says));
  }
}

TEST(RawCbTest, WhyTwoPrintsNamedEntries) {
  auto spec = DefaultRawSpec(106);
  spec.control = {{{RawSite(1, "C4"), RawEvent(18, 3), RawEvent(33, 4)}}};
  const auto img = BuildRaw(spec);
  TempDir dir;
  corvane::testing::WriteFile(dir / "x.raw", img.bytes);
  DiagnosticLines lines;
  ::testing::internal::CaptureStdout();
  rawcb(dir / "x.raw", 2);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // the sink's, not printed
  const std::string out = lines.Take();
  // The first entry starts after the 8 bytes of the block header, and the printed offset is that
  // of the entry, not of the block.
  const std::uint32_t first = img.control_blocks[0] + 8;
  char want[96];
  std::snprintf(want, sizeof want, "cb @ %6u Site  Set    1 C4              ", first);
  EXPECT_THAT(out, ::testing::HasSubstr(want));
  EXPECT_THAT(out, ::testing::HasSubstr("Event User   0"));
  // A kind without a name is printed as y and its number.
  EXPECT_THAT(out, ::testing::HasSubstr("Event y33    0"));
  EXPECT_THAT(out, ::testing::HasSubstr("now in rawcb"));
  // A whole entry line: the names, then the first four text bytes as a number and the entry.
  EXPECT_THAT(out, ::testing::HasSubstr(std::string(want) +
                                        "     ==> 13379 (16, 16385, 0, 4334000000000000)\n"));
  EXPECT_THAT(out, ::testing::HasSubstr("(next cb at  0 )\n"));
}

// Group 9 and action 3 have the name "undef", while action 21 has no name and falls back to y21.
TEST(DiagnosticNamesTest, GroupsAndActions) {
  EXPECT_EQ(cbGrp(0), "DC");
  EXPECT_EQ(cbGrp(4), "Site");
  EXPECT_EQ(cbGrp(9), "undef");
  EXPECT_EQ(cbGrp(15), "Event");
  EXPECT_EQ(cbAct(0), "Set");
  EXPECT_EQ(cbAct(3), "undef");
  EXPECT_EQ(cbAct(19), "Userm");
  EXPECT_EQ(cbAct(20), "Quit");
  EXPECT_EQ(cbAct(21), "y21");
}

}  // namespace
}  // namespace corvane::raw

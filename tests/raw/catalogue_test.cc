/*
 * Builds a small store of client folders on disk and checks the catalogue that rawlist makes of
 * it: one text line and one path for each recording it can read. The store mixes files from the
 * real writer with images from BuildRaw, among them some that must be left out. Reasons for
 * skipping go to a diagnostics sink, and only while the global `debugprint` is on, so a test that
 * turns it on must turn it off again. The helpers that pad and escape text for such lines are
 * tested on their own, without a store.
 */
#include "raw/catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "raw/compat.h"
#include "raw/debugprint.h"
#include "raw/reader_test_util.h"
#include "raw/writer.h"
#include "support/diagnostic_lines.h"
#include "util/calendar.h"

namespace corvane::raw {
namespace {

using corvane::testing::BuildRaw;
using corvane::testing::DefaultRawSpec;
using corvane::testing::DiagnosticLines;
using corvane::testing::RawEvent;
using corvane::testing::RawSite;
using corvane::testing::TempDir;
using corvane::testing::WriteFile;
using ::testing::ElementsAre;

// A store with two client folders and recordings of several kinds.
class RawListTest : public ::testing::Test {
 protected:
  // Three files are listable and four are not: an unsupported version, one too short for a header,
  // a wrong extension, and one lying outside a client folder.
  void SetUp() override {
    std::vector<std::int16_t> a(1000, 3);
    std::vector<ChannelSamples> data{{a}, {a}};
    const double sf[] = {0.25, 0.5};
    const ClientRecord client{"C1", "Client", 0, "F", *DayNumber(2008, 5, 22), 36000};
    std::filesystem::create_directories(dir_ / "store" / "Import");
    // 1000 samples at 256 per second last 3.9 seconds, which the catalogue shows as 0:04.
    ASSERT_EQ(create_pseudo_file(dir_ / "store" / "Import" / "IMPORT1.RAW", 256, data, "hello",
                                 {"C3", "C4"}, sf, client),
              0);

    auto remote = DefaultRawSpec(110, 4);
    remote.extended.lcode = 2;
    remote.header.formatstring = "CCCCIRI";
    // 61 seconds of samples in the third channel alone give the line its 1:01.
    remote.channels[2].blocks = {{std::vector<std::int16_t>(256 * 61)}};
    // Sites and events are interleaved on purpose: the line puts the site names first and the
    // event text after them. The event without text adds nothing.
    remote.control = {{{RawEvent(7, 5), RawSite(0, "Fz"), RawEvent(19, 9, "note"),
                        RawSite(2, "Pz-longer-label")}}};
    WriteFile(dir_ / "store" / "ab" / "b.raw", BuildRaw(remote).bytes);

    // The oldest format used here, with no data blocks, so its length reads 0:00.
    auto old = DefaultRawSpec(104);
    old.header.datecode = 730120;  // 1 January 2000
    old.header.timecode = 0;
    old.header.formatstring = "CC";
    old.control = {{{RawSite(1, "O2")}}};
    WriteFile(dir_ / "store" / "ab" / "a.Raw", BuildRaw(old).bytes);

    WriteFile(dir_ / "store" / "ab" / "bad.raw", BuildRaw(DefaultRawSpec(105)).bytes);
    WriteFile(dir_ / "store" / "ab" / "short.RAW", std::string(100, 'x'));
    // The content is a valid recording; only the extension keeps it out.
    WriteFile(dir_ / "store" / "ab" / "notes.txt", BuildRaw(DefaultRawSpec(106)).bytes);
    // Valid too, but directly in the store folder, where no client owns it.
    WriteFile(dir_ / "store" / "loose.raw", BuildRaw(DefaultRawSpec(106)).bytes);
  }

  // Expected paths use backslashes on every platform, so the separators are changed in the whole
  // path, temporary folder included.
  std::string Path(std::string_view rel) const {
    std::string p = (dir_ / "store").generic_string() + "/" + std::string(rel);
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
  }

  TempDir dir_;
};

// Lines show the client folder in lower case, while paths keep the case found on disk. The
// extension matches in any case. Both lists share one order, so entry i of one belongs to entry i
// of the other.
TEST_F(RawListTest, LinesAndPathsOfEveryClient) {
  const Catalogue cat = rawlist(dir_ / "store", "", 0, false);
  EXPECT_THAT(cat.lines, ElementsAre("ab   2000-01-01 00:00 { 0:00}    O2              ",
                                     "ab   2008-05-22 10:00 { 1:01} * Fz  Pz-longer-label  note ",
                                     "import 2008-05-22 10:00 { 0:04}   C3 C4           hello "));
  EXPECT_THAT(cat.paths,
              ElementsAre(Path("ab/a.Raw"), Path("ab/b.raw"), Path("Import/IMPORT1.RAW")));
}

// The last argument appends the format string and file name in brackets to the line. An unknown
// client gives an empty list, not an error.
TEST_F(RawListTest, ClientCodeIgnoresCaseAndPathOptionAddsFormat) {
  const Catalogue cat = rawlist(dir_ / "store", "IMPORT", 0, true);
  EXPECT_THAT(
      cat.lines,
      ElementsAre("import 2008-05-22 10:00 { 0:04}   C3 C4           hello (CCIRI:IMPORT1.RAW)"));
  EXPECT_THAT(cat.paths, ElementsAre(Path("Import/IMPORT1.RAW")));
  EXPECT_TRUE(rawlist(dir_ / "store", "nobody", 0, false).lines.empty());
}

// The lines go to the diagnostics sink; the library itself prints nothing.
TEST_F(RawListTest, DebugprintNamesSkippedFiles) {
  // The sink has to exist before the call whose lines it collects.
  DiagnosticLines lines;
  debugprint = true;
  ::testing::internal::CaptureStdout();
  rawlist(dir_ / "store", "ab", 0, false);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // Switched off before the checks, so the global does not stay on for later tests.
  debugprint = false;
  const std::string out = lines.Take();
  // The 105 comes from bad.raw; the header failure below comes from the 100-byte short.RAW.
  EXPECT_THAT(out, ::testing::HasSubstr("not 104 or 106 or 108 or 110 105\n"));
  EXPECT_THAT(out, ::testing::HasSubstr("failure reading header on"));
  rawlist(dir_ / "store", "ab", 0, false);
  EXPECT_EQ(lines.Take(), "");
}

TEST(RawListStoreTest, MissingStoreGivesEmptyLists) {
  TempDir dir;
  const Catalogue cat = rawlist(dir / "nothing", "", 0, false);
  EXPECT_TRUE(cat.lines.empty());
  EXPECT_TRUE(cat.paths.empty());
}

// Each \xc3\xa9 is one character in two bytes, so the last text has five bytes but three
// characters and gets one space. Text already wider than the field is not cut.
TEST(PadRightTest, CountsCharactersNotBytes) {
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(PadRight("abcde", 4), "abcde");
  EXPECT_EQ(PadRight("\xc3\xa9t\xc3\xa9", 4), "\xc3\xa9t\xc3\xa9 ");
}

// Escaping keeps one entry on one line and makes a backslash unambiguous by doubling it. Two-byte
// control characters are written as their character number, so U+0085 becomes \x85, while other
// UTF-8 text and a sequence cut short pass through. The case with a zero byte gives its length,
// 20, because a plain literal would end there.
TEST(EscapeLineTest, ControlCharactersAndBackslashesAreWrittenOut) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"import 2008-05-22 10:00 { 0:04}  C3 caf\xc3\xa9 ",
       "import 2008-05-22 10:00 { 0:04}  C3 caf\xc3\xa9 "},
      {"two\nlines", "two\\nlines"},
      {"tab\tand\rreturn", "tab\\tand\\rreturn"},
      {"back\\slash", "back\\\\slash"},
      {std::string("nul\0bell\x07"
                   "esc\x1b[2Jdel\x7f",
                   20),
       "nul\\x00bell\\x07esc\\x1B[2Jdel\\x7F"},
      {"c1 \xc2\x85 \xc2\x9b", "c1 \\x85 \\x9B"},            // U+0085, U+009B
      {"latin \xc2\xa0\xc3\xbf", "latin \xc2\xa0\xc3\xbf"},  // U+00A0, U+00FF kept
      {"cut \xc2", "cut \xc2"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeLine(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace corvane::raw

/*
 * Checks how a Mapping becomes INI text, and the helpers that work rests on: comment detection,
 * line splitting, number ordering, section grouping and buffered output. Most tests build a
 * Mapping, pass it through Written and compare the whole text with Lines, so order, empty lines
 * and spelling all count. A fresh write takes everything from the mapping. A merge starts when the
 * mapping holds an entry under kFileNameKey: the old file at that path then supplies the layout
 * and comments, while the mapping supplies the values. MergeTest prepares such a mapping and its
 * file for each merge test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/ini.h"
#include "settings/ini_lines.h"
#include "support/temp_dir.h"
#include "test_text.h"

namespace corvane::settings {
namespace {

using corvane::testing::TempDir;
using corvane::testing::WriteFile;

// A mapping that merges into `old` (written to a fresh file), plus the given entries.
class MergeTest : public ::testing::Test {
 protected:
  // Each call writes the same path, so a mapping must be written out before Into is called again;
  // otherwise it would merge with the later text. The file name is set after the entries and takes
  // part in the mapping like another key, though it never shows up in the output.
  Mapping Into(std::string_view old, std::initializer_list<Mapping::value_type> entries) {
    WriteFile(dir_ / "old.ini", old);
    Mapping m(entries);
    m.set(std::string(kFileNameKey), (dir_ / "old.ini").string());
    return m;
  }
  // GoogleTest builds a new fixture for each test, so no old.ini is carried over from one test to
  // another.
  TempDir dir_;
};

TEST(WriteConfigFDTest, FreshWriteOfTheClientFile) {
  const Mapping m{{"client.clientid", "IMPORT"}, {"client.fullname", "IMPORT"}};
  // Starts at a value no count can have, so the 0 expected below must have been stored by the
  // writer.
  int misnamed = -1;
  // A fresh write puts an empty line before every section, the first one too, which is why the
  // expected text begins with "".
  EXPECT_EQ(Written(m, std::nullopt, &misnamed),
            Lines({"", "[client]", "clientid=IMPORT", "fullname=IMPORT"}));
  EXPECT_EQ(misnamed, 0);
}

TEST(WriteConfigFDTest, FreshWriteGroupsKeysBySectionInMappingOrder) {
  // "b.z" joins the [b] group that "b.x" opened, although "a.y" stands between them. "a.b.c" is
  // split at its first dot, giving option "b.c" in [a]. "b." has no option name after the dot and
  // is left out.
  const Mapping m{{"b.x", "1"}, {"a.y", "2"}, {"b.z", "3"}, {"a.b.c", "4"}, {"b.", "5"}};
  EXPECT_EQ(Written(m), Lines({"", "[b]", "x=1", "z=3", "", "[a]", "y=2", "b.c=4"}));
}

TEST(WriteConfigFDTest, NullOrEmptyMappingWritesNothing) {
  std::string out = "kept";
  EXPECT_EQ(WriteConfigFD(&out, nullptr), 0);
  EXPECT_EQ(out, "kept");  // appends only
  EXPECT_EQ(Written(Mapping{}), "");
  // The entry naming the old file is no option: with nothing else in the mapping there is nothing
  // to write.
  EXPECT_EQ(Written(Mapping{{std::string(kFileNameKey), "/no/such/file.ini"}}), "");
}

TEST(WriteConfigFDTest, MisnamedKeysAreCountedAndNotWritten) {
  struct Case {
    Mapping mapping;
    int misnamed;
    std::string text;
  };
  // In the second case "a" and "b" have no dot, so the count is 2 and only "s.o" is written. In
  // the third, "s.o\n[x]" would put a section header of its own into the file, so a key with a
  // line break is refused, not escaped.
  const Case cases[] = {
      {{{"noperiod", "x"}}, 1, ""},
      {{{"a", "1"}, {"s.o", "2"}, {"b", "3"}}, 2, Lines({"", "[s]", "o=2"})},
      // Keys that could not be loaded back, or would add lines of their own.
      {{{".o", "1"}, {"s.", "2"}, {"s.o\n[x]", "3"}, {"s\r.o", "4"}, {"s.ok", "5"}},
       4,
       Lines({"", "[s]", "ok=5"})},
  };
  for (const Case& c : cases) {
    int misnamed = -1;
    EXPECT_EQ(Written(c.mapping, std::nullopt, &misnamed), c.text);
    EXPECT_EQ(misnamed, c.misnamed);
  }
}

TEST(WriteConfigFDTest, DoesNotChangeTheCallersMapping) {
  // One entry that is written, one that is misnamed and one that names a file: the writer treats
  // each differently, and none may be removed from the caller's mapping.
  const Mapping m{{"s.a", "1"}, {"bad", "2"}, {std::string(kFileNameKey), "/nowhere"}};
  const Mapping before = m;
  Written(m);
  EXPECT_EQ(m, before);
  EXPECT_EQ(m.size(), 3u);
}

TEST(WriteConfigFDTest, NumsortOrderPutsNumbersFirst) {
  // As numbers 2 comes before 10, and both before the text "a". In byte order "10" comes first,
  // because '1' is less than '2'.
  const Mapping m{{"a.x", "3"}, {"10.x", "2"}, {"2.x", "1"}};
  EXPECT_EQ(Written(m, "n"), Lines({"", "[2]", "x=1", "", "[10]", "x=2", "", "[a]", "x=3"}));
  EXPECT_EQ(Written(m, "numeric"), Written(m, "n"));
  // Any other text is plain byte order.
  EXPECT_EQ(Written(m, "s"), Lines({"", "[10]", "x=2", "", "[2]", "x=1", "", "[a]", "x=3"}));
}

TEST(WriteConfigFDTest, SortedOrdersTheOptionsOfASectionPlainly) {
  const Mapping m{{"s.b", "2"}, {"s.a", "1"}, {"t.c", "3"}, {"s.10", "4"}, {"s.9", "5"}};
  // The number order applies to sections only. Within [s] the options stay in byte order even with
  // "n", so "10" precedes "9".
  EXPECT_EQ(Written(m, "n"), Lines({"", "[s]", "10=4", "9=5", "a=1", "b=2", "", "[t]", "c=3"}));
  EXPECT_EQ(Written(m), Lines({"", "[s]", "b=2", "a=1", "10=4", "9=5", "", "[t]", "c=3"}));
}

TEST(WriteConfigFDTest, ValueLinesBecomeContinuationLines) {
  struct Case {
    std::string value;
    std::string text;
  };
  // The tab before each further line makes the loader read it as part of the value, so "[evil]"
  // opens no section. CR LF, CR and LF each end one line. An empty first line still gives "k=",
  // because the continuation needs an option line to follow.
  const Case cases[] = {
      {"one\ntwo", Lines({"", "[s]", "k=one", "\ttwo", "n=1"})},
      {"a\r\n[evil]\r\nx=1", Lines({"", "[s]", "k=a", "\t[evil]", "\tx=1", "n=1"})},
      {"a\rb", Lines({"", "[s]", "k=a", "\tb", "n=1"})},
      // Blank further lines would be comment lines: they are left out.
      {"a\n\n  \nb\n", Lines({"", "[s]", "k=a", "\tb", "n=1"})},
      {"\nb", Lines({"", "[s]", "k=", "\tb", "n=1"})},
      {"", Lines({"", "[s]", "k=", "n=1"})},
  };
  for (const Case& c : cases) {
    // The second option shows that the value's lines stop where they should and that "n=1" starts
    // at the margin again.
    EXPECT_EQ(Written(Mapping{{"s.k", c.value}, {"s.n", "1"}}), c.text) << c.value;
  }
}

// A sink hands on pieces of about its size, a longer text by itself, and after a write that
// fails hands on nothing more; Finish tells the failure.
// A mapping with the holes of erased entries (at the start, the middle and the end of a
// section's keys, between sections, a whole section) and keys without "." writes what a mapping
// made without them writes, merged and fresh, in every order.
TEST(MergeConfigTest, ErasedEntriesWriteAsAMappingWithoutThem) {
  // Section [a] occurs twice, with "w" only in the second, so the merge has to come back to a
  // group it has already visited.
  const std::string old = "top\n[a]\nx=1\ny=2\nz=3\n[b]\nk=1\n[c]\nm=1\nn=2\n[a]\nw=4\n[d]\nq=1\n";
  const std::vector<std::vector<std::string>> erasures = {
      {},
      {"a.x"},
      {"a.y"},
      {"a.z", "a.w"},
      {"b.k"},
      {"a.x", "a.y", "a.z", "a.w"},
      {"c.n", "d.q"},
      {"nodot", "a.y"},
      {"b.k", "c.m", "c.n"},
  };
  for (const auto& erase : erasures) {
    Mapping with_holes;
    for (const char* key : {"a.x", "a.y", "a.z", "nodot", "b.k", "c.m", "c.n", "a.w", "d.q"})
      with_holes.set(key, std::string("v_") + key);
    with_holes.set("e.new", "1");
    for (const std::string& key : erase) ASSERT_TRUE(with_holes.erase(key)) << key;
    // Added after the erasures, so a live entry of an earlier section lies behind the holes.
    with_holes.set("b.added", "2");
    // Iteration passes over erased entries, so setting them one by one gives the same order with
    // no holes; the assertion on positions() makes sure of that before anything is compared.
    Mapping without;
    for (const auto& [key, value] : with_holes) without.set(key, value);
    ASSERT_EQ(without.positions(), without.size());
    for (const std::optional<std::string_view> sorted :
         {std::optional<std::string_view>(), std::optional<std::string_view>("n"),
          std::optional<std::string_view>("plain")}) {
      std::string got, expected;
      EXPECT_EQ(MergeConfig(&got, with_holes, old, sorted),
                MergeConfig(&expected, without, old, sorted));
      EXPECT_EQ(got, expected) << ::testing::PrintToString(erase);
      // Both texts are emptied so that the second comparison, with no old text to merge into,
      // stands by itself.
      got.clear();
      expected.clear();
      EXPECT_EQ(MergeConfig(&got, with_holes, "", sorted),
                MergeConfig(&expected, without, "", sorted));
      EXPECT_EQ(got, expected) << ::testing::PrintToString(erase);
    }
  }
}

TEST(IniSinkTest, PiecesAndFailure) {
  std::vector<std::string> handed;
  bool accept = true;
  IniSink sink(
      [&](std::string_view text) {
        // The piece is recorded before the answer is given, so a refused piece is listed too. That
        // is why "x" appears in the last expectation.
        handed.emplace_back(text);
        return accept;
      },
      4);
  sink.Append("ab");
  EXPECT_TRUE(handed.empty());
  sink.Append("cd");
  // With a size of 4, "ab" is held. Adding "cd" would reach 4, so "ab" is handed on and "cd" is
  // held in its place.
  EXPECT_EQ(handed, (std::vector<std::string>{"ab"}));
  sink.Append("long text");
  sink.Append('x');
  EXPECT_EQ(handed, (std::vector<std::string>{"ab", "cd", "long text"}));
  accept = false;
  // This pushes out the held "x", which is refused. From then on neither "yyyy" nor "zzzz" reaches
  // the callback.
  sink.Append("yyyy");
  sink.Append("zzzz");
  EXPECT_FALSE(sink.Finish());
  EXPECT_EQ(handed, (std::vector<std::string>{"ab", "cd", "long text", "x"}));
}

TEST_F(MergeTest, TheWorkedMergeExample) {
  const Mapping m = Into("; settings\n[Main]\nPath = c:\\x\nOld = 1\n[Other]\na=1\n[Last]\nk=2\n",
                         {{"main.path", "d:\\y"},
                          {"main.new", "5"},
                          {"last.k", "3"},
                          {"last.j", "4"},
                          {"extra.z", "9"}});
  int misnamed = -1;
  // Options still missing from a section are added when the next header is met, so "new" lands in
  // [Main] when [Other] is read. No header follows [Last], so "j" is written after the old text in
  // a group of its own, under the mapping's lower-case name.
  EXPECT_EQ(Written(m, std::nullopt, &misnamed), Lines({"; settings",  //
                                                        "[Main]",      //
                                                        "Path=d:\\y",  //
                                                        "new=5",       // flushed at [Other]
                                                        "",            //
                                                        "[Last]",      // [Other] is gone
                                                        "k=3",         //
                                                        "",            //
                                                        "[last]",      //
                                                        "j=4",         //
                                                        "",            //
                                                        "[extra]",     //
                                                        "z=9"}));
  // The entry for the file name is not counted as misnamed.
  EXPECT_EQ(misnamed, 0);
}

TEST_F(MergeTest, MergeCases) {
  struct Case {
    const char* name;
    std::string old;
    // The list's elements live as long as the local array only because the braces initialise an
    // aggregate directly. Building the cases in a std::vector would leave this member dangling.
    std::initializer_list<Mapping::value_type> entries;
    std::string text;
  };
  // In the repeated section case, "b" is flushed as 5 when the second [s] is met, and the old
  // "b=2" there becomes 5 as well, so both places agree. In the case with "# c", the comment ends
  // the continuation, so "  d" belongs to no option and is dropped.
  const Case cases[] = {
      {"text before the first section and comments stay; a missing last line end is added",
       "top text\n\n# note\n[s]\n; inside\nrem remark\nk = 1",
       {{"s.k", "2"}},
       Lines({"top text", "", "# note", "[s]", "; inside", "rem remark", "k=2"})},
      {"CR LF and CR line ends are read as line ends",
       "[s]\r\nk=1\rj=2\r\n",
       {{"s.k", "3"}, {"s.j", "4"}},
       Lines({"[s]", "k=3", "j=4"})},
      {"a replaced option loses its continuation lines",
       "[s]\nlong = a\n  b\n\tc\nnext=1\n",
       {{"s.long", "x"}, {"s.next", "2"}},
       Lines({"[s]", "long=x", "next=2"})},
      {"continuation lines end at a comment line",
       "[s]\nlong = a\n  b\n# c\n  d\nnext=1\n",
       {{"s.long", "x"}, {"s.next", "2"}},
       Lines({"[s]", "long=x", "# c", "next=2"})},
      {"an option the mapping lacks is dropped with its continuation lines",
       "[s]\ngone = 1\n  more\nkeep=1\n",
       {{"s.keep", "2"}},
       Lines({"[s]", "keep=2"})},
      {"names compare in lower case; the file's spelling is kept",
       "[Client]\nClientID : old\n",
       {{"client.clientid", "IMPORT"}},
       Lines({"[Client]", "ClientID=IMPORT"})},
      {"lines that are neither options nor comments inside a section are dropped",
       "[s]\n  [not a section]\n!junk\nk=1\nj=2\n",
       {{"s.k", "3"}, {"s.j", "4"}},
       Lines({"[s]", "k=3", "j=4"})},
      {"a section the mapping lacks is dropped with all its lines, comments too",
       "[gone]\n; about gone\nx=1\n[s]\nk=1\n",
       {{"s.k", "2"}},
       Lines({"[s]", "k=2"})},
      {"options new to a section are flushed at the next section, with an empty line",
       "[a]\nx=1\n[b]\ny=1\n",
       {{"a.x", "1"}, {"a.new", "n"}, {"b.y", "2"}},
       Lines({"[a]", "x=1", "new=n", "", "[b]", "y=2"})},
      {"a repeated option gets the mapping's value at every occurrence",
       "[s]\nk=1\nK=2\n",
       {{"s.k", "9"}},
       Lines({"[s]", "k=9", "K=9"})},
      {"a repeated section cannot override a value flushed earlier",
       "[s]\na=1\n[s]\nb=2\n",
       {{"s.a", "1"}, {"s.b", "5"}},
       Lines({"[s]", "a=1", "b=5", "", "[s]", "b=5"})},
      {"options of a dropped section do not come back under the current one",
       "[s]\nk=1\n[t]\nk=1\n",
       {{"s.k", "1"}},
       Lines({"[s]", "k=1"})},
      {"values with line breaks merge as continuation lines",
       "[s]\nk=1\n",
       {{"s.k", "a\n[t]\nx=1"}},
       Lines({"[s]", "k=a", "\t[t]", "\tx=1"})},
      {"a dotted section name is a group of its own",
       "[a.b]\nc=1\n",
       {{"a.b.c", "2"}},
       Lines({"[a.b]", "c=2"})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Written(Into(c.old, c.entries)), c.text) << c.name;
  }
}

TEST_F(MergeTest, UnreadableOldFileMakesAFreshWrite) {
  Mapping m{{"s.k", "1"}};
  m.set(std::string(kFileNameKey), (dir_ / "missing.ini").string());
  EXPECT_EQ(Written(m), Lines({"", "[s]", "k=1"}));
  // Replaces the missing path under the same key: a path that exists but cannot be read as a file
  // also falls back to a fresh write.
  m.set(std::string(kFileNameKey), dir_.path().string());  // a folder
  EXPECT_EQ(Written(m), Lines({"", "[s]", "k=1"}));
}

TEST(IsCommentLineTest, Cases) {
  struct Case {
    std::string_view line;
    bool comment;
  };
  // "#" and ";" count only in the first column, so a value line written behind a tab, such as
  // "\t;x", is not taken for a comment. "rem" in any case must be followed by white space or the
  // end of the line, which keeps "remark" and "rem=1" usable as option names.
  const Case cases[] = {
      {"", true},       {"   \t", true},  {"# x", true},  {"; x", true},         {"REM note", true},
      {"rem", true},    {"Rem\tx", true}, {"rEM", true},  {"  rem note", false}, {"remark", false},
      {"rem=1", false}, {" # x", false},  {"[s]", false}, {"k=1", false},        {"\t;x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(_iscommentline(c.line), c.comment) << "'" << c.line << "'";
}

// Lines are found in windows of the text that grow from 64 bytes: every line end must be found
// wherever it falls, also where "\r\n" straddles the end of a window.
TEST(SplitLinesTest, LineEndsAnywhereInLongLines) {
  // Walks the text byte by byte, without windows, to give an independent answer to compare with.
  const auto reference = [](std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\r' && text[i] != '\n') {
        line.push_back(text[i]);
        continue;
      }
      // Skips the "\n" of a pair so that it ends one line, not two; the bound matters when "\r" is
      // the last byte.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    }
    // Text after the last line end is a line only if it is not empty, so "a\n" gives one line and
    // an empty text gives none.
    if (!line.empty()) lines.push_back(line);
    return lines;
  };
  // The lengths lie just below, at and above multiples of 64. With 63 and "\r\n", the "\r" is byte
  // 63 and the "\n" byte 64, so the pair straddles the first window's end.
  for (const std::size_t length : {0u, 1u, 62u, 63u, 64u, 65u, 127u, 128u, 191u, 192u, 70000u}) {
    for (const std::string_view end : {"\n", "\r", "\r\n"}) {
      std::string text;
      // Each line has its own length and letter, so a lost, swapped or shifted line shows up in
      // the comparison.
      for (int i = 0; i < 3; ++i) text += std::string(length + i, 'a' + i) + std::string(end);
      text += std::string(length, 'z');  // the last line without a line end
      const std::vector<std::string_view> got = SplitLines(text);
      EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), reference(text))
          << length << " " << end.size();
    }
  }
}

TEST(NumsortTest, Cases) {
  struct Case {
    std::string_view a, b;
    int result;
  };
  // Leading digits compare by value, so "007" equals "7", and what follows them does not break a
  // tie: "10a" and "10b" give 0. A name without leading digits, the empty one included, sorts
  // after every number. The last pair is too large for a 64-bit integer and must still compare
  // correctly.
  const Case cases[] = {
      {"2.x", "10.x", -1}, {"10.x", "2.x", 1},
      {"10.x", "a.x", -1}, {"a.x", "2.x", 1},
      {"10a", "10b", 0},   {"007", "7", 0},
      {"a.x", "b.x", -1},  {"b", "a", 1},
      {"a", "a", 0},       {"", "1", 1},
      {"", "", 0},         {"99999999999999999999999.x", "100000000000000000000000.x", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numsort(c.a, c.b), c.result) << c.a << " vs " << c.b;
  }
}

TEST(MakesXdictTest, Cases) {
  const Mapping m{{"a.b.c", "1"}, {"a.b.d", "2"}, {"x.y", "3"}, {"plain", "4"}};
  // Without a number the key is split at its last dot, so "a.b.c" becomes "c" in "a.b". A number
  // says how many dots the section name keeps: 0 splits at the first dot, and when the section
  // takes up the whole key, as "x.y" does with 1, the option is empty. "plain" has no dot and
  // appears in no group.
  EXPECT_EQ(MakesXdict(m), (SectionGroups{{"a.b", {"c", "d"}}, {"x", {"y"}}}));
  EXPECT_EQ(MakesXdict(m, 0), (SectionGroups{{"a", {"b.c", "b.d"}}, {"x", {"y"}}}));
  EXPECT_EQ(MakesXdict(m, 1), (SectionGroups{{"a.b", {"c", "d"}}, {"x.y", {""}}}));
  EXPECT_EQ(MakesXdict(m, 2), (SectionGroups{{"a.b.c", {""}}, {"a.b.d", {""}}, {"x.y", {""}}}));
  // More expected dots than parts: as if none were given.
  EXPECT_EQ(MakesXdict(m, 4), MakesXdict(m));
  EXPECT_TRUE(MakesXdict(Mapping{{"plain", "1"}}).empty());
}

}  // namespace
}  // namespace corvane::settings

// Loading what the writer wrote gives back the mapping.
#include <gtest/gtest.h>

#include <random>

#include "settings/ini.h"
#include "settings/ini_lines.h"
#include "support/temp_dir.h"
#include "test_text.h"
#include "util/text.h"

namespace corvane::settings {
namespace {

using corvane::testing::TempDir;
using corvane::testing::WriteFile;

TEST(RoundTripTest, MappingsComeBackExactly) {
  const Mapping cases[] = {
      // The IMPORT client file, with an unknown birth date.
      {{"client.clientid", "IMPORT"},
       {"client.fullname", "IMPORT"},
       {"client.dateofbirth", ""},
       {"client.biologicalsex", "F"},
       {"client.xguid", "0123456789abcdefghijklmnop"}},
      {{"a.b.c", "dotted"}, {"z.k", "c:\\path with spaces\\x"}, {"m.x", "a=b: c;d #e"}},
      // Values with line breaks, including lines that look like sections, options, comments.
      {{"s.note", "first\n[evil]\nclient.clientid=HACK\n# not a comment\n; nor this\nrem x"},
       {"s.after", "1"}},
      {{"s.two", "a\nb"}, {"t.k", "x"}},
  };
  for (const Mapping& m : cases) {
    const LoadResult got = LoadConfigString(Written(m));
    ASSERT_TRUE(got.has_value()) << got.error().message << "\n" << Written(m);
    EXPECT_EQ(*got, m) << Written(m);
  }
}

// What the loader makes of a value: each line stripped, blank further lines dropped, "\n"
// between lines, and the whole stripped.
std::string Normalised(std::string_view value) {
  std::string out;
  const std::vector<std::string_view> lines = SplitLines(value);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = Strip(lines[i]);
    if (i > 0 && line.empty()) continue;
    if (i > 0) out += "\n";
    out += line;
  }
  return std::string(Strip(out));
}

TEST(RoundTripTest, ValuesWithLineBreaksComeBackNormalisedAndAddNoKeys) {
  struct Case {
    std::string value, loaded;
  };
  const Case cases[] = {
      {"a\r\nb\rc", "a\nb\nc"},
      {"  a  \n   b \n\n\t\nc", "a\nb\nc"},
      {"\n\nb", "b"},
      {"a\n", "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Normalised(c.value), c.loaded);
    const LoadResult got = LoadConfigString(Written(Mapping{{"s.k", c.value}}));
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(*got, (Mapping{{"s.k", c.loaded}}));
  }
}

// Random values built from the characters that give INI lines their meaning: after writing
// and loading, the keys are exactly the written ones and each value is its normalised form.
TEST(RoundTripTest, RandomValuesCannotAddSectionsOrOptions) {
  std::mt19937 rng(12345);
  const std::string alphabet = "ab[]=:#\n\r \tRem";
  for (int round = 0; round < 500; ++round) {
    Mapping m;
    for (int k = 0; k < 3; ++k) {
      std::string value;
      const int n = static_cast<int>(rng() % 24);
      for (int i = 0; i < n; ++i) value += alphabet[rng() % alphabet.size()];
      m.set("s" + std::to_string(k % 2) + ".k" + std::to_string(k), value);
    }
    const std::string text = Written(m);
    const LoadResult got = LoadConfigString(text);
    ASSERT_TRUE(got.has_value()) << got.error().message << "\n" << text;
    Mapping expected;
    for (const auto& [key, value] : m) expected.set(key, Normalised(value));
    ASSERT_EQ(*got, expected) << text;
  }
}

// A file loaded, changed and merged back keeps its comments and loads as the new mapping.
TEST(RoundTripTest, MergeBackKeepsCommentsAndLoadsTheChanges) {
  TempDir dir;
  const auto path = dir / "settings.ini";
  WriteFile(path,
            "; Corvane settings\n[Main]\nPath = c:\\x\n  more\n# about old\nOld = 1\n"
            "[Other]\na = 1\n");
  LoadResult m = LoadConfig(path);
  ASSERT_TRUE(m.has_value());
  m->set("main.path", "d:\\y\nsecond line");
  m->erase("main.old");
  m->set("other.b", "2");
  m->set("new.k", "v");
  const std::string text = Written(*m);
  EXPECT_EQ(text,
            Lines({"; Corvane settings", "[Main]", "Path=d:\\y", "\tsecond line", "# about old",
                   "[Other]", "a=1", "", "[other]", "b=2", "", "[new]", "k=v"}));
  WriteFile(path, text);
  LoadResult again = LoadConfig(path);
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_EQ(*again, *m);
}

}  // namespace
}  // namespace corvane::settings

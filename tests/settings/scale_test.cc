// Large settings files: a generated file of 100,000 sections loads, merges and writes to exactly
// the text the rules give (scripts/bench-ini.sh measures the time and memory).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "settings/ini.h"
#include "support/temp_dir.h"

namespace corvane::settings {
namespace {

using corvane::testing::TempDir;
using corvane::testing::WriteFile;

constexpr int kSections = 100000;
static_assert((kSections - 1) % 5 != 0 && (kSections - 1) % 7 != 3);

std::string Name(const char* prefix, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%06d", prefix, i);
  return buf;
}

// Section i of the generated file: a comment, an option with a continuation line, and two more.
std::string GeneratedFile() {
  std::string text = "; generated settings\n";
  for (int i = 0; i < kSections; ++i) {
    const std::string n = std::to_string(i);
    text += "[" + Name("Client", i) + "]\n; client " + n + "\nClientID = C" + n +
            "\nName = Client " + n + "\n  line two\nOld = " + n + "\n";
  }
  return text;
}

std::string Line(std::string_view line) {
  return std::string(line) + std::string(kLineEnd);
}

TEST(ScaleTest, LoadGivesEveryOptionInOrder) {
  TempDir dir;
  WriteFile(dir / "big.ini", GeneratedFile());
  const LoadResult got = LoadConfig(dir / "big.ini");
  ASSERT_TRUE(got.has_value()) << got.error().message;
  ASSERT_EQ(got->size(), 3u * kSections + 1);
  auto it = got->begin();
  for (int i = 0; i < kSections; ++i) {
    const std::string section = Name("client", i), n = std::to_string(i);
    const Mapping::value_type expected[] = {{section + ".clientid", "C" + n},
                                            {section + ".name", "Client " + n + "\nline two"},
                                            {section + ".old", n}};
    for (const auto& entry : expected) {
      ASSERT_EQ(*it, entry) << i;
      ++it;
    }
  }
  EXPECT_EQ(it->first, kFileNameKey);
}

// The loaded mapping, changed: every "old" option removed, every third name replaced, every
// fifth section gains an option, every seventh section (from the fourth) is removed, and three
// sections are new. The merge keeps the file's text and order around the changes.
TEST(ScaleTest, MergeGivesTheTextTheRulesGive) {
  TempDir dir;
  WriteFile(dir / "big.ini", GeneratedFile());
  Result<LoadedFile> loaded = LoadConfigFile(dir / "big.ini");
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  Mapping& m = loaded->mapping;
  for (int i = 0; i < kSections; ++i) {
    const std::string section = Name("client", i);
    m.erase(section + ".old");
    if (i % 7 == 3) {
      m.erase(section + ".clientid");
      m.erase(section + ".name");
      continue;
    }
    if (i % 3 == 0) m.set(section + ".name", "New " + std::to_string(i));
    if (i % 5 == 0) m.set(section + ".added", "a" + std::to_string(i));
  }
  for (int j = 0; j < 3; ++j) m.set(Name("extra", j) + ".k", "v\nw");

  std::string expected = Line("; generated settings");
  for (int i = 0; i < kSections; ++i) {
    if (i % 7 == 3) continue;  // dropped with all its lines
    const std::string n = std::to_string(i);
    expected +=
        Line("[" + Name("Client", i) + "]") + Line("; client " + n) + Line("ClientID=C" + n);
    expected += i % 3 == 0 ? Line("Name=New " + n) : Line("Name=Client " + n) + Line("\tline two");
    // A new option is flushed at the next section line, with an empty line after it (the last
    // section gains none).
    if (i % 5 == 0) expected += Line("added=a" + n) + Line("");
  }
  for (int j = 0; j < 3; ++j)
    expected += Line("") + Line("[" + Name("extra", j) + "]") + Line("k=v") + Line("\tw");

  std::string out;
  EXPECT_EQ(MergeConfig(&out, m, loaded->text), 0);
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);  // too long to print
}

// A fresh write groups each section's keys at its first key's place, in the mapping's order or,
// sorted by leading number, in that order (a section's keys in plain order after its first).
TEST(ScaleTest, FreshWriteGroupsSections) {
  constexpr int kFresh = kSections / 5;
  Mapping m;
  for (const char* option : {"b", "a"})
    for (int i = kFresh - 1; i >= 0; --i) m.set(std::to_string(i) + "." + option, "v");
  std::string unsorted, numeric;
  for (int i = kFresh - 1; i >= 0; --i)
    unsorted += Line("") + Line("[" + std::to_string(i) + "]") + Line("b=v") + Line("a=v");
  for (int i = 0; i < kFresh; ++i)
    numeric += Line("") + Line("[" + std::to_string(i) + "]") + Line("b=v") + Line("a=v");

  std::string out;
  EXPECT_EQ(WriteConfigFD(&out, &m), 0);
  EXPECT_TRUE(out == unsorted);
  out.clear();
  EXPECT_EQ(WriteConfigFD(&out, &m, "n"), 0);
  EXPECT_TRUE(out == numeric);
}

}  // namespace
}  // namespace corvane::settings

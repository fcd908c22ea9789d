// Large settings files: a generated file of 100,000 sections loads, merges and writes to exactly
// the text the rules give (scripts/bench-ini.sh measures the time and memory).
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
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

// The texts one after the other.
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out.append(part);
  return out;
}

// The texts as one line, with the writer's line end.
std::string Line(std::initializer_list<std::string_view> parts) {
  return Cat(parts) + std::string(kLineEnd);
}

// Section i of the generated file: a comment, an option with a continuation line, and two more.
std::string GeneratedFile() {
  std::string text = "; generated settings\n";
  for (int i = 0; i < kSections; ++i) {
    const std::string n = std::to_string(i);
    text += Cat({"[", Name("Client", i), "]\n; client ", n, "\nClientID = C", n, "\nName = Client ",
                 n, "\n  line two\nOld = ", n, "\n"});
  }
  return text;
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
    const Mapping::value_type expected[] = {
        {Cat({section, ".clientid"}), Cat({"C", n})},
        {Cat({section, ".name"}), Cat({"Client ", n, "\nline two"})},
        {Cat({section, ".old"}), n}};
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
    const std::string n = std::to_string(i);
    m.erase(Cat({section, ".old"}));
    if (i % 7 == 3) {
      m.erase(Cat({section, ".clientid"}));
      m.erase(Cat({section, ".name"}));
      continue;
    }
    if (i % 3 == 0) m.set(Cat({section, ".name"}), Cat({"New ", n}));
    if (i % 5 == 0) m.set(Cat({section, ".added"}), Cat({"a", n}));
  }
  for (int j = 0; j < 3; ++j) m.set(Cat({Name("extra", j), ".k"}), "v\nw");

  std::string expected = Line({"; generated settings"});
  for (int i = 0; i < kSections; ++i) {
    if (i % 7 == 3) continue;  // dropped with all its lines
    const std::string n = std::to_string(i);
    expected += Line({"[", Name("Client", i), "]"});
    expected += Line({"; client ", n});
    expected += Line({"ClientID=C", n});
    if (i % 3 == 0) {
      expected += Line({"Name=New ", n});
    } else {
      expected += Line({"Name=Client ", n});
      expected += Line({"\tline two"});
    }
    // A new option is flushed at the next section line, with an empty line after it (the last
    // section gains none).
    if (i % 5 == 0) expected += Line({"added=a", n}) + Line({});
  }
  for (int j = 0; j < 3; ++j)
    expected += Line({}) + Line({"[", Name("extra", j), "]"}) + Line({"k=v"}) + Line({"\tw"});

  std::string out;
  EXPECT_EQ(MergeConfig(&out, m, loaded->text), 0);
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);  // too long to print

  // Handed on in pieces, as `ini set` writes the file, the text is the same.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{1000}, std::size_t{1} << 20}) {
    std::string pieces;
    IniSink sink(
        [&](std::string_view text) {
          pieces.append(text);
          return true;
        },
        piece);
    EXPECT_EQ(MergeConfig(&sink, m, loaded->text), 0);
    EXPECT_TRUE(sink.Finish());
    EXPECT_TRUE(pieces == expected) << piece;
  }
}

// A fresh write groups each section's keys at its first key's place, in the mapping's order or,
// sorted by leading number, in that order (a section's keys in plain order after its first).
TEST(ScaleTest, FreshWriteGroupsSections) {
  constexpr int kFresh = kSections / 5;
  Mapping m;
  for (const char* option : {"b", "a"})
    for (int i = kFresh - 1; i >= 0; --i) m.set(Cat({std::to_string(i), ".", option}), "v");
  const auto section = [](int i) {
    return Line({}) + Line({"[", std::to_string(i), "]"}) + Line({"b=v"}) + Line({"a=v"});
  };
  std::string unsorted, numeric;
  for (int i = kFresh - 1; i >= 0; --i) unsorted += section(i);
  for (int i = 0; i < kFresh; ++i) numeric += section(i);

  std::string out;
  EXPECT_EQ(WriteConfigFD(&out, &m), 0);
  EXPECT_TRUE(out == unsorted);
  out.clear();
  EXPECT_EQ(WriteConfigFD(&out, &m, "n"), 0);
  EXPECT_TRUE(out == numeric);
}

}  // namespace
}  // namespace corvane::settings

/*
 * Feeds small settings texts to the three loaders and compares the whole mapping, or the error,
 * that comes back. Most tests use LoadConfigString, which needs no file and starts its messages
 * with "<text>"; LoadConfig and LoadSingleConfig read real files from a temporary folder and
 * handle a missing one differently. A parse error carries its line number as the code, while a
 * missing file gives code 0 from LoadConfig. The tests share no state, so they may run in any
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "settings/ini.h"
#include "support/temp_dir.h"

namespace corvane::settings {
namespace {

using corvane::testing::TempDir;
using corvane::testing::WriteFile;

TEST(LoadConfigStringTest, Dialect) {
  struct Case {
    const char* name;
    std::string text;
    Mapping expected;
  };
  // Some cases turn on a fine point. In "k2:=x" the first separator ends the name, so "=" belongs
  // to the value. A ";" cuts an option line only after white space, and does not cut a
  // continuation line at all. "%(x)d" is kept because a replacement must end in ")s". DEFAULT
  // values are expanded anew for each section: file=%(root)s/f gives "d:/f" where the section sets
  // root=d:.
  const Case cases[] = {
      {"names are lowered, values keep their case",
       "[Client]\nClientID = IMPORT\n",
       {{"client.clientid", "IMPORT"}}},
      {"':' separates too; the name's trailing white space is dropped",
       "[s]\nkey one\t: v 1 \nk2:=x\n",
       {{"s.key one", "v 1"}, {"s.k2", "=x"}}},
      {"a ';' after white space starts a comment",
       "[s]\na = 1 ; note\nb = 1;note\nc = ; only a comment\nd=x\t;y\n",
       {{"s.a", "1"}, {"s.b", "1;note"}, {"s.c", ""}, {"s.d", "x"}}},
      {"'\"\"' is the empty text; other quotes stay",
       "[s]\na = \"\"\nb = \"x\"\nc=\n",
       {{"s.a", ""}, {"s.b", "\"x\""}, {"s.c", ""}}},
      {"continuation lines add a line break and the stripped line",
       "[s]\na = one\n  two  \n\tthree ; not a comment\nb=1\n",
       {{"s.a", "one\ntwo\nthree ; not a comment"}, {"s.b", "1"}}},
      {"comment and empty lines are skipped, even inside a value",
       "# top\n; top\nREM top\n\n[s]\na = 1\n\n# c\n   \n  2\nrem x\nRem\n",
       {{"s.a", "1\n2"}}},
      {"a repeated section continues the earlier one; the later value wins",
       "[client]\na=1\nb=1\n[other]\nx=1\n[client]\na=2\n",
       {{"client.a", "2"}, {"client.b", "1"}, {"other.x", "1"}}},
      {"a repeated option keeps the later value", "[s]\nA=1\na=2\n", {{"s.a", "2"}}},
      {"DEFAULT options appear in every section and replace %(name)s",
       "[DEFAULT]\nroot=c:/x\n[paths]\ndata=%(root)s/data\n[other]\nroot=d:\n",
       {{"paths.root", "c:/x"}, {"paths.data", "c:/x/data"}, {"other.root", "d:"}}},
      {"a section's own option wins over DEFAULT in replacements",
       "[DEFAULT]\nroot=c:\nfile=%(root)s/f\n[s]\nroot=d:\n",
       {{"s.root", "d:"}, {"s.file", "d:/f"}}},
      {"replacements nest, names are lowered, and the result is stripped",
       "[s]\na=%(B)s!\nb=%(c)s%(c)s\nc= x \nd=%(a)s \n",
       {{"s.a", "xx!"}, {"s.b", "xx"}, {"s.c", "x"}, {"s.d", "xx!"}}},
      {"other '%' texts are kept",
       "[s]\na=100%\nb=%(open\nc=%(x)d\nd=%%\n",
       {{"s.a", "100%"}, {"s.b", "%(open"}, {"s.c", "%(x)d"}, {"s.d", "%%"}}},
      {"section names may hold any character but ']'; text after ']' is ignored",
       "[My Section: 1=2] trailing\nk=v\n",
       {{"my section: 1=2.k", "v"}}},
      {"a lower-case default section is an ordinary section",
       "[default]\nk=v\n",
       {{"default.k", "v"}}},
      {"DEFAULT alone gives no keys", "[DEFAULT]\nk=v\n", {}},
      {"CR LF and CR line ends", "[s]\r\na=1\r\n  2\rb=3", {{"s.a", "1\n2"}, {"s.b", "3"}}},
      {"an empty text", "", {}},
  };
  for (const Case& c : cases) {
    const LoadResult got = LoadConfigString(c.text);
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().message;
    EXPECT_EQ(*got, c.expected) << c.name;
    // A text has no path, so the key for the file name must be absent; LoadConfig is the loader
    // that adds it.
    EXPECT_FALSE(got->contains(kFileNameKey));
  }
}

TEST(LoadConfigStringTest, KeysFollowTheFileOrder) {
  const LoadResult got = LoadConfigString("[DEFAULT]\nd=1\n[b]\nz=1\na=1\n[a]\nk=1\n[b]\nm=1\n");
  ASSERT_TRUE(got.has_value());
  std::vector<std::string> keys;
  for (const auto& entry : *got) keys.emplace_back(entry.first);
  // Within a section the DEFAULT options come first, then its own in file order. The second [b]
  // adds to the first, so `b.m` stands before the keys of [a], although its line comes later.
  EXPECT_EQ(keys, (std::vector<std::string>{"b.d", "b.z", "b.a", "b.m", "a.d", "a.k"}));
}

// A text without DEFAULT, repeated sections and replacements is loaded in one pass; with an
// empty DEFAULT section after it, the same text goes through the parsed sections. Both give
// the same entries in the same order, or the same error.
TEST(LoadConfigStringTest, OnePassLoadAgreesWithTheParsedLoad) {
  // The texts probe where a single pass could go astray. For example, option `c` in [a.b] and
  // option `b.c` in [a] both make the key "a.b.c", so repeats have to be found by the joined key
  // and not by section. Other cases repeat a section that is no longer the latest one, or leave
  // the alphabetical order of names.
  const std::pair<const char*, std::string> cases[] = {
      {"plain sections", "[b]\nx=1\ny = 2\n[a]\nz: 3\n"},
      {"sections out of order, then a name before all", "[m]\nk=1\n[c]\nk=2\n[x]\nk=3\n[a]\nk=4\n"},
      {"continuation lines, also after an empty or '\"\"' first line",
       "[s]\na=1\n  two\n\tthree\nb=\n  x\n  y\nc=\"\"\n  z\nd = ; note\n  w\n"},
      {"a repeated option with continuation lines keeps the first place",
       "[s]\nk=1\n  one\nm=0\nK=2\n  two\n"},
      {"sections whose names differ in case make one key",
       "[A]\nx=1\n[B]\ny=2\n[a]\nx=3\n  more\n"},
      {"a dotted section and a dotted option make one key", "[a.b]\nc=1\n[a]\nb.c=2\n"},
      {"comments and blank lines inside values", "# c\n[s]\na=1\n\n  2\n; x\n  3\nrem y\n"},
      {"CR LF and CR line ends", "[s]\r\na=1\r\n  2\rb=3\r\n"},
      {"a continuation line after a section header", "[s]\n  x\n"},
      {"a continuation line before any section", "  x\n[s]\n"},
      {"an option before any section", "a=1\n[s]\n"},
      {"a malformed line", "[s]\na=1\njunk\n"},
      {"a '%' that opens no replacement", "[s]\na=100%\nb=%%\n"},
      {"'%(' on a continuation line", "[s]\na=1\nb=x\n  %(a)s\n"},
      {"a repeated section after many", "[a]\nk=1\n[b]\nk=2\n[c]\nk=3\n[b]\nm=4\n"},
      {"a section repeated after the names leave their order",
       "[c]\nk=1\n[a]\nk=2\n[b]\nk=3\n[c]\nm=4\n"},
      {"the section where the names leave their order, repeated", "[b]\nk=1\n[a]\nk=2\n[a]\nm=3\n"},
      {"header lines with text after the name, and no header",
       "[b] x\nk=1\n[a]y\nk=2\n[b]\nm=3\n[]\n"},
  };
  for (const auto& [name, text] : cases) {
    const LoadResult one_pass = LoadConfigString(text);
    // The empty section goes at the end so that every earlier line keeps its number, which the
    // error comparison below relies on. It holds no options and therefore adds no keys.
    const LoadResult parsed = LoadConfigString(text + "\n[DEFAULT]\n");
    ASSERT_EQ(one_pass.has_value(), parsed.has_value()) << name;
    if (!parsed) {
      EXPECT_EQ(one_pass.error().message, parsed.error().message) << name;
      EXPECT_EQ(one_pass.error().code, parsed.error().code) << name;
      continue;
    }
    // With both ends given, std::equal also fails when the lengths differ, and it compares entry
    // by entry, so a different order is a failure too.
    EXPECT_TRUE(std::equal(one_pass->begin(), one_pass->end(), parsed->begin(), parsed->end()))
        << name;
  }
}

TEST(LoadConfigStringTest, Errors) {
  struct Case {
    const char* name;
    std::string text;
    int line;
    std::string message_part;
  };
  const Case cases[] = {
      {"option before any section", "# c\na=1\n[s]\n", 2, "before any section"},
      {"other line before any section", "junk\n[s]\n", 1, "before any section"},
      {"continuation line before any section", "  x\n", 1, "before any section"},
      {"malformed line", "[s]\na=1\n\njunk line\n", 4, "malformed"},
      {"empty section name", "[s]\n[]\n", 2, "malformed"},
      {"unclosed section", "[s]\n[t\n", 2, "malformed"},
      {"white space before an option that continues nothing", "[s]\n  a=1\n", 2, "malformed"},
      {"option name starting with ':'", "[s]\n:a=1\n", 2, "malformed"},
      {"indented rem is no comment", "[s]\n  rem note\n", 2, "malformed"},
      {"unknown replacement name", "[s]\na=1\nb=%(nope)s\n", 3, "nope"},
      {"unknown replacement in DEFAULT", "[DEFAULT]\nb=%(nope)s\n[s]\n", 2, "nope"},
      {"a replacement of itself", "[s]\na=%(a)s\n", 2, "deep"},
      {"a cycle", "[s]\na=%(b)s\nb=%(a)s\n", 2, "deep"},
  };
  for (const Case& c : cases) {
    const LoadResult got = LoadConfigString(c.text);
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().code, c.line) << c.name;
    // rfind with position 0 can match only at the start, so the message has to begin with this
    // prefix.
    EXPECT_EQ(got.error().message.rfind("<text>:" + std::to_string(c.line) + ": ", 0), 0u)
        << c.name << ": " << got.error().message;
    EXPECT_NE(got.error().message.find(c.message_part), std::string::npos)
        << c.name << ": " << got.error().message;
  }
}

TEST(LoadConfigStringTest, ReplacementDepthLimit) {
  // A chain of n replacements below the top: 10 levels load, 11 do not.
  const auto chain = [](int n) {
    std::string text = "[s]\nv0=end\n";
    // Each value refers to the one before it, so expanding v10 passes through ten replacements
    // before it reaches "end".
    for (int i = 1; i <= n; ++i)
      text += "v" + std::to_string(i) + "=%(v" + std::to_string(i - 1) + ")s\n";
    return text;
  };
  const LoadResult ten = LoadConfigString(chain(10));
  ASSERT_TRUE(ten.has_value()) << ten.error().message;
  EXPECT_EQ(*ten->find("s.v10"), "end");
  const LoadResult eleven = LoadConfigString(chain(11));
  ASSERT_FALSE(eleven.has_value());
  EXPECT_EQ(eleven.error().code, 13);
}

// Each level doubles sixteen-fold: fully expanded, the top value would be 16^10 times the
// bottom one. The load must stop with an error instead of exhausting memory.
TEST(LoadConfigStringTest, ReplacementsThatMultiplyAreBounded) {
  // Ten levels are within the depth limit, so only a limit on length can stop this load. The text
  // itself is about 2,000 bytes, yet v3 alone would expand to 16 * 16 * 16 * 1000 = 4,096,000
  // bytes.
  std::string text = "[s]\nv0=" + std::string(1000, 'x') + "\n";
  for (int i = 1; i <= 10; ++i) {
    text += "v" + std::to_string(i) + "=";
    for (int k = 0; k < 16; ++k) text += "%(v" + std::to_string(i - 1) + ")s";
    text += "\n";
  }
  const LoadResult got = LoadConfigString(text);
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().message.find("too long"), std::string::npos);
}

TEST(LoadConfigStringTest, KeepsAndOverridesTheGivenConfig) {
  // The given mapping is the starting point: `keep` survives, `s.a` takes the value from the text,
  // and the caller's own mapping still holds "old" afterwards.
  const Mapping config{{"s.a", "old"}, {"keep", "1"}};
  const LoadResult got = LoadConfigString("[s]\na=new\n", config);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (Mapping{{"s.a", "new"}, {"keep", "1"}}));
  EXPECT_EQ(*config.find("s.a"), "old");
}

TEST(LoadConfigTest, AddsTheFileName) {
  TempDir dir;
  const auto path = dir / "client.";
  WriteFile(path, "[Client]\nClientID = IMPORT\n");
  const LoadResult got = LoadConfig(path);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  // The path is stored as it was given, in its own case and with the trailing dot, next to the
  // lowered option keys.
  EXPECT_EQ(*got,
            (Mapping{{"client.clientid", "IMPORT"}, {std::string(kFileNameKey), path.string()}}));
}

TEST(LoadConfigTest, MissingFileIsNoConfigFile) {
  TempDir dir;
  // A folder gets the same message as a missing file here, although ReadConfigFile gives the two
  // different codes. No line is at fault, so the code is 0.
  for (const auto& path : {dir / "missing.ini", dir.path()}) {
    const LoadResult got = LoadConfig(path);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().code, 0);
    EXPECT_EQ(got.error().message, path.string() + ": no config file");
  }
}

TEST(LoadConfigTest, ParseErrorsNameTheFileAndLine) {
  TempDir dir;
  WriteFile(dir / "bad.ini", "[s]\na=1\noops\n");
  const LoadResult got = LoadConfig(dir / "bad.ini");
  ASSERT_FALSE(got.has_value());
  // The path takes the place of "<text>" in the prefix, followed by the line number as before.
  EXPECT_EQ(got.error().message.rfind((dir / "bad.ini").string() + ":3: ", 0), 0u)
      << got.error().message;
}

TEST(LoadSingleConfigTest, ReadsTheOptionsBeforeAnySection) {
  TempDir dir;
  // Options ahead of any header, an error for LoadConfigString, are what this loader reads.
  // Replacements work among them by lowered name, so `Other` finds `Client_info`. The header
  // [later] ends the reading, and the path is not added to the mapping.
  WriteFile(dir / "paths.nin",
            "; Corvane paths\nClient_info = D:/Data/clients\nOther: %(client_info)s/x\n"
            "[later]\nignored=1\n");
  const LoadResult got = LoadSingleConfig(dir / "paths.nin", Mapping{{"keep", "1"}});
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(
      *got,
      (Mapping{{"keep", "1"}, {"client_info", "D:/Data/clients"}, {"other", "D:/Data/clients/x"}}));
}

TEST(LoadSingleConfigTest, MissingFileGivesTheConfigUnchanged) {
  TempDir dir;
  const Mapping config{{"a", "1"}};
  const LoadResult got = LoadSingleConfig(dir / "missing", config);
  // A missing file is no error for this loader, unlike LoadConfig: the caller gets its starting
  // mapping back.
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, config);
}

TEST(LoadSingleConfigTest, MalformedLineIsAnError) {
  TempDir dir;
  WriteFile(dir / "f", "a=1\njunk\n");
  const LoadResult got = LoadSingleConfig(dir / "f");
  // Being lenient about a missing file does not extend to its content: a bad line fails the load
  // and is reported by number.
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().code, 2);
}

TEST(LoadSingleConfigTest, ReadsOnlyTheFirst100000Bytes) {
  TempDir dir;
  std::string text = "first=1\n";
  // The 3 stands for "; " and the line break. After the 8 bytes of "first=1" with its line break,
  // 99,979 letters bring the text to exactly 99,990 bytes, leaving ten for "cut=abcdef".
  text += "; " + std::string(99990 - text.size() - 3, 'p') + "\n";
  ASSERT_EQ(text.size(), 99990u);
  text += "cut=abcdefghijklmnopqrstuvwxyz\n";  // byte 100,000 falls after "cut=abcdef"
  while (text.size() < 150000) text += "; padding padding padding\n";
  text += "late=1\n";
  WriteFile(dir / "f", text);
  const LoadResult got = LoadSingleConfig(dir / "f");
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(*got->find("first"), "1");
  EXPECT_FALSE(got->contains("late"));
  // The limit falls in the middle of a line, and what was read of it still counts as an option:
  // the value is cut short without an error.
  EXPECT_EQ(*got->find("cut"), "abcdef");
}

}  // namespace
}  // namespace corvane::settings

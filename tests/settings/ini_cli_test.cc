// `corvane ini load|write|set`, run as a program in a temporary folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "settings/ini.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"
#include "test_text.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace corvane::settings {
namespace {

namespace fs = std::filesystem;
using corvane::testing::CliResult;
using corvane::testing::FaultPrelude;
using corvane::testing::ListFiles;
using corvane::testing::ReadFile;
using corvane::testing::RunCorvane;
using corvane::testing::TempDir;
using corvane::testing::WhyCorvaneCannotRun;
using corvane::testing::WhyNoFaultInjection;
using corvane::testing::WriteFile;

// Each test gets a folder of its own in dir_, which is also where the programs it starts run. The
// helpers hand back the exit status and both output streams, so the tests judge the commands as a
// caller sees them: 0 for success, 1 when a file cannot be read or parsed, 2 when an argument is
// no usable pair.
class IniCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so a machine that cannot start the
    // program reports skipped tests instead of failures.
    if (const std::string why = WhyCorvaneCannotRun(); !why.empty()) GTEST_SKIP() << why;
  }

  CliResult Corvane(std::initializer_list<std::string_view> args) {
    return RunCorvane(dir_.path(), std::vector<std::string>(args.begin(), args.end()));
  }

  // Runs with the fault injector failing the calls `rules` name.
  CliResult CorvaneWithFaults(std::string_view rules, const std::vector<std::string>& args) {
    return RunCorvane(dir_.path(), args, FaultPrelude(rules));
  }

  // The tests pass this text as an argument and then look for the same text in error messages and
  // under "__filename", so both sides must be spelled alike.
  std::string Path(std::string_view name) const { return (dir_ / name).string(); }

  TempDir dir_;
};

TEST_F(IniCliTest, HelpDescribesEachCommand) {
  for (const char* command : {"load", "write", "set"}) {
    const CliResult run = Corvane({"ini", command, "--help"});
    EXPECT_EQ(run.status, 0) << command;
    // Only the command's name is looked for, such as "ini set"; the rest of the help may be
    // reworded without failing here.
    EXPECT_NE(run.out.find(std::string("ini ") + command), std::string::npos) << run.out;
  }
}

TEST_F(IniCliTest, LoadPrintsTheMappingAsJson) {
  // Section and option names come out in lower case while the value IMPORT keeps its case. The
  // indented "  b" continues `note`, so it is stripped and joined to "a" with a line break.
  WriteFile(dir_ / "c.ini", "[Client]\nClientID = IMPORT\nnote = a\n  b\n");
  const CliResult run = Corvane({"ini", "load", Path("c.ini")});
  ASSERT_EQ(run.status, 0) << run.err;
  // Comparing parsed objects ignores the order of the keys; LoadPrintsJsonByteForByte is the test
  // that pins order and layout.
  EXPECT_EQ(nlohmann::json::parse(run.out), (nlohmann::json{{"client.clientid", "IMPORT"},
                                                            {"client.note", "a\nb"},
                                                            {"__filename", Path("c.ini")}}));
}

TEST_F(IniCliTest, LoadSingleHasNoFileName) {
  // With --single the options before the first header are read and their keys carry no section
  // prefix. Reading ends at [x], so `y` must not appear, and neither does "__filename".
  WriteFile(dir_ / "paths.nin", "Client_info = D:/Data/clients\n[x]\ny=1\n");
  const CliResult run = Corvane({"ini", "load", "--single", Path("paths.nin")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out), (nlohmann::json{{"client_info", "D:/Data/clients"}}));
}

TEST_F(IniCliTest, LoadKeepsLatin1TextReadable) {
  // The byte 0xFC is "ü" in Latin-1 but is not valid UTF-8. The program must print it as the two
  // bytes C3 BC, since the JSON parser below throws on text that is not UTF-8.
  WriteFile(dir_ / "c.ini", "[client]\nfullname = M\xfcller\n");
  const CliResult run = Corvane({"ini", "load", Path("c.ini")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out)["client.fullname"], "M\xc3\xbcller");
}

TEST_F(IniCliTest, LoadFailuresNameTheFileAndLine) {
  const CliResult missing = Corvane({"ini", "load", Path("missing.ini")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find(Path("missing.ini") + ": no config file"), std::string::npos)
      << missing.err;
  EXPECT_TRUE(missing.out.empty());

  WriteFile(dir_ / "bad.ini", "[s]\na=1\nwhat is this\n");
  const CliResult bad = Corvane({"ini", "load", Path("bad.ini")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find(Path("bad.ini") + ":3:"), std::string::npos) << bad.err;
}

TEST_F(IniCliTest, WriteFresh) {
  const CliResult run =
      Corvane({"ini", "write", "client.clientid=IMPORT", "client.fullname=IMPORT"});
  ASSERT_EQ(run.status, 0) << run.err;
  // A fresh text has an empty line before its section header, even at the very top. Both keys
  // share the section `client`, so one header serves them.
  EXPECT_EQ(run.out, Lines({"", "[client]", "clientid=IMPORT", "fullname=IMPORT"}));
  EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST_F(IniCliTest, WriteMergedIntoAFileLeavesTheFileAlone) {
  const std::string old = "; settings\n[Main]\nPath = c:\\x\nOld = 1\n[Other]\na=1\n";
  WriteFile(dir_ / "old.ini", old);
  const CliResult run =
      Corvane({"ini", "write", "--merge-into", Path("old.ini"), "main.path=d:\\y", "extra.z=9"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The pairs given are the whole new content: `Old` and [Other] are not among them and drop out,
  // while the comment stays. `Path` keeps the file's spelling although the argument is in lower
  // case, and the new section [extra] goes to the end.
  EXPECT_EQ(run.out, Lines({"; settings", "[Main]", "Path=d:\\y", "", "[extra]", "z=9"}));
  EXPECT_EQ(ReadFile(dir_ / "old.ini"), old);
}

TEST_F(IniCliTest, WriteSortedAndMisnamed) {
  // The "n" belongs to --sorted and orders section names by number: 2 comes before 10, where plain
  // text order would put "10" first, and the name `a` follows the numbers. The key `bad` has no
  // dot and so no section; it is left out and counted on the error stream, yet the status stays 0.
  const CliResult run =
      Corvane({"ini", "write", "--sorted", "n", "a.x=3", "10.x=2", "2.x=1", "bad=0"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Lines({"", "[2]", "x=1", "", "[10]", "x=2", "", "[a]", "x=3"}));
  EXPECT_NE(run.err.find("1 key"), std::string::npos) << run.err;
}

TEST_F(IniCliTest, WriteFailures) {
  // An argument without "=" is a usage error with status 2, whereas a merge file that is missing
  // gives 1. The merge must not print a fresh text in its place.
  const CliResult no_pair = Corvane({"ini", "write", "novalue"});
  EXPECT_EQ(no_pair.status, 2);
  EXPECT_NE(no_pair.err.find("novalue"), std::string::npos) << no_pair.err;
  const CliResult no_merge_file =
      Corvane({"ini", "write", "--merge-into", Path("none.ini"), "a.b=1"});
  EXPECT_EQ(no_merge_file.status, 1);
  EXPECT_NE(no_merge_file.err.find("none.ini"), std::string::npos) << no_merge_file.err;
  EXPECT_TRUE(no_merge_file.out.empty());
  EXPECT_NE(Corvane({"ini", "write"}).status, 0);
  EXPECT_NE(Corvane({"ini"}).status, 0);
}

TEST_F(IniCliTest, SetEditsInPlaceKeepingComments) {
  WriteFile(dir_ / "s.ini", "; top\n[Main]\n# why\nPath = c:\\x\nKeep = 1\n[Other]\na=1\n");
  // `Main.Path` matches the option whatever its case. Unlike a merge by `ini write`, options that
  // are not named stay: `Keep` and [Other] survive. A new option goes to the end of its section,
  // and the line break in `note` is written as a continuation line starting with a tab.
  const CliResult run =
      Corvane({"ini", "set", Path("s.ini"), "Main.Path=d:\\y", "main.note=two\nlines", "new.k=v"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir_ / "s.ini"),
            Lines({"; top", "[Main]", "# why", "Path=d:\\y", "Keep=1", "note=two", "\tlines", "",
                   "[Other]", "a=1", "", "[new]", "k=v"}));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_.path()))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"s.ini"});  // no temporary file left

  // Reading the file back proves that the tab-indented line is taken as part of `note` again and
  // not as an option of its own.
  const LoadResult again = LoadConfig(dir_ / "s.ini");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again->find("main.note"), "two\nlines");
  EXPECT_EQ(*again->find("main.path"), "d:\\y");
}

TEST_F(IniCliTest, SetFailuresLeaveTheFileAsItWas) {
  const CliResult missing = Corvane({"ini", "set", Path("missing.ini"), "a.b=1"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no config file"), std::string::npos) << missing.err;
  // `ini set` only changes files that exist; it must not create one for a mistyped path.
  EXPECT_FALSE(fs::exists(dir_ / "missing.ini"));

  const std::string text = "[s]\nk=1\n";
  WriteFile(dir_ / "s.ini", text);
  // These have no dot, an empty option name, an empty section name and no "=". Each follows the
  // good pair s.k=2, so an unchanged file shows that one bad argument stops the good ones from
  // being written too.
  for (const char* bad : {"nodot=1", "s.=1", ".k=1", "noequals"}) {
    const CliResult run = Corvane({"ini", "set", Path("s.ini"), "s.k=2", bad});
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_FALSE(run.err.empty()) << bad;
    EXPECT_EQ(ReadFile(dir_ / "s.ini"), text) << bad;
  }

  // A file that does not parse is refused as a whole, even though the option to change stands
  // before the bad line.
  WriteFile(dir_ / "bad.ini", "[s]\nk=1\ngarbage\n");
  const CliResult unparsable = Corvane({"ini", "set", Path("bad.ini"), "s.k=2"});
  EXPECT_EQ(unparsable.status, 1);
  EXPECT_NE(unparsable.err.find(":3:"), std::string::npos) << unparsable.err;
  EXPECT_EQ(ReadFile(dir_ / "bad.ini"), "[s]\nk=1\ngarbage\n");
}

// Loading and setting a file of many short options peak at a small multiple of its size: the
// peak of the largest program run stays under six times the file (the mapping's entries beside
// the text), never the ten or more times that a node and a table slot per entry would take.
TEST_F(IniCliTest, ManyShortOptionsTakeASmallMultipleOfTheFile) {
#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "measures the peak memory of a child process (POSIX, no sanitizer)";
#else
  // A record such as number 12345 takes 71 bytes for one section and three options, so the file
  // comes to about 7 million bytes and the limit below to about 42 million.
  std::string text = "; generated settings\n";
  for (int i = 0; i < 100000; ++i) {
    char section[16];
    std::snprintf(section, sizeof section, "%06d", i);
    const std::string n = std::to_string(i);
    text += std::string("[Client") + section + "]\nClientID = C" + n + "\nName = Client " + n +
            "\nPath = data/" + n + "\n";
  }
  WriteFile(dir_ / "many.ini", text);
  const CliResult load = Corvane({"ini", "load", Path("many.ini")});
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_NE(load.out.find("\"client099999.path\": \"data/99999\""), std::string::npos);
  const CliResult set = Corvane({"ini", "set", Path("many.ini"), "client010000.name=Changed"});
  ASSERT_EQ(set.status, 0) << set.err;
  // For children, ru_maxrss is the peak of the largest one waited for and not a sum, so a single
  // check holds both the load and the set to the limit.
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(static_cast<double>(usage.ru_maxrss) * 1024, 6.0 * static_cast<double>(text.size()))
      << "peak kilobytes of the largest program run, for a file of " << text.size() << " bytes";
#endif
}

TEST_F(IniCliTest, LoadPrintsJsonByteForByte) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string text;
    std::string json;
  };
  const std::string f = Path("f.ini");
  // The second text spells "ü" first as the byte FC and then as C3 BC. Both turn into the same key
  // once converted, so the entry stays ahead of `s.b` but takes the value 3.
  const Case cases[] = {
      {"entries in file order, then the file name",
       {"ini", "load", f},
       "[s]\nb = \"q\" \\ x\na=1\n",
       "{\n  \"s.b\": \"\\\"q\\\" \\\\ x\",\n  \"s.a\": \"1\",\n  \"__filename\": \"" + f +
           "\"\n}\n"},
      {"Latin-1 and UTF-8 spellings of one key keep the first place and the last value",
       {"ini", "load", f},
       "[s]\n\xfc = 1\nb = 2\n\xc3\xbc = 3\n",
       "{\n  \"s.\xc3\xbc\": \"3\",\n  \"s.b\": \"2\",\n  \"__filename\": \"" + f + "\"\n}\n"},
      {"no entries", {"ini", "load", "--single", f}, "; nothing\n", "{}\n"},
  };
  for (const Case& c : cases) {
    WriteFile(dir_ / "f.ini", c.text);
    const CliResult run = RunCorvane(dir_.path(), c.args);
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, c.json) << c.name;
  }
}

// `ini set` reads the file once and merges into the text it read: whichever read fails, nothing
// is written, the cause is named and the status is 1. A rule for a second read finds none to
// fail, and the change is made in full, comment lines and all.
TEST_F(IniCliTest, SetWritesNothingWhenAReadFails) {
  if (const std::string why = WhyNoFaultInjection(); !why.empty()) GTEST_SKIP() << why;
  const std::string text = "; top\n[Main]\n# why\nPath = c:\\x\nKeep = 1\n";
  const std::string merged = Lines({"; top", "[Main]", "# why", "Path=d:\\y", "Keep=1"});
  // A rule reads as the call, a pattern for the path, which matching call is to fail, and the
  // error number: "open:s.ini$:1:5" fails the first open with error 5, an input/output error, and
  // 13 stands for permission denied.
  struct Case {
    const char* name;
    const char* rule;
    const char* cause;  // null: the change succeeds
  };
  const Case cases[] = {
      {"the first open fails", "open:s.ini$:1:5", "read error: Input/output error"},
      {"the first open is denied", "open:s.ini$:1:13", "read error: Permission denied"},
      {"read() fails", "read:s.ini$:1:5", "read error: Input/output error"},
      {"a second open would fail", "open:s.ini$:2:5", nullptr},
      {"a second read() would fail", "read:s.ini$:2:5", nullptr},
  };
  for (const Case& c : cases) {
    // The text is written anew for each case, because the cases that succeed change the file.
    WriteFile(dir_ / "s.ini", text);
    const CliResult run =
        CorvaneWithFaults(c.rule, {"ini", "set", Path("s.ini"), "main.path=d:\\y"});
    if (c.cause == nullptr) {
      EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
      EXPECT_EQ(ReadFile(dir_ / "s.ini"), merged) << c.name;
    } else {
      EXPECT_EQ(run.status, 1) << c.name;
      EXPECT_NE(run.err.find(Path("s.ini") + ": " + c.cause), std::string::npos)
          << c.name << ": " << run.err;
      EXPECT_NE(run.err.find("the file was not changed"), std::string::npos) << run.err;
      EXPECT_EQ(ReadFile(dir_ / "s.ini"), text) << c.name;
    }
    // Holds for both outcomes: neither a failed nor a finished change may leave a temporary file
    // beside the settings.
    EXPECT_EQ(ListFiles(dir_.path()), std::vector<std::string>{"s.ini"}) << c.name;
  }
}

// Every `ini` command that reads a file names a read error as such ("no config file" is kept
// for a missing file) and prints nothing; a merge never falls back to a fresh text.
TEST_F(IniCliTest, ReadErrorsAreNamed) {
  if (const std::string why = WhyNoFaultInjection(); !why.empty()) GTEST_SKIP() << why;
  WriteFile(dir_ / "s.ini", "; top\n[Main]\nPath = c:\\x\n");
  const std::string f = Path("s.ini");
  const std::vector<std::vector<std::string>> commands = {
      {"ini", "load", f},
      {"ini", "load", "--single", f},
      {"ini", "write", "--merge-into", f, "main.path=d"},
      {"ini", "set", f, "main.path=d"},
  };
  for (const auto& args : commands) {
    // Failing the open and failing the read are separate paths to the same message, so every
    // command is tried with both.
    for (const char* rule : {"open:s.ini$:1:5", "read:s.ini$:1:5"}) {
      const CliResult run = CorvaneWithFaults(rule, args);
      EXPECT_EQ(run.status, 1) << args[1] << " " << rule;
      EXPECT_NE(run.err.find(f + ": read error: Input/output error"), std::string::npos)
          << args[1] << " " << rule << ": " << run.err;
      EXPECT_EQ(run.err.find("no config file"), std::string::npos) << run.err;
      EXPECT_TRUE(run.out.empty()) << args[1] << " " << rule << ": " << run.out;
    }
  }
  EXPECT_EQ(ReadFile(dir_ / "s.ini"), "; top\n[Main]\nPath = c:\\x\n");

  // These rules wait for a second open or read of the file. The merge succeeds because it takes
  // the text and the parsed options from a single read.
  const CliResult merged = CorvaneWithFaults("open:s.ini$:2:5;read:s.ini$:2:5",
                                             {"ini", "write", "--merge-into", f, "main.path=d"});
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, Lines({"; top", "[Main]", "Path=d"}));
}

}  // namespace
}  // namespace corvane::settings

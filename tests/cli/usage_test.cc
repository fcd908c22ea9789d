// Every command line the parser refuses exits with status 2 and says why on standard error,
// whatever the command; asking for help or the version is not an error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/edf_builder.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace corvane::cli {
namespace {

using testing::CliResult;
using testing::TempDir;

class UsageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = testing::WhyCorvaneCannotRun(); !why.empty()) GTEST_SKIP() << why;
    testing::EdfBuilder b;
    b.AddSignal();
    edf = b.Write(dir / "a.edf").string();
    testing::WriteFile(dir / "a.raw", std::string(700, '\0'));
  }

  TempDir dir;
  std::string edf;
};

TEST_F(UsageTest, ParseFailuresExitTwo) {
  const std::string raw = (dir / "a.raw").string();
  const std::string root = (dir / "root").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"no command", {}},
      {"unknown command", {"convert", edf}},
      {"group without its command", {"raw"}},
      {"unknown option", {"import", "--root", root, "--colour", "red", edf}},
      {"option without its value", {"import", edf, "--root"}},
      {"missing file", {"import", "--root", root}},
      {"missing argument", {"raw", "read", raw}},
      {"missing file to show", {"raw", "show"}},
      {"not a number", {"raw", "read", raw, "two"}},
      {"negative channel", {"raw", "read", raw, "-1"}},
      {"negative start", {"raw", "partial", raw, (dir / "b.raw").string(), "-5", "10"}},
      {"extra argument", {"raw", "show", raw, raw}},
      {"--out with --each", {"import", "--each", "--root", root, "--out", "x.raw", edf}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = testing::RunCorvaneWithRoot(dir.path(), c.args, root.c_str());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.out, "");
  }
  // Nothing was imported by any of them.
  EXPECT_FALSE(std::filesystem::exists(dir / "root"));
}

TEST_F(UsageTest, NegativeChannelIsRefusedBeforeTheFileIsRead) {
  const CliResult r =
      testing::RunCorvane(dir.path(), {"raw", "read", (dir / "a.raw").string(), "-1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.find("18446744073709551615"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("CHANNEL"), std::string::npos) << r.err;
}

TEST_F(UsageTest, HelpAndVersionAreNotErrors) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                               {"--version"},
                                               {"import", "--help"},
                                               {"raw", "show", "--help"},
                                               {"raw", "list", "--help"}}) {
    const CliResult r = testing::RunCorvane(dir.path(), args);
    EXPECT_EQ(r.status, 0) << args.front() << r.err;
    EXPECT_FALSE(r.out.empty());
  }
}

// Every --root help names the root the commands resolve when none is given: CORVANE_ROOT, else
// the data folder (XDG_DATA_HOME), never a built-in Windows path that is not used here.
TEST_F(UsageTest, RootHelpNamesTheDefaultRootTheCommandUses) {
  const std::string data = (dir / "data home").string();
  const std::string prelude = testing::ShellExport("XDG_DATA_HOME", data);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"raw", "list", "--help"},
                                               {"import", "--help"},
                                               {"store", "locate", "--help"}}) {
    SCOPED_TRACE(args.front() + " " + args[1]);
    const CliResult r = testing::RunCorvane(dir.path(), args, prelude);
    ASSERT_EQ(r.status, 0) << r.err;
    // The help wraps long lines: compare with the spaces run together.
    std::string help;
    for (char c : r.out) {
      if (c == '\n') c = ' ';
      if (c == ' ' && !help.empty() && help.back() == ' ') continue;
      help += c;
    }
    EXPECT_NE(help.find("CORVANE_ROOT when set"), std::string::npos) << help;
    EXPECT_NE(help.find(data + "/corvane"), std::string::npos) << help;
    EXPECT_EQ(help.find("else C:/Corvane)"), std::string::npos) << help;
  }
}

// The generators write the file they are given: an option is never taken as that file.
TEST_F(UsageTest, GeneratorsDoNotTakeOptionsAsFileNames) {
  const std::filesystem::path bin(CORVANE_BIN_DIR);
  for (const char* program :
       {"corvane-sample-edf", "corvane-bench-make-edf", "corvane-bench-make-store"}) {
    if (!std::filesystem::exists(bin / program)) continue;
    SCOPED_TRACE(program);
    for (const char* arg : {"--help", "-h", "--out"}) {
      std::string cmd = "cd";
      testing::AppendShellWord(&cmd, dir.path().string());
      cmd += " &&";
      testing::AppendShellWord(&cmd, (bin / program).string());
      testing::AppendShellWord(&cmd, arg);
      cmd += " >/dev/null 2>&1";
      const int raw = std::system(cmd.c_str());
      ASSERT_TRUE(WIFEXITED(raw));
      EXPECT_EQ(WEXITSTATUS(raw), std::string(arg) == "--out" ? 2 : 0) << arg;
      EXPECT_FALSE(std::filesystem::exists(dir / arg)) << arg;
    }
  }
}

}  // namespace
}  // namespace corvane::cli

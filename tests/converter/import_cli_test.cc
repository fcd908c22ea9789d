// `corvane import` run as a program under a temporary root: exit statuses, messages, the last
// line of standard output, and the options.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "raw_probe.h"
#include "support/edf_builder.h"
#include "support/temp_dir.h"
#include "util/calendar.h"

namespace corvane::converter {
namespace {

using testing::EdfBuilder;
using testing::ReadFile;
using testing::TempDir;

// What one run of the program left behind. The status stays -1 unless the run ended by a normal
// exit.
struct CliResult {
  int status = -1;
  std::string out, err;

  // Drops the newlines at the end first, then takes what follows the last one left: "a\nb\n" gives
  // "b". Output of a single line comes back whole, and empty output gives an empty string.
  std::string LastLine() const {
    std::string s = out;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    const auto nl = s.rfind('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
  }
};

// Makes one shell word of any text by wrapping it in single quotes. A quote inside closes the
// word, adds an escaped quote and opens it again, so it's becomes 'it'\''s'; an empty string
// becomes '', which still counts as an argument.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Fixture that builds one valid EDF and runs the program through the shell. googletest makes a new
// fixture object for each test, so the store starts without recordings and the first import there
// can expect the counter 000. `dir` is declared before `edf` and is ready when the constructor
// body writes into it.
class ImportCliTest : public ::testing::Test {
 protected:
  ImportCliTest() {
    EdfBuilder b;
    b.AddSignal();
    edf = b.Write(dir / "a.edf").string();
  }

  std::string Root() const { return (dir / "root").string(); }
  // The folder under the root where an import goes when no --out is given.
  std::string Smr() const { return Root() + "/clients/IMPORT/SMR"; }

  // Runs `corvane import` with `args` (already quoted) and `env` assignments in front.
  CliResult Import(const std::string& args, const std::string& env = "") const {
    // Both output files are reused by each call, so they are read back into the result before
    // returning. `env -u` removes a CORVANE_ROOT inherited from the caller's environment before
    // the assignments in `env` apply, so the outside setting cannot reach a test.
    const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
    const std::string cmd = "env -u CORVANE_ROOT " + env + " " +
                            Quote(std::string(CORVANE_BIN_DIR) + "/corvane") + " import " + args +
                            " >" + Quote(out) + " 2>" + Quote(err);
    const int rc = std::system(cmd.c_str());
    CliResult r;
    // std::system returns a wait status, not the exit code, so it has to be unpacked.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    return r;
  }

  TempDir dir;
  std::string edf;
};

TEST_F(ImportCliTest, WritesIntoTheStoreAndPrintsTheDestinationLast) {
  const CliResult r = Import("--root " + Quote(Root()) + " " + Quote(edf));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.LastLine(), Smr() + "/IMPORT7939000.raw");
  // The printed path is used to open the file, which shows that it names a real recording and not
  // just the expected text.
  EXPECT_TRUE(testing::ParseRaw(r.LastLine()));
  EXPECT_TRUE(r.err.empty()) << r.err;
  // The next import of the same day takes the next counter.
  EXPECT_EQ(Import("--root " + Quote(Root()) + " " + Quote(edf)).LastLine(),
            Smr() + "/IMPORT7939001.raw");
}

// With no --root on the command line, the store must land under CORVANE_ROOT.
TEST_F(ImportCliTest, RootComesFromTheEnvironmentWhenNotGiven) {
  const CliResult r = Import(Quote(edf), "CORVANE_ROOT=" + Quote(Root()));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.LastLine(), Smr() + "/IMPORT7939000.raw");
}

TEST_F(ImportCliTest, OptionsReplaceTheFormDefaults) {
  const std::string out = (dir / "x.raw").string();
  const CliResult r = Import("--root " + Quote(Root()) + " --out " + Quote(out) +
                             " --code C0042 --name 'Jane Doe' --birthdate 7/4/1990 --sex F "
                             "--comment 'eyes closed' --debug " +
                             Quote(edf));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.LastLine(), out);
  EXPECT_EQ(r.out, Smr() + " " + out + "\n" + out + "\n");  // the DEBUG line, then the result
  const auto p = testing::ParseRaw(out);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->code, "C0042");
  EXPECT_EQ(p->name, "Jane Doe");
  // The date option is month first: 7/4/1990 is the 4th of July.
  EXPECT_EQ(p->jdob, *DayNumber(1990, 7, 4));
  EXPECT_EQ(p->bsex, 'F');
  EXPECT_EQ(p->comment, "eyes closed");
  // Even with --out and another client code, the import sets up the store's IMPORT client folder.
  EXPECT_TRUE(std::filesystem::exists(Root() + "/clients/IMPORT/client."));
}

TEST_F(ImportCliTest, DebugArgumentIsTheSwitchNotAFile) {
  const std::string out = (dir / "x.raw").string();
  // The bare word DEBUG stands among the file names, yet the output must match that of --debug and
  // the import must still succeed with the one EDF.
  const CliResult r =
      Import("--root " + Quote(Root()) + " --out " + Quote(out) + " DEBUG " + Quote(edf));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Smr() + " " + out + "\n" + out + "\n");
}

TEST_F(ImportCliTest, DefaultsAreTheForms) {
  const std::string out = (dir / "x.raw").string();
  ASSERT_EQ(Import("--root " + Quote(Root()) + " --out " + Quote(out) + " " + Quote(edf)).status,
            0);
  const auto p = testing::ParseRaw(out);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->code, "IMPORT");
  EXPECT_EQ(p->name, "IMPORT");
  EXPECT_EQ(p->jdob, *DayNumber(2004, 5, 6));
  EXPECT_EQ(p->bsex, 'M');
  // Without --comment, the comment is the recording's start, month first.
  EXPECT_EQ(p->comment, "09/16/2015 20:35:00");
}

TEST_F(ImportCliTest, EveryFailureHasItsStatusAndAMessage) {
  testing::WriteFile(dir / "notes.txt", std::string(400, 'x'));
  EdfBuilder empty;
  // A valid header followed by no data records, for the size failure.
  empty.records = 0;
  empty.AddSignal();
  const std::string no_data = empty.Write(dir / "empty.edf").string();
  EdfBuilder late;
  // A start time that is not made of digits, for the start failure.
  late.start_time = "aa.bb.cc";
  late.AddSignal();
  const std::string bad_start = late.Write(dir / "badstart.edf").string();
  // A plain file where the root folder should be, so the store cannot be made below it.
  testing::WriteFile(dir / "rootfile", std::string("not a folder"));
  const std::string five =
      Quote(edf) + " " + Quote(edf) + " " + Quote(edf) + " " + Quote(edf) + " " + Quote(edf);
  const std::string root = "--root " + Quote(Root()) + " ";

  struct Case {
    const char* name;
    std::string args;
    int status;
    std::string in_err;  // a piece of the message on standard error
  };
  // The cases run in turn under one root, apart from the "store" case. The 106 in the last row is
  // a marker for a usage error and is not compared with the real status.
  const Case cases[] = {
      {"no EDF", root + Quote((dir / "notes.txt").string()), 3, "EDF"},
      {"missing file", root + Quote((dir / "missing.edf").string()), 4, "missing.edf"},
      {"wrong structure", root + five, 5, "wrong structure 5"},
      {"size", root + Quote(no_data), 6, "size too big or too small"},
      {"bad date", root + "--birthdate 13/45/2000 " + Quote(edf), 7, "bad date"},
      {"cannot write", root + "--out " + Quote((dir / "nope/x.raw").string()) + " " + Quote(edf), 9,
       "x.raw"},
      {"store", "--root " + Quote((dir / "rootfile").string()) + " " + Quote(edf), 10, "IMPORT"},
      {"start", root + Quote(bad_start), 11, "badstart.edf"},
      {"empty destination", root + "--out '' " + Quote(edf), 12, "destination"},
      {"no file", root, 106, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = Import(c.args);
    if (c.status == 106) {  // usage errors: whatever the parser says, below 128
      EXPECT_GT(r.status, 0);
      // A shell reports a child killed by a signal as 128 plus the signal number, so this bound
      // tells a refusal from a crash.
      EXPECT_LT(r.status, 128);
      continue;
    }
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
    // A failed import must not print a destination, since callers take the last line as the path
    // of the recording.
    EXPECT_EQ(r.out.find(".raw\n"), std::string::npos) << r.out;
  }
  // The first name of the day is still unused, so no failing case left a recording in the store.
  EXPECT_FALSE(std::filesystem::exists(Smr() + "/IMPORT7939000.raw"));
}

TEST_F(ImportCliTest, ExistingDestinationNeedsForce) {
  const std::string out = (dir / "x.raw").string();
  testing::WriteFile(out, std::string("old recording"));
  const std::string args = "--root " + Quote(Root()) + " --out " + Quote(out) + " ";
  const CliResult refused = Import(args + Quote(edf));
  EXPECT_EQ(refused.status, 8);
  EXPECT_NE(refused.err.find(out), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  // The refusal must leave the old content as it was; after --force the same path has to parse as
  // a recording.
  EXPECT_EQ(ReadFile(out), "old recording");

  const CliResult forced = Import(args + "--force " + Quote(edf));
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(forced.LastLine(), out);
  EXPECT_TRUE(testing::ParseRaw(out));
}

TEST_F(ImportCliTest, HelpDocumentsTheExitStatuses) {
  const CliResult r = Import("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--force"), std::string::npos);
  EXPECT_NE(r.out.find("Exit status"), std::string::npos);
}

}  // namespace
}  // namespace corvane::converter

// What the writing commands say when the disk fails them after the data is written: a folder
// that cannot be flushed after the rename is a warning (the file is in place), `raw set-client`
// flushes its in-place write and fails when that flush fails, and a failed close after a
// flushed write is no failure. The failures are injected (support/fault_inject.c).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "raw/compat.h"
#include "raw/rewrite.h"
#include "raw/writer.h"
#include "support/edf_builder.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::FaultPrelude;
using testing::ReadFile;
using testing::RunCorvane;
using testing::TempDir;
using testing::WriteFile;

class DurabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = testing::WhyCorvaneCannotRun(); !why.empty()) GTEST_SKIP() << why;
    if (const std::string why = testing::WhyNoFaultInjection(); !why.empty()) GTEST_SKIP() << why;
    testing::EdfBuilder b;
    b.records = 4;
    b.AddSignal();
    b.Write(dir_ / "in.edf");
    std::vector<std::int16_t> samples(600, 5);
    std::vector<raw::ChannelSamples> data{{samples}, {samples}};
    const double sf[] = {0.5, 0.5};
    ASSERT_EQ(raw::create_pseudo_file(dir_ / "src.raw", 256, data, "", raw::kDefaultSites, sf,
                                      {"OLD", "Old Name", 731000, "F", 733184, 36000}),
              0);
    fs::create_directory(dir_ / "d");
  }

  TempDir dir_;
};

// The folder's flush is the second fsync under its path: the first is the new file's, whose
// descriptor is opened on the folder (O_TMPFILE) or on a temporary name inside it.
TEST_F(DurabilityTest, AFolderThatCannotBeFlushedIsAWarning) {
  const fs::path d = dir_ / "d";
  WriteFile(d / "s.ini", "; kept\n[a]\nb=1\n");
  const struct {
    const char* name;
    std::vector<std::string> args;
    fs::path written;
  } cases[] = {
      {"import",
       {"import", "--root", (dir_ / "root").string(), "--out", (d / "new.raw").string(),
        (dir_ / "in.edf").string()},
       d / "new.raw"},
      {"export",
       {"export", (dir_ / "src.raw").string(), "--out", (d / "new.edf").string()},
       d / "new.edf"},
      {"raw partial",
       {"raw", "partial", (dir_ / "src.raw").string(), (d / "copy.raw").string()},
       d / "copy.raw"},
      {"ini set", {"ini", "set", (d / "s.ini").string(), "a.b=2"}, d / "s.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r =
        RunCorvane(dir_.path(), c.args, FaultPrelude("fsync:" + d.string() + ":2:5"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("corvane " + std::string(c.name) + ": warning: "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("its folder " + d.string() + " could not be flushed"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Input/output error"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_regular_file(c.written));
  }
  EXPECT_EQ(ReadFile(d / "s.ini").rfind("; kept\n[a]\nb=2\n", 0), 0u) << ReadFile(d / "s.ini");
}

// A recording of some megabytes is flushed while it is written; a flush that fails then fails
// the import, though the last flush, which the system may no longer tell of it, succeeds.
TEST_F(DurabilityTest, AFlushThatFailsWhileWritingFailsTheImport) {
  testing::EdfBuilder b;
  b.records = 80 * 60;  // 80 minutes: 2.4 MB of samples (its padding channel takes no write)
  b.AddSignal();
  b.Write(dir_ / "long.edf");
  const fs::path d = dir_ / "d";
  const std::vector<std::string> args{"import",
                                      "--root",
                                      (dir_ / "root").string(),
                                      "--out",
                                      (d / "new.raw").string(),
                                      (dir_ / "long.edf").string()};
  const CliResult r = RunCorvane(dir_.path(), args, FaultPrelude("fsync:" + d.string() + ":1:5"));
  EXPECT_EQ(r.status, 9) << r.err;
  EXPECT_NE(r.err.find("Input/output error"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(d / "new.raw"));
  EXPECT_TRUE(fs::is_empty(d));
  // Without the failure the same import is written.
  ASSERT_EQ(RunCorvane(dir_.path(), args).status, 0);
  EXPECT_TRUE(fs::is_regular_file(d / "new.raw"));
}

// `raw set-client` changes the recording in place: the change is flushed to the disk before
// the command says it is done, a failed flush is a failed rewrite naming the cause, and a
// failed close after the flush is no failure.
TEST_F(DurabilityTest, SetClientFlushesItsChange) {
  const std::string file = (dir_ / "src.raw").string();
  const struct {
    const char* rule;
    int status;
    const char* says;
  } cases[] = {
      {"fsync", raw::kRewriteCannotWrite, "flushing the main header to the disk failed"},
      {"close", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    const CliResult r = RunCorvane(dir_.path(), {"raw", "set-client", file, "NEW", "New Name"},
                                   FaultPrelude(std::string(c.rule) + ":" + file + ":1:5"));
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.says != nullptr) {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("Input/output error"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
      EXPECT_NE(r.out.find("client set to \"NEW\""), std::string::npos) << r.out;
    }
    EXPECT_EQ(ReadFile(file).substr(14, 3), "NEW");  // written in place either way
  }
}

}  // namespace
}  // namespace corvane::cli

// Standard output that cannot be written (a full disk, a pipe whose reader has gone) is a
// failure of every command: a message on standard error and a non-zero status, 74 for a command
// that did its work but could not print it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "raw/compat.h"
#include "raw/writer.h"
#include "support/edf_builder.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::TempDir;

constexpr int kExitNoOutput = 74;
constexpr char kNoOutput[] = "corvane: standard output cannot be written: ";

class StandardOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = testing::WhyCorvaneCannotRun(); !why.empty()) GTEST_SKIP() << why;
    testing::EdfBuilder b;
    b.AddSignal();
    edf = b.Write(dir / "a.edf").string();
    // 7680 samples: 30 seconds, a long output of `raw read`.
    std::vector<std::int16_t> samples(7680);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i);
    std::vector<raw::ChannelSamples> data{{samples}, {samples}};
    const double sf[] = {0.1, 0.5};
    fs::create_directories(dir / "store" / "import");
    ASSERT_EQ(raw::create_pseudo_file(rec, 256, data, "note", {"C3", "C4"}, sf,
                                      {"C0042", "Name", 731000, "F", 733184, 36000}),
              0);
    fs::copy_file(rec, dir / "other.raw");
    testing::WriteFile(dir / "s.ini", std::string("; comment\n[s]\nk=v\n"));
  }

  // Runs `args` with standard output sent to `target` (shell redirection text) and with the
  // store root under the test's folder.
  CliResult RunTo(const std::vector<std::string>& args, const std::string& target,
                  const std::string& prelude = "") const {
    std::string shell = testing::ShellExport("CORVANE_ROOT", (dir / "root").string());
    if (!prelude.empty()) shell += "; " + prelude;
    return testing::RunCorvane(dir.path(), args, shell + "; exec >" + target);
  }

  TempDir dir;
  std::string edf;
  const fs::path rec = dir / "store" / "import" / "REC1.RAW";
};

TEST_F(StandardOutputTest, AFullDiskFailsEveryCommand) {
  const std::string r = rec.string();
  const struct {
    std::vector<std::string> args;
    int status = kExitNoOutput;
    std::string message = std::string(kNoOutput) + "No space left on device";
  } cases[] = {
      {{"raw", "read", r, "0", "--values"}},
      {{"raw", "read", r, "1"}},
      {{"raw", "show", r}},
      {{"raw", "show", "--json", r}},
      {{"raw", "info", r}},
      {{"raw", "cb", r}},
      {{"raw", "date", r}},
      {{"raw", "field", r, "ALL"}},
      {{"raw", "params", r}},
      {{"raw", "age", "5/6/2004"}},
      {{"raw", "list", (dir / "store").string()}},
      {{"raw", "list", "--json", (dir / "store").string()}},
      {{"raw", "partial", "--force", r, (dir / "copy.raw").string()}},
      {{"raw", "set-client", (dir / "other.raw").string(), "C1", "N"}},
      {{"edf", "info", edf}},
      {{"edf", "info", "--json", edf}},
      {{"import", "--force", "--out", (dir / "imported.raw").string(), edf}},
      {{"export", "--force", r, "--out", (dir / "exported.edf").string()}},
      {{"guid", "new"}},
      {{"store", "next-name", "5/6/2024"}},
      // Says so itself, with its own status.
      {{"ini", "load", (dir / "s.ini").string()}, 1, "cannot write to standard output"},
      {{"--version"}},
      {{"raw", "show", "--help"}},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const CliResult run = RunTo(c.args, "/dev/full");
    EXPECT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// A file-size limit that stops standard output part-way, as a disk filling up does: the lines
// before it went out, the command says the rest did not.
TEST_F(StandardOutputTest, AnOutputCutPartWayFailsTheCommand) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"raw", "read", rec.string(), "0", "--values"},
        {"raw", "read", rec.string(), "1"}}) {
    SCOPED_TRACE(args.back());
    const fs::path out = dir / "out.txt";
    const CliResult run = RunTo(args, out.string(), "trap '' XFSZ; ulimit -f 8");
    EXPECT_EQ(run.status, kExitNoOutput) << run.err;
    EXPECT_NE(run.err.find(std::string(kNoOutput) + "File too large"), std::string::npos)
        << run.err;
    const std::string written = testing::ReadFile(out);
    EXPECT_GT(written.size(), 0u);
    EXPECT_LT(std::count(written.begin(), written.end(), '\n'), 7680);
  }
}

// Standard output is a pipe whose reading end is closed: the program is not ended by SIGPIPE
// but fails with its message.
TEST_F(StandardOutputTest, AClosedPipeFailsTheCommand) {
  const std::vector<std::string> cases[] = {
      {"raw", "read", rec.string(), "0", "--values"},
      {"raw", "show", rec.string()},
      {"edf", "info", edf},
      {"import", "--force", "--out", (dir / "imported.raw").string(), edf},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);  // no reader
    const CliResult run = RunTo(args, "&" + std::to_string(fds[1]));
    ::close(fds[1]);
    EXPECT_TRUE(run.exited) << "ended by a signal";
    EXPECT_EQ(run.status, kExitNoOutput) << run.err;
    EXPECT_NE(run.err.find(std::string(kNoOutput) + "Broken pipe"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace corvane::cli

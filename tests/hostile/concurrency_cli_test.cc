// No lost data under races and faults: real `corvane` processes started side by side on one
// store, one destination or one settings file, and inputs or limits that would make a careless
// writer hang or lose files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "raw/rewrite.h"
#include "raw/writer.h"
#include "support/edf_builder.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::EdfBuilder;
using testing::ListFiles;
using testing::ReadFile;
using testing::RunCorvane;
using testing::TempDir;
using testing::WriteFile;

constexpr int kProcesses = 16;

// AddressSanitizer reserves terabytes of address space, so a program built with it cannot run
// under an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressLimitsWork = false;
#else
constexpr bool kAddressLimitsWork = true;
#endif

struct Ended {
  int status = -1;  // exit status; -1 when ended by a signal
  std::string out, err;
};

// Starts `corvane` once per argument list, all at once, and waits for every one.
std::vector<Ended> RunTogether(const fs::path& scratch,
                               const std::vector<std::vector<std::string>>& runs) {
  const std::string program = std::string(CORVANE_BIN_DIR) + "/corvane";
  std::vector<pid_t> pids;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::vector<std::string> words{program};
    words.insert(words.end(), runs[i].begin(), runs[i].end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string out = (scratch / ("out" + std::to_string(i))).string();
    const std::string err = (scratch / ("err" + std::to_string(i))).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    pids.push_back(pid);
  }
  std::vector<Ended> ended(runs.size());
  for (std::size_t i = 0; i < pids.size(); ++i) {
    int raw = 0;
    if (pids[i] > 0 && waitpid(pids[i], &raw, 0) == pids[i] && WIFEXITED(raw))
      ended[i].status = WEXITSTATUS(raw);
    ended[i].out = ReadFile(scratch / ("out" + std::to_string(i)));
    ended[i].err = ReadFile(scratch / ("err" + std::to_string(i)));
    fs::remove(scratch / ("out" + std::to_string(i)));
    fs::remove(scratch / ("err" + std::to_string(i)));
  }
  return ended;
}

std::string LastLine(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  const auto nl = s.rfind('\n');
  return nl == std::string::npos ? s : s.substr(nl + 1);
}

// A comment no other run's comment contains.
std::string Comment(int i) {
  return "<run " + std::to_string(100 + i) + ">";
}

// Ten seconds of a 256 Hz signal.
fs::path SampleEdf(const TempDir& dir) {
  EdfBuilder b;
  b.records = 10;
  b.AddSignal();
  return b.Write(dir / "sample.edf");
}

class ConcurrencyTest : public ::testing::Test {
 protected:
  TempDir dir_;
  fs::path edf_ = SampleEdf(dir_);
};

// Every import into one store gets a file of its own, which holds its own recording.
TEST_F(ConcurrencyTest, ImportsIntoOneStoreGetDistinctFiles) {
  const std::string root = (dir_ / "root").string();
  std::vector<std::vector<std::string>> runs;
  for (int i = 0; i < kProcesses; ++i)
    runs.push_back({"import", "--root", root, "--comment", Comment(i), edf_.string()});
  const std::vector<Ended> ended = RunTogether(dir_.path(), runs);
  std::set<std::string> paths;
  for (int i = 0; i < kProcesses; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(ended[i].status, 0) << ended[i].err;
    const std::string path = LastLine(ended[i].out);
    paths.insert(path);
    EXPECT_NE(ReadFile(path).find(Comment(i)), std::string::npos) << path;
  }
  EXPECT_EQ(paths.size(), std::size_t{kProcesses});
  const fs::path smr = dir_ / "root" / "clients" / "IMPORT" / "SMR";
  EXPECT_EQ(ListFiles(smr).size(), std::size_t{kProcesses});
}

// Without --force one run wins a destination; the others fail with the command's "exists"
// status and the file holds the winner's work.
TEST_F(ConcurrencyTest, NoForceWritesToOnePathHaveOneWinner) {
  const std::string out = (dir_ / "same.raw").string();
  const std::string root = (dir_ / "root").string();
  std::vector<std::vector<std::string>> runs;
  for (int i = 0; i < kProcesses; ++i)
    runs.push_back(
        {"import", "--root", root, "--out", out, "--comment", Comment(i), edf_.string()});
  std::vector<Ended> ended = RunTogether(dir_.path(), runs);
  int winner = -1;
  for (int i = 0; i < kProcesses; ++i) {
    if (ended[i].status == 0) {
      EXPECT_EQ(winner, -1) << "two runs wrote " << out;
      winner = i;
    } else {
      EXPECT_EQ(ended[i].status, 8) << ended[i].err;
      EXPECT_NE(ended[i].err.find("already exists"), std::string::npos) << ended[i].err;
    }
  }
  ASSERT_NE(winner, -1);
  EXPECT_NE(ReadFile(out).find(Comment(winner)), std::string::npos);

  const std::string copy = (dir_ / "copy.raw").string();
  runs.clear();
  for (int i = 0; i < kProcesses; ++i) runs.push_back({"raw", "partial", out, copy, "0", "99"});
  ended = RunTogether(dir_.path(), runs);
  int copies = 0;
  for (const Ended& e : ended) {
    if (e.status == 0) {
      ++copies;
    } else {
      EXPECT_EQ(e.status, raw::kRewriteCannotWrite) << e.err;
      EXPECT_NE(e.err.find("already exists"), std::string::npos) << e.err;
    }
  }
  EXPECT_EQ(copies, 1);
  // No temporary file is left, and --out made no store under the root.
  EXPECT_EQ(ListFiles(dir_.path()),
            (std::vector<std::string>{"copy.raw", "same.raw", "sample.edf"}));
}

// Parallel changes of one settings file keep every key: each holds the file's lock from its
// read to its rename.
TEST_F(ConcurrencyTest, IniSetsKeepEveryKey) {
  const fs::path ini = dir_ / "f.ini";
  WriteFile(ini, "; kept\n[main]\nfirst = 1\n");
  std::vector<std::vector<std::string>> runs;
  for (int i = 0; i < 2 * kProcesses; ++i)
    runs.push_back(
        {"ini", "set", ini.string(), "main.k" + std::to_string(i) + "=v" + std::to_string(i)});
  for (const Ended& e : RunTogether(dir_.path(), runs)) EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(ReadFile(ini).rfind("; kept\n[main]\n", 0), 0u) << ReadFile(ini);
  const auto loaded = RunCorvane(dir_.path(), {"ini", "load", ini.string()});
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_NE(loaded.out.find("\"main.first\": \"1\""), std::string::npos) << loaded.out;
  for (int i = 0; i < 2 * kProcesses; ++i) {
    const std::string entry = "\"main.k" + std::to_string(i) + "\": \"v" + std::to_string(i) + "\"";
    EXPECT_NE(loaded.out.find(entry), std::string::npos) << entry << loaded.out;
  }
  EXPECT_EQ(ListFiles(dir_.path()), (std::vector<std::string>{"f.ini", "sample.edf"}));
}

// A FIFO, a device or a folder given as input is refused at once, by every command that reads
// files, instead of waiting for a writer that never comes.
TEST_F(ConcurrencyTest, InputsThatAreNotFilesAreRefusedAtOnce) {
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string root = (dir_ / "root").string();
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"import", "--root", root, fifo.string()}, 4},
      {{"import", "--root", root, "/dev/zero"}, 4},
      {{"import", "--root", root, dir_.path().string()}, 4},
      {{"edf", "info", fifo.string()}, 1},
      {{"raw", "info", fifo.string()}, 1},
      {{"raw", "set-client", fifo.string(), "C", "N"}, raw::kRewriteCannotOpen},
      {{"raw", "partial", fifo.string(), (dir_ / "c.raw").string()}, raw::kRewriteCannotOpen},
      {{"ini", "load", fifo.string()}, 1},
      {{"ini", "load", "--single", fifo.string()}, 1},
      {{"ini", "set", fifo.string(), "s.k=v"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
    const auto r = RunCorvane(dir_.path(), c.args, "", /*timeout_s=*/20);
    ASSERT_TRUE(r.exited) << "still waiting after 20 s";
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(r.err.find("FIFO") != std::string::npos ||
                r.err.find("device") != std::string::npos ||
                r.err.find("folder") != std::string::npos)
        << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "c.raw"));
}

// A linked destination is written through to its target; a dangling link is an existing
// destination that only --force replaces.
TEST_F(ConcurrencyTest, SymbolicLinks) {
  WriteFile(dir_ / "real.ini", "[s]\na = 1\n");
  fs::create_symlink("real.ini", dir_ / "link.ini");
  auto r = RunCorvane(dir_.path(), {"ini", "set", (dir_ / "link.ini").string(), "s.b=2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.ini"));
  const auto loaded = RunCorvane(dir_.path(), {"ini", "load", (dir_ / "real.ini").string()});
  EXPECT_NE(loaded.out.find("\"s.b\": \"2\""), std::string::npos) << loaded.out;

  const std::string root = (dir_ / "root").string();
  fs::create_symlink("nowhere.raw", dir_ / "dangling.raw");
  const std::string dangling = (dir_ / "dangling.raw").string();
  r = RunCorvane(dir_.path(), {"import", "--root", root, "--out", dangling, edf_.string()});
  EXPECT_EQ(r.status, 8) << r.err;
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_FALSE(fs::exists(dir_ / "nowhere.raw"));

  r = RunCorvane(dir_.path(),
                 {"import", "--root", root, "--out", (dir_ / "rec.raw").string(), edf_.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunCorvane(dir_.path(), {"raw", "partial", (dir_ / "rec.raw").string(), dangling});
  EXPECT_EQ(r.status, raw::kRewriteCannotWrite) << r.err;
  EXPECT_TRUE(fs::is_symlink(dangling));

  // With --force a dangling link is refused too: it is no file to replace.
  r = RunCorvane(dir_.path(),
                 {"import", "--root", root, "--out", dangling, "--force", edf_.string()});
  EXPECT_EQ(r.status, 9) << r.err;
  EXPECT_NE(r.err.find("is a link to nothing"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_FALSE(fs::exists(dir_ / "nowhere.raw"));

  // A link to a recording: --force writes the recording it points at.
  fs::create_symlink("rec.raw", dir_ / "rec-link.raw");
  r = RunCorvane(dir_.path(), {"import", "--root", root, "--out", (dir_ / "rec-link.raw").string(),
                               "--force", "--comment", "<through the link>", edf_.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "rec-link.raw"));
  EXPECT_NE(ReadFile(dir_ / "rec.raw").find("<through the link>"), std::string::npos);
}

// Over a file-size limit the write fails with a message naming the cause; the program is not
// killed by the limit's signal, and nothing is left behind.
TEST_F(ConcurrencyTest, FileSizeLimitGivesAMessageAndLeavesNothing) {
  const fs::path out = dir_ / "out";
  fs::create_directory(out);
  auto r = RunCorvane(dir_.path(),
                      {"import", "--root", (dir_ / "root").string(), "--out",
                       (out / "x.raw").string(), edf_.string()},
                      "ulimit -f 4");  // 2 or 4 KiB; the recording is larger
  ASSERT_TRUE(r.exited) << "ended by a signal";
  EXPECT_EQ(r.status, 9) << r.err;
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  EXPECT_TRUE(ListFiles(out).empty());
}

// A header that promises 9,000,000 records of a sparse file is refused from the header: no
// sample is read, so the refusal fits in a second of processor time and 50 MB of address
// space. `edf info` reads the header alone.
TEST_F(ConcurrencyTest, HugeHeaderIsRefusedFromTheHeader) {
  if (!kAddressLimitsWork) GTEST_SKIP() << "built with AddressSanitizer";
  EdfBuilder b;
  b.records = 9'000'000;
  b.AddSignal();
  const fs::path huge = dir_ / "huge.edf";
  WriteFile(huge, b.Header());
  fs::resize_file(huge, b.Header().size() + std::uint64_t{9'000'000} * 512);  // sparse
  constexpr std::string_view kLimits = "ulimit -v 51200; ulimit -t 1";

  auto r = RunCorvane(dir_.path(),
                      {"import", "--root", (dir_ / "root").string(), "--out",
                       (dir_ / "x.raw").string(), huge.string()},
                      kLimits);
  ASSERT_TRUE(r.exited) << "ended by a signal (a limit was exceeded)";
  EXPECT_EQ(r.status, 6) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "x.raw"));

  r = RunCorvane(dir_.path(), {"edf", "info", huge.string()}, kLimits);
  ASSERT_TRUE(r.exited) << "ended by a signal (a limit was exceeded)";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("samples: 2304000000"), std::string::npos) << r.out;
}

// Running out of memory gives a message and its own exit status, never a bare
// "std::bad_alloc".
TEST_F(ConcurrencyTest, OutOfMemoryGivesAMessage) {
  if (!kAddressLimitsWork) GTEST_SKIP() << "built with AddressSanitizer";
  EdfBuilder b;
  b.records = 3600;  // an hour of 256 Hz, four times: about 8 MB once read
  b.AddSignal();
  std::vector<std::string> args{"import", "--root", (dir_ / "root").string(), "--out",
                                (dir_ / "x.raw").string()};
  for (int i = 0; i < 4; ++i)
    args.push_back(b.Write(dir_ / ("hour" + std::to_string(i) + ".edf")).string());
  const auto r = RunCorvane(dir_.path(), args, "ulimit -v 12000");
  if (r.status == 0) GTEST_SKIP() << "the import fitted in the limit";
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.status, 71) << r.err;
  EXPECT_NE(r.err.find("out of memory"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("std::bad_alloc"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "x.raw"));
}

}  // namespace
}  // namespace corvane

// What the writing commands (`import --out`, `export --out`, `raw partial`, `ini set`) do with
// the destination they are given: only a file is ever replaced, the input is never the output,
// the files beside it that are not corvane's own stay, and a replaced file keeps its owner,
// group and permission bits.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "raw/compat.h"
#include "raw/writer.h"
#include "support/edf_builder.h"
#include "support/file_nodes.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"
#include "util/stale_temps.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::ListFiles;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A writing command and its exit statuses.
struct Command {
  const char* name;
  int cannot_write;  // the destination cannot be written
  int exists;        // the destination exists and --force was not given
  int is_input;      // the destination is the input
};
constexpr Command kImport{"import", 9, 8, 2};
constexpr Command kExport{"export", 9, 8, 2};
constexpr Command kPartial{"raw partial", 6, 6, 6};
constexpr Command kCommands[] = {kImport, kExport, kPartial};

using testing::MakeSocket;
using testing::NodeOf;

// The id of a process that has ended.
std::uint64_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return static_cast<std::uint64_t>(pid);
}

class DestinationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = testing::WhyCorvaneCannotRun(); !why.empty()) GTEST_SKIP() << why;
    testing::EdfBuilder b;
    b.records = 4;
    b.AddSignal();
    b.Write(dir_ / "in.edf");
    b.Write(dir_ / "in2.edf");
    std::vector<std::int16_t> samples(600, 5);
    std::vector<raw::ChannelSamples> data{{samples}, {samples}};
    const double sf[] = {0.5, 0.5};
    ASSERT_EQ(raw::create_pseudo_file(dir_ / "src.raw", 256, data, "", raw::kDefaultSites, sf,
                                      {"OLD", "Old Name", 731000, "F", 733184, 36000}),
              0);
    fs::create_directory(dir_ / "d");
  }

  // `command` writing to `dest`, with --force when `force`.
  CliResult Run(const Command& command, const fs::path& dest, bool force) const {
    std::vector<std::string> args;
    if (std::string(command.name) == "import")
      args = {"import", "--root",      (dir_ / "root").string(),
              "--out",  dest.string(), (dir_ / "in.edf").string()};
    else if (std::string(command.name) == "export")
      args = {"export", (dir_ / "src.raw").string(), "--out", dest.string()};
    else
      args = {"raw", "partial", (dir_ / "src.raw").string(), dest.string()};
    if (force) args.push_back("--force");
    return testing::RunCorvaneWithRoot(dir_.path(), args);
  }

  TempDir dir_;
};

// A folder, a FIFO, a socket, a device, or a link to one of them, is refused by every writing
// command, with --force or without, with its "cannot be written" status and a message naming
// what it is, and stays as it was. A link to nothing is an existing destination without --force
// and is refused with it. The device is one made in the test's folder (as root); a real device
// is met through a link only, which nothing here can replace.
TEST_F(DestinationTest, WhatIsNotAFileIsNeverReplaced) {
  const fs::path d = dir_ / "d";
  fs::create_directory(d / "folder");
  ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
  const bool socket = MakeSocket(d / "socket");
  const bool device = ::mknod((d / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  fs::create_directory_symlink("folder", d / "link-folder");
  fs::create_symlink("/dev/null", d / "link-null");
  fs::create_symlink("nowhere", d / "link-nothing");
  const struct {
    const char* name;
    const char* says;  // nullptr: the "exists" refusal without --force
    const char* says_forced;
    bool made;
  } cases[] = {
      {"folder", "is a folder", "is a folder", true},
      {"fifo", "is a FIFO (named pipe)", "is a FIFO (named pipe)", true},
      {"socket", "is a socket", "is a socket", socket},
      {"device", "is a device", "is a device", device},
      {"link-folder", "is a link to a folder", "is a link to a folder", true},
      {"link-null", "is a link to a device", "is a link to a device", true},
      {"link-nothing", nullptr, "is a link to nothing", true},
  };
  const std::vector<std::string> before = ListFiles(d);
  for (const auto& c : cases) {
    if (!c.made) continue;  // sockets or device nodes cannot be made here
    const std::string node = NodeOf(d / c.name);
    for (const Command& command : kCommands) {
      for (const bool force : {false, true}) {
        SCOPED_TRACE(std::string(command.name) + (force ? " --force " : " ") + c.name);
        const CliResult r = Run(command, d / c.name, force);
        const char* says = force ? c.says_forced : c.says;
        if (says == nullptr) {
          EXPECT_EQ(r.status, command.exists) << r.err;
          EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
        } else {
          EXPECT_EQ(r.status, command.cannot_write) << r.err;
          EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
          EXPECT_NE(r.err.find((d / c.name).string()), std::string::npos) << r.err;
        }
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(NodeOf(d / c.name), node);
      }
    }
  }
  EXPECT_EQ(ListFiles(d), before);
  EXPECT_TRUE(fs::is_empty(d / "folder"));
  EXPECT_FALSE(fs::exists(d / "nowhere"));
}

// A link to a file is written through with --force: the file changes, the link stays.
TEST_F(DestinationTest, LinkToAFileIsWrittenThrough) {
  const fs::path d = dir_ / "d";
  for (const Command& command : kCommands) {
    SCOPED_TRACE(command.name);
    WriteFile(d / "real", "old");
    fs::create_symlink("real", d / "link");
    const CliResult r = Run(command, d / "link", /*force=*/true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(d / "link"));
    EXPECT_EQ(fs::read_symlink(d / "link"), "real");
    EXPECT_GT(ReadFile(d / "real").size(), 3u);
    fs::remove(d / "link");
    fs::remove(d / "real");
  }
}

// The destination is never one of the inputs, however it is named: the same path, another
// spelling of it, a hard link or a symbolic link to it. The refusal comes before anything is
// written, with --force or without.
TEST_F(DestinationTest, TheInputIsNeverTheOutput) {
  const fs::path d = dir_ / "d";
  fs::create_hard_link(dir_ / "in.edf", d / "hard.edf");
  fs::create_symlink(dir_ / "in.edf", d / "soft.edf");
  fs::create_hard_link(dir_ / "src.raw", d / "hard.raw");
  fs::create_symlink(dir_ / "src.raw", d / "soft.raw");
  const std::string edf = ReadFile(dir_ / "in.edf"), raw = ReadFile(dir_ / "src.raw");
  const std::string in = (dir_ / "in.edf").string(), in2 = (dir_ / "in2.edf").string();
  const std::string src = (dir_ / "src.raw").string();
  const std::string root = (dir_ / "root").string();
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {"import, the same path", {"import", "--root", root, "--out", in, in}, 2, "is the EDF file"},
      {"import, another spelling",
       {"import", "--root", root, "--out", (d / ".." / "in.edf").string(), in},
       2,
       "is the EDF file"},
      {"import, a hard link",
       {"import", "--root", root, "--out", (d / "hard.edf").string(), in},
       2,
       "is the EDF file"},
      {"import, a symbolic link",
       {"import", "--root", root, "--out", (d / "soft.edf").string(), in},
       2,
       "is the EDF file"},
      {"import, the second file",
       {"import", "--root", root, "--out", in, in2, in},
       2,
       "is the EDF file"},
      {"export, a hard link",
       {"export", src, "--out", (d / "hard.raw").string()},
       2,
       "is the recording itself"},
      {"export, a symbolic link",
       {"export", src, "--out", (d / "soft.raw").string()},
       2,
       "is the recording itself"},
      {"raw partial, a hard link",
       {"raw", "partial", src, (d / "hard.raw").string()},
       6,
       "is the source recording itself"},
  };
  for (const auto& c : cases) {
    for (const bool force : {true, false}) {
      // Without --force, raw partial meets an existing file first.
      if (!force && std::string(c.args[0]) == "raw") continue;
      SCOPED_TRACE(std::string(c.name) + (force ? " --force" : ""));
      std::vector<std::string> args = c.args;
      if (force) args.push_back("--force");
      const CliResult r = testing::RunCorvaneWithRoot(dir_.path(), args);
      EXPECT_EQ(r.status, c.status) << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      EXPECT_EQ(ReadFile(dir_ / "in.edf"), edf);
      EXPECT_EQ(ReadFile(dir_ / "src.raw"), raw);
      EXPECT_TRUE(fs::is_symlink(d / "soft.edf"));
      EXPECT_EQ(ListFiles(d),
                (std::vector<std::string>{"hard.edf", "hard.raw", "soft.edf", "soft.raw"}));
    }
  }
}

// A write removes no file of the user's beside its destination, however much its name looks
// like a temporary file, and does remove a temporary file of corvane's own that a run which
// ended left behind long ago.
TEST_F(DestinationTest, OnlyCorvanesOwnStaleTemporaryFilesAreSwept) {
  const fs::path d = dir_ / "d";
  const std::uint64_t gone = EndedProcess();
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const std::string users[] = {"thesis.docx.tmp999999-0",
                               "thesis.docx.tmp" + std::to_string(gone) + "-0"};
  for (const std::string& name : users) {
    WriteFile(d / name, "data");
    fs::last_write_time(d / name, long_ago);
  }
  const std::string stale = TempFileName("new.raw", gone, 0);
  WriteFile(d / stale, "half a recording");
  fs::last_write_time(d / stale, long_ago);

  const CliResult r = Run(kImport, d / "new.raw", /*force=*/false);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> kept{"new.raw", users[0], users[1]};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(ListFiles(d), kept);
  for (const std::string& name : users) EXPECT_EQ(ReadFile(d / name), "data");
}

// A file replaced by `ini set` or `import --force` keeps its permission bits and, where the
// process may give files away (root), its owner and group.
TEST_F(DestinationTest, ReplacedFilesKeepOwnerGroupAndMode) {
  const fs::path d = dir_ / "d";
  const bool root = ::geteuid() == 0;
  const struct {
    const char* name;
    fs::path file;
    std::vector<std::string> args;
  } cases[] = {
      {"ini set", d / "s.ini", {"ini", "set", (d / "s.ini").string(), "a.b=2"}},
      {"import --force",
       d / "r.raw",
       {"import", "--root", (dir_ / "root").string(), "--force", "--out", (d / "r.raw").string(),
        (dir_ / "in.edf").string()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.file, "[a]\nb=1\n");
    if (root) {
      ASSERT_EQ(::chown(c.file.c_str(), 1234, 5678), 0);
    }
    ASSERT_EQ(::chmod(c.file.c_str(), 0640), 0);
    struct stat before;
    ASSERT_EQ(::stat(c.file.c_str(), &before), 0);
    const CliResult r = testing::RunCorvaneWithRoot(dir_.path(), c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFile(c.file), "[a]\nb=1\n");
    struct stat after;
    ASSERT_EQ(::stat(c.file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
  }
  if (!root) GTEST_SKIP() << "owner and group were the test's own: giving files away takes root";
}

}  // namespace
}  // namespace corvane::cli

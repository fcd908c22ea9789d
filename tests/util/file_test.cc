#include "util/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/file_nodes.h"
#include "support/temp_dir.h"
#include "util/file_identity.h"
#include "util/file_kind.h"
#include "util/file_lock.h"
#include "util/no_replace.h"
#include "util/stale_temps.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#endif

namespace corvane {
namespace {

using testing::ListFiles;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

TEST(RandomAccessFileTest, ReadsAreCheckedAgainstTheSize) {
  TempDir dir;
  WriteFile(dir / "f", std::string_view("0123456789"));
  auto f = RandomAccessFile::Open(dir / "f");
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->size(), 10u);
  Bytes b;
  EXPECT_TRUE(f->ReadAt(8, 2, &b));
  EXPECT_EQ(AsText(b), "89");
  EXPECT_FALSE(f->ReadAt(8, 3, &b));
  EXPECT_FALSE(f->ReadAt(11, 0, &b));
  EXPECT_FALSE(f->ReadAt(UINT64_MAX, 2, &b));
  EXPECT_FALSE(RandomAccessFile::Open(dir / "missing").has_value());
  EXPECT_FALSE(RandomAccessFile::Open(dir.path()).has_value());
}

// A file that ends before the bytes asked for is told apart from a read the system refused
// (which the command-line tests inject): no errno, and the reader keeps its own words for it.
TEST(RandomAccessFileTest, AFileThatEndsFirstIsNoReadError) {
  TempDir dir;
  WriteFile(dir / "f", std::string_view("0123456789"));
  auto f = RandomAccessFile::Open(dir / "f");
  ASSERT_TRUE(f.has_value());
  Bytes b;
  const ReadStatus read = f->ReadAt(0, 10, &b);
  EXPECT_TRUE(read);
  EXPECT_FALSE(read.ended());
  for (const ReadStatus short_read : {f->ReadAt(8, 3, &b), f->ReadAt(11, 0, &b)}) {
    EXPECT_FALSE(short_read);
    EXPECT_TRUE(short_read.ended());
    EXPECT_EQ(short_read.error, 0);
  }
#ifndef _WIN32
  // A file that shrinks once open ends first too.
  fs::resize_file(dir / "f", 4);
  const ReadStatus shrunk = f->ReadAt(2, 6, &b);
  EXPECT_FALSE(shrunk);
  EXPECT_TRUE(shrunk.ended());
#endif
  // The words of a refused read name the file, the system's reason and where the read began.
  const std::string told = f->ReadErrorMessage(ReadStatus{.ok = false, .error = EIO}, 512);
  EXPECT_TRUE(IsReadError(told)) << told;
  EXPECT_NE(told.find(": read error: "), std::string::npos) << told;
  EXPECT_NE(told.find("(reading from byte 512)"), std::string::npos) << told;
  EXPECT_FALSE(IsReadError((dir / "f").string() + ": the file ends at byte 4"));
}

TEST(AtomicFileWriterTest, ReplacesOnlyOnCommit) {
  TempDir dir;
  const auto dest = dir / "rec.raw";
  WriteFile(dest, std::string_view("old"));
  {
    auto w = AtomicFileWriter::Create(dest);
    ASSERT_TRUE(w.has_value());
    ASSERT_TRUE(w->Append(std::string_view("new content")));
    EXPECT_EQ(ReadFile(dest), "old");
  }  // abandoned
  EXPECT_EQ(ReadFile(dest), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  auto w = AtomicFileWriter::Create(dest);
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE(w->Append(std::string_view("new")));
  ASSERT_TRUE(w->Commit().has_value());
  EXPECT_EQ(ReadFile(dest), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// ExtendTo lengthens the file with zeros past the last byte written, never shortens it, and
// writes after it land where they say.
TEST(AtomicFileWriterTest, ExtendToFillsWithZerosAndNeverShortens) {
  TempDir dir;
  const auto dest = dir / "f";
  auto w = AtomicFileWriter::Create(dest);
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE(w->Append(std::string_view("head")));
  ASSERT_TRUE(w->ExtendTo(2));
  ASSERT_TRUE(w->WriteAt(10, AsBytes(std::string_view("mid"))));
  ASSERT_TRUE(w->ExtendTo(1 << 20));
  ASSERT_TRUE(w->WriteAt(1000, AsBytes(std::string_view("x"))));
  ASSERT_TRUE(w->ExtendTo(20));
  ASSERT_TRUE(w->Commit().has_value());
  std::string want(1 << 20, '\0');
  want.replace(0, 4, "head");
  want.replace(10, 3, "mid");
  want[1000] = 'x';
  EXPECT_TRUE(ReadFile(dest) == want);
}

TEST(AtomicFileWriterTest, InjectedFailureKeepsTheOldFile) {
  TempDir dir;
  const auto dest = dir / "rec.raw";
  WriteFile(dest, std::string_view("old"));
  SetWriteFailureHook([](const std::filesystem::path&, std::uint64_t done) { return done < 4; });
  {
    auto w = AtomicFileWriter::Create(dest);
    ASSERT_TRUE(w.has_value());
    EXPECT_TRUE(w->Append(std::string_view("abcd")));
    EXPECT_FALSE(w->Append(std::string_view("efgh")));
    EXPECT_FALSE(w->Commit().has_value());
  }
  SetWriteFailureHook(nullptr);
  EXPECT_EQ(ReadFile(dest), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicFileWriterTest, MissingFolderIsAnError) {
  TempDir dir;
  auto w = AtomicFileWriter::Create(dir / "no" / "such" / "x.raw");
  ASSERT_FALSE(w.has_value());
  EXPECT_NE(w.error().message.find("x.raw"), std::string::npos);
}

TEST(RenameNoReplace, NeverReplaces) {
  TempDir dir;
  WriteFile(dir / "from", "new");
  WriteFile(dir / "to", "old");
  auto moved = RenameNoReplace(dir / "from", dir / "to");
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  EXPECT_FALSE(*moved);
  EXPECT_EQ(ReadFile(dir / "to"), "old");
  EXPECT_EQ(ReadFile(dir / "from"), "new");

  moved = RenameNoReplace(dir / "from", dir / "other");
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  EXPECT_TRUE(*moved);
  EXPECT_EQ(ReadFile(dir / "other"), "new");
  EXPECT_FALSE(fs::exists(dir / "from"));
}

TEST(AtomicFileWriterTest, KeepNeverReplaces) {
  TempDir dir;
  const auto dest = dir / "rec.raw";
  WriteFile(dest, std::string_view("old"));
  {
    auto w = AtomicFileWriter::Create(dest, Existing::kKeep);
    ASSERT_TRUE(w.has_value());
    ASSERT_TRUE(w->Append(std::string_view("new")));
    auto done = w->Commit();
    ASSERT_FALSE(done.has_value());
    EXPECT_TRUE(w->clashed());
    EXPECT_NE(done.error().message.find("already exists"), std::string::npos)
        << done.error().message;
    EXPECT_EQ(ReadFile(dest), "old");
  }  // the finished file, kept for another Commit, goes with the writer
  EXPECT_EQ(ListFiles(dir.path()), std::vector<std::string>{"rec.raw"});
}

// A name that appears while the file is written is skipped for the next one offered.
TEST(AtomicFileWriterTest, KeepTakesTheNextNameOffered) {
  TempDir dir;
  auto w = AtomicFileWriter::Create(dir / "r000", Existing::kKeep);
  ASSERT_TRUE(w.has_value());
  std::vector<std::string> asked;
  w->set_next_name([&](const fs::path& taken) -> std::optional<fs::path> {
    asked.push_back(taken.filename().string());
    return dir / ("r00" + std::to_string(asked.size()));
  });
  WriteFile(dir / "r000", "other");  // taken meanwhile
  WriteFile(dir / "r001", "other");
  ASSERT_TRUE(w->Append(std::string_view("mine")));
  ASSERT_TRUE(w->Commit().has_value());
  EXPECT_EQ(asked, (std::vector<std::string>{"r000", "r001"}));
  EXPECT_EQ(w->dest(), dir / "r002");
  EXPECT_EQ(ReadFile(dir / "r002"), "mine");
  EXPECT_EQ(ReadFile(dir / "r000"), "other");
  EXPECT_EQ(ListFiles(dir.path()), (std::vector<std::string>{"r000", "r001", "r002"}));
}

// A file that already has the name the writer would give its temporary file is left alone:
// the writer takes the next name.
TEST(AtomicFileWriterTest, TemporaryNameTakenMeanwhileIsLeftAlone) {
  TempDir dir;
  const fs::path dest = dir / "x.raw";
  std::string seen;
  {
    auto probe = AtomicFileWriter::Create(dest);
    ASSERT_TRUE(probe.has_value()) << probe.error().message;
    const std::vector<std::string> names = ListFiles(dir.path());
    if (names.empty()) GTEST_SKIP() << "the temporary file has no name here (an unnamed file)";
    ASSERT_EQ(names.size(), 1u);
    seen = names[0];
  }
  // The probe's name ends in its number and ".tmp"; the next writer of this process takes the
  // number after it.
  ASSERT_TRUE(seen.ends_with(".tmp")) << seen;
  const std::string stem = seen.substr(0, seen.size() - 4);
  const std::size_t dash = stem.rfind('-');
  ASSERT_NE(dash, std::string::npos) << seen;
  const std::string next =
      stem.substr(0, dash + 1) + std::to_string(std::stoull(stem.substr(dash + 1)) + 1) + ".tmp";
  WriteFile(dir / next, "someone else's");

  auto w = AtomicFileWriter::Create(dest);
  ASSERT_TRUE(w.has_value()) << w.error().message;
  ASSERT_TRUE(w->Append(std::string_view("mine")));
  ASSERT_TRUE(w->Commit().has_value());
  EXPECT_EQ(ReadFile(dest), "mine");
  EXPECT_EQ(ReadFile(dir / next), "someone else's");
}

TEST(StaleTemps, NamesAndOwners) {
  const std::string name = TempFileName("x.raw", 123, 4);
  EXPECT_TRUE(name.starts_with(".x.raw.corvane-123-")) << name;
  EXPECT_TRUE(name.ends_with("-4.tmp")) << name;
  EXPECT_EQ(name.size(), std::string(".x.raw.corvane-123-0123456789abcdef-4.tmp").size()) << name;
  EXPECT_EQ(TempFileOwner(name), 123u);
  // The token is drawn once per process: the names of one process differ in their number only.
  EXPECT_EQ(TempFileName("x.raw", 123, 5), name.substr(0, name.size() - 5) + "5.tmp");

  const struct {
    const char* name;
    std::optional<std::uint64_t> owner;
  } cases[] = {
      {".x.raw.corvane-123-0123456789abcdef-4.tmp", 123},
      {".paths.nin.corvane-7-fedcba9876543210-0.tmp", 7},
      {".a.corvane-b.corvane-9-0123456789abcdef-1.tmp", 9},  // the last marker counts
      // Files of users, however close to the pattern.
      {"thesis.docx.tmp999999-0", std::nullopt},
      {"x.raw.tmp123-4", std::nullopt},
      {"notes.tmp", std::nullopt},
      {"x.raw.corvane-123-0123456789abcdef-4.tmp", std::nullopt},    // no leading dot
      {".x.raw.corvane-123-0123456789abcdef-4", std::nullopt},       // no ".tmp"
      {".corvane-123-0123456789abcdef-4.tmp", std::nullopt},         // no destination name
      {".x.raw.corvane-123-0123456789ABCDEF-4.tmp", std::nullopt},   // not lower-case hex
      {".x.raw.corvane-123-0123456789abcde-4.tmp", std::nullopt},    // a digit short
      {".x.raw.corvane-123-0123456789abcdef0-4.tmp", std::nullopt},  // a digit over
      {".x.raw.corvane--0123456789abcdef-4.tmp", std::nullopt},
      {".x.raw.corvane-12a-0123456789abcdef-4.tmp", std::nullopt},
      {".x.raw.corvane-123-0123456789abcdef-.tmp", std::nullopt},
      {".x.raw.corvane-123-0123456789abcdef-4-5.tmp", std::nullopt},
      {".x.raw.corvane-123-0123456789abcdef.tmp", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TempFileOwner(c.name), c.owner) << c.name;
}

// A long destination name is cut, between characters, so that the temporary name stays well
// within the 255 bytes a file name may have.
TEST(StaleTemps, LongNamesAreCutBetweenCharacters) {
  const std::string accented = std::string(119, 'a') + "\xc3\xa9" + std::string(200, 'b');
  const std::string name = TempFileName(accented, 42, 0);
  EXPECT_TRUE(name.starts_with("." + std::string(119, 'a') + ".corvane-42-")) << name;
  EXPECT_LT(name.size(), 170u);
  EXPECT_EQ(TempFileOwner(name), 42u);
  const std::string plain = TempFileName(std::string(300, 'c'), 42, 0);
  EXPECT_TRUE(plain.starts_with("." + std::string(120, 'c') + ".corvane-")) << plain;
  // Bytes that are no UTF-8 are cut at 120 all the same, and the name is still known as one.
  EXPECT_EQ(TempFileOwner(TempFileName(std::string(300, '\x80'), 42, 0)), 42u);
}

#ifdef _WIN32
// A process of this test program, started suspended so that it runs nothing; `end` makes it
// end, and the destructor ends it at the latest.
class OtherProcess {
 public:
  OtherProcess() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    started_ = CreateProcessW(self, nullptr, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                              nullptr, &si, &info_) != 0;
  }
  ~OtherProcess() { End(); }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;

  bool started() const { return started_; }
  std::uint64_t id() const { return info_.dwProcessId; }
  void End() {
    if (!started_) return;
    TerminateProcess(info_.hProcess, 0);
    WaitForSingleObject(info_.hProcess, INFINITE);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
    started_ = false;
  }

 private:
  PROCESS_INFORMATION info_ = {};
  bool started_ = false;
};

// The id of a process that has ended.
std::uint64_t EndedProcess() {
  OtherProcess p;
  EXPECT_TRUE(p.started()) << "cannot start a process: " << GetLastError();
  const std::uint64_t id = p.id();
  p.End();
  return id;
}
#else
// A process that runs for as long as the test: the test's parent.
class OtherProcess {
 public:
  bool started() const { return true; }
  std::uint64_t id() const { return static_cast<std::uint64_t>(getppid()); }
};

// The id of a process that has ended.
std::uint64_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return static_cast<std::uint64_t>(pid);
}
#endif

// The sweep removes a temporary file only when its name is of corvane's own pattern, its process
// is gone and it has not been written for kStaleTempAge; a user's file with a similar name, or
// with a dead process's id in it, stays.
TEST(StaleTemps, ANewWriterRemovesOnlyItsOwnStaleFiles) {
  TempDir dir;
  const std::uint64_t gone = EndedProcess();
  OtherProcess running;
  ASSERT_TRUE(running.started());
  ASSERT_TRUE(ProcessGone(gone));
  ASSERT_FALSE(ProcessGone(CurrentProcessId()));
  ASSERT_FALSE(ProcessGone(running.id()));
  const auto old = fs::file_time_type::clock::now() - kStaleTempAge - std::chrono::minutes(1);
  const auto young = fs::file_time_type::clock::now() - kStaleTempAge + std::chrono::minutes(2);
  const struct {
    std::string name;
    fs::file_time_type written;
    bool swept;
  } cases[] = {
      {TempFileName("paths.nin", gone, 0), old, true},
      {TempFileName("paths.nin", gone, 1), young, false},  // its writer may be elsewhere
      {TempFileName("paths.nin", running.id(), 0), old, false},
      {"thesis.docx.tmp999999-0", old, false},
      {"thesis.docx.tmp" + std::to_string(gone) + "-0", old, false},
      {"paths.nin.tmp" + std::to_string(gone) + "-0", old, false},
      {"notes.tmp", old, false},
  };
  for (const auto& c : cases) {
    WriteFile(dir / c.name, "content");
    fs::last_write_time(dir / c.name, c.written);
  }
  // A folder of the pattern is never removed.
  const std::string folder = TempFileName("folder", gone, 2);
  fs::create_directory(dir / folder);
  // The C runtime on Windows cannot date a folder back; there it stays young, and kept.
  std::error_code dated;
  fs::last_write_time(dir / folder, old, dated);
  {
    // The sweep runs when a writer starts; its own temporary file goes with it.
    auto w = AtomicFileWriter::Create(dir / "other.raw");
    ASSERT_TRUE(w.has_value());
  }
  std::vector<std::string> kept{folder};
  for (const auto& c : cases) {
    if (!c.swept) kept.push_back(c.name);
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(ListFiles(dir.path()), kept);
}

// A second holder waits until the first lets go. Two acquisitions within one process conflict
// as those of two processes do, so threads show it.
TEST(FileLockTest, SecondHolderWaitsForTheFirst) {
  TempDir dir;
  const fs::path file = dir / "settings.ini";
  std::optional<Result<FileLock>> first(FileLock::Acquire(file));
  ASSERT_TRUE(first->has_value()) << first->error().message;
  EXPECT_EQ((*first)->lock_path(), dir / "settings.ini.lock");
  EXPECT_TRUE(fs::exists(dir / "settings.ini.lock"));

  std::atomic<bool> taken{false};
  std::string failure;
  std::thread second([&] {
    auto lock = FileLock::Acquire(file);
    if (!lock) failure = lock.error().message;
    taken = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(taken) << "taken while the first holder still had it";
  first.reset();
  second.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(failure, "");
}

TEST(AtomicFileWriterTest, LinkedDestinationIsWrittenThrough) {
  TempDir dir;
  WriteFile(dir / "real.nin", "old");
  std::error_code ec;
  fs::create_symlink("real.nin", dir / "link.nin", ec);
  if (ec) GTEST_SKIP() << "symbolic links cannot be made here: " << ec.message();
#ifndef _WIN32
  chmod((dir / "real.nin").c_str(), 0640);
#endif
  auto w = AtomicFileWriter::Create(dir / "link.nin");
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE(w->Append(std::string_view("new")));
  ASSERT_TRUE(w->Commit().has_value());
  EXPECT_TRUE(fs::is_symlink(dir / "link.nin"));
  EXPECT_EQ(ReadFile(dir / "real.nin"), "new");
#ifndef _WIN32
  EXPECT_EQ(fs::status(dir / "real.nin").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
}

// A commit that finds its destination taken keeps the finished file: allowed to replace, the
// next commit places it without writing it again; a writer dropped instead leaves nothing.
TEST(AtomicFileWriterTest, AClashedCommitCanReplaceOnSecondThoughts) {
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replaced" : "dropped");
    TempDir dir;
    {
      auto w = AtomicFileWriter::Create(dir / "x.raw", Existing::kKeep);
      ASSERT_TRUE(w.has_value());
      ASSERT_TRUE(w->Append(std::string_view("new")));
      WriteFile(dir / "x.raw", std::string_view("taken"));
      EXPECT_FALSE(w->Commit().has_value());
      EXPECT_TRUE(w->clashed());
      EXPECT_EQ(ReadFile(dir / "x.raw"), "taken");
      if (replace) {
        w->set_existing(Existing::kReplace);
        ASSERT_TRUE(w->Commit().has_value());
      }
    }
    EXPECT_EQ(ReadFile(dir / "x.raw"), replace ? "new" : "taken");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u);
  }
}

// A link to nothing is an existing destination to a write that never replaces, and is refused
// by one that replaces: the link stays as it was, and nothing appears where it points.
TEST(AtomicFileWriterTest, DanglingLinkIsNeverReplaced) {
  TempDir dir;
  std::error_code ec;
  fs::create_symlink("nowhere.raw", dir / "link.raw", ec);
  if (ec) GTEST_SKIP() << "symbolic links cannot be made here: " << ec.message();
  auto keep = AtomicFileWriter::Create(dir / "link.raw", Existing::kKeep);
  ASSERT_TRUE(keep.has_value());
  ASSERT_TRUE(keep->Append(std::string_view("new")));
  EXPECT_FALSE(keep->Commit().has_value());
  EXPECT_TRUE(keep->clashed());

  auto replace = AtomicFileWriter::Create(dir / "link.raw", Existing::kReplace);
  ASSERT_FALSE(replace.has_value());
  EXPECT_NE(replace.error().message.find("is a link to nothing"), std::string::npos)
      << replace.error().message;
  EXPECT_TRUE(fs::is_symlink(dir / "link.raw"));
  EXPECT_EQ(fs::read_symlink(dir / "link.raw"), "nowhere.raw");
  EXPECT_FALSE(fs::exists(dir / "nowhere.raw"));
  EXPECT_EQ(ListFiles(dir.path()), std::vector<std::string>{"link.raw"});
}

#ifndef _WIN32
using testing::MakeSocket;
using testing::NodeOf;

// Only a file is ever replaced: a folder, a FIFO, a socket, a device, or a link to any of them,
// is refused by every writer, whether it may replace or not, and stays what it was. The device
// is one made in the test's own folder (as root), never a real one: a link to /dev/null is as
// far as the test goes with those.
TEST(AtomicFileWriterTest, WhatIsNotAFileIsNeverReplaced) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const bool socket = MakeSocket(dir / "socket");
  const bool device = ::mknod((dir / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  fs::create_directory_symlink("folder", dir / "link-folder");
  fs::create_symlink("fifo", dir / "link-fifo");
  fs::create_symlink("/dev/null", dir / "link-null");
  const struct {
    const char* name;
    const char* says;
    bool made;
  } cases[] = {
      {"folder", "is a folder", true},
      {"fifo", "is a FIFO (named pipe)", true},
      {"socket", "is a socket", socket},
      {"device", "is a device", device},
      {"link-folder", "is a link to a folder", true},
      {"link-fifo", "is a link to a FIFO", true},
      {"link-null", "is a link to a device", true},
  };
  for (const auto& c : cases) {
    if (!c.made) continue;  // sockets or device nodes cannot be made here
    for (const Existing existing : {Existing::kReplace, Existing::kKeep}) {
      SCOPED_TRACE(std::string(c.name) + (existing == Existing::kKeep ? " keep" : " replace"));
      const std::string before = NodeOf(dir / c.name);
      auto w = AtomicFileWriter::Create(dir / c.name, existing);
      ASSERT_FALSE(w.has_value());
      EXPECT_NE(w.error().message.find(c.says), std::string::npos) << w.error().message;
      EXPECT_NE(w.error().message.find((dir / c.name).string()), std::string::npos)
          << w.error().message;
      EXPECT_NE(w.error().message.find("left unchanged"), std::string::npos) << w.error().message;
      EXPECT_EQ(NodeOf(dir / c.name), before);
    }
  }
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

// A replacement keeps the owner, the group and the permission bits of the file it replaces.
// Giving a file away takes root; the permission bits are kept for anyone.
TEST(AtomicFileWriterTest, ReplacementKeepsOwnerGroupAndMode) {
  TempDir dir;
  const fs::path dest = dir / "settings.ini";
  WriteFile(dest, "old");
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(dest.c_str(), 1234, 5678), 0);
  }
  ASSERT_EQ(::chmod(dest.c_str(), 02640), 0);  // after chown, which clears set-group-ID
  struct stat before;
  ASSERT_EQ(::stat(dest.c_str(), &before), 0);

  auto w = AtomicFileWriter::Create(dest);
  ASSERT_TRUE(w.has_value()) << w.error().message;
  ASSERT_TRUE(w->Append(std::string_view("new")));
  ASSERT_TRUE(w->Commit().has_value());
  EXPECT_EQ(ReadFile(dest), "new");
  struct stat after;
  ASSERT_EQ(::stat(dest.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the name
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(after.st_gid, before.st_gid);
  if (!root) GTEST_SKIP() << "giving a file to another owner takes root";
  EXPECT_EQ(after.st_uid, 1234u);
  EXPECT_EQ(after.st_gid, 5678u);
}
#endif

// Two paths name one file when they lead to the same device and inode (volume and file index
// on Windows), whatever their names.
TEST(SameFileTest, ComparesFilesNotNames) {
  TempDir dir;
  WriteFile(dir / "a.edf", "a");
  WriteFile(dir / "b.edf", "a");
  fs::create_directory(dir / "sub");
  std::error_code hard_ec, soft_ec;
  fs::create_hard_link(dir / "a.edf", dir / "hard.edf", hard_ec);
  fs::create_symlink(dir / "a.edf", dir / "soft.edf", soft_ec);
  const struct {
    fs::path other;
    bool same;
    bool made;
  } cases[] = {
      {dir / "a.edf", true, true},        {dir / "sub" / ".." / "a.edf", true, true},
      {dir / "hard.edf", true, !hard_ec}, {dir / "soft.edf", true, !soft_ec},
      {dir / "b.edf", false, true},  // the same bytes make no same file
      {dir / "missing.edf", false, true}, {dir.path(), false, true},
  };
  for (const auto& c : cases) {
    if (!c.made) continue;
    SCOPED_TRACE(c.other.string());
    EXPECT_EQ(SameFile(dir / "a.edf", c.other), c.same);
    EXPECT_EQ(SameFile(c.other, dir / "a.edf"), c.same);
  }
  EXPECT_FALSE(SameFile(dir / "missing.edf", dir / "missing.edf"));
}

// Inputs that are not regular files are refused at once, without waiting on a FIFO. Windows
// has no FIFOs in its file system, and its devices are no files of a folder.
TEST(FileKind, OnlyRegularFilesAreRead) {
  TempDir dir;
#ifndef _WIN32
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
#endif
  WriteFile(dir / "file", "x");
  const struct {
    fs::path path;
    const char* says;  // nullptr: accepted
  } cases[] = {
#ifndef _WIN32
      {dir / "fifo", "FIFO"},
      {"/dev/null", "device"},
#endif
      {dir.path(), "folder"},
      {dir / "file", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto opened = RandomAccessFile::Open(c.path);
    auto bytes = ReadFileBytes(c.path);
    if (c.says == nullptr) {
      EXPECT_TRUE(opened.has_value());
      EXPECT_TRUE(bytes.has_value());
      continue;
    }
    ASSERT_FALSE(opened.has_value());
    EXPECT_NE(opened.error().message.find(c.says), std::string::npos) << opened.error().message;
    EXPECT_NE(opened.error().message.find(c.path.string()), std::string::npos)
        << opened.error().message;
    EXPECT_FALSE(bytes.has_value());
    EXPECT_FALSE(CheckRegularFile(c.path).has_value());
  }
}

}  // namespace
}  // namespace corvane

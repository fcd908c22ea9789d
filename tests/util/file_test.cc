#include "util/file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "util/file_kind.h"
#include "util/file_lock.h"
#include "util/no_replace.h"
#include "util/stale_temps.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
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
  auto w = AtomicFileWriter::Create(dest, Existing::kKeep);
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE(w->Append(std::string_view("new")));
  auto done = w->Commit();
  ASSERT_FALSE(done.has_value());
  EXPECT_TRUE(w->clashed());
  EXPECT_NE(done.error().message.find("already exists"), std::string::npos) << done.error().message;
  EXPECT_EQ(ReadFile(dest), "old");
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
  // The probe's name ends in its number; the next writer of this process takes the one after.
  const std::size_t dash = seen.rfind('-');
  ASSERT_NE(dash, std::string::npos) << seen;
  const std::string next =
      seen.substr(0, dash + 1) + std::to_string(std::stoull(seen.substr(dash + 1)) + 1);
  WriteFile(dir / next, "someone else's");

  auto w = AtomicFileWriter::Create(dest);
  ASSERT_TRUE(w.has_value()) << w.error().message;
  ASSERT_TRUE(w->Append(std::string_view("mine")));
  ASSERT_TRUE(w->Commit().has_value());
  EXPECT_EQ(ReadFile(dest), "mine");
  EXPECT_EQ(ReadFile(dir / next), "someone else's");
}

TEST(StaleTemps, NamesAndOwners) {
  EXPECT_EQ(TempFileName("x.raw", 123, 4), "x.raw.tmp123-4");
  const struct {
    const char* name;
    std::optional<std::uint64_t> owner;
  } cases[] = {
      {"x.raw.tmp123-4", 123},       {"paths.nin.tmp7-0", 7},        {"x.raw", std::nullopt},
      {"x.raw.tmp-4", std::nullopt}, {"x.raw.tmp12-", std::nullopt}, {".tmp1-2", std::nullopt},
      {"x.tmp12-3a", std::nullopt},  {"x.tmpab-3", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TempFileOwner(c.name), c.owner) << c.name;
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

TEST(StaleTemps, ANewWriterRemovesThoseOfEndedProcesses) {
  TempDir dir;
  const std::uint64_t gone = EndedProcess();
  OtherProcess running;
  ASSERT_TRUE(running.started());
  ASSERT_TRUE(ProcessGone(gone));
  ASSERT_FALSE(ProcessGone(CurrentProcessId()));
  ASSERT_FALSE(ProcessGone(running.id()));
  const std::string dead = TempFileName("paths.nin", gone, 0);
  const std::string live = TempFileName("paths.nin", running.id(), 0);
  WriteFile(dir / dead, "left by a killed run");
  WriteFile(dir / live, "being written");
  WriteFile(dir / "notes.tmp", "a file of the user's");
  {
    // The sweep runs when a writer starts; its own temporary file goes with it.
    auto w = AtomicFileWriter::Create(dir / "other.raw");
    ASSERT_TRUE(w.has_value());
  }
  EXPECT_EQ(ListFiles(dir.path()), (std::vector<std::string>{"notes.tmp", live}));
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

TEST(AtomicFileWriterTest, DanglingLinkIsAnExistingDestination) {
  TempDir dir;
  std::error_code ec;
  fs::create_symlink("nowhere.raw", dir / "link.raw", ec);
  if (ec) GTEST_SKIP() << "symbolic links cannot be made here: " << ec.message();
  auto keep = AtomicFileWriter::Create(dir / "link.raw", Existing::kKeep);
  ASSERT_TRUE(keep.has_value());
  ASSERT_TRUE(keep->Append(std::string_view("new")));
  EXPECT_FALSE(keep->Commit().has_value());
  EXPECT_TRUE(keep->clashed());
  EXPECT_TRUE(fs::is_symlink(dir / "link.raw"));
  EXPECT_FALSE(fs::exists(dir / "nowhere.raw"));

  auto replace = AtomicFileWriter::Create(dir / "link.raw", Existing::kReplace);
  ASSERT_TRUE(replace.has_value());
  ASSERT_TRUE(replace->Append(std::string_view("new")));
  ASSERT_TRUE(replace->Commit().has_value());
  EXPECT_EQ(ReadFile(dir / "link.raw"), "new");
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

// Reading settings files: each cause of a failure is told apart, and the loaders report it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings/ini.h"
#include "support/temp_dir.h"
#include "test_text.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane::settings {
namespace {

namespace fs = std::filesystem;
using corvane::testing::TempDir;
using corvane::testing::WriteFile;

TEST(ReadConfigFileTest, Causes) {
  TempDir dir;
  WriteFile(dir / "f.ini", "[s]\nk=1\n");
  WriteFile(dir / "empty.ini", "");
  struct Case {
    const char* name;
    fs::path path;
    int code;             // 0: read
    std::string message;  // the text read, or a part of the message
  };
  const Case cases[] = {
      {"a file", dir / "f.ini", 0, "[s]\nk=1\n"},
      {"an empty file", dir / "empty.ini", 0, ""},
      {"no such file", dir / "missing.ini", kFileMissing, ": No such file or directory"},
      {"a file on the way", dir / "f.ini" / "x", kFileMissing, ": "},
      {"a folder", dir.path(), kFileNotRegular, ": is a folder"},
  };
  for (const Case& c : cases) {
    const Result<std::string> got = ReadConfigFile(c.path);
    if (c.code == 0) {
      ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().message;
      EXPECT_EQ(*got, c.message) << c.name;
      continue;
    }
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().code, c.code) << c.name;
    EXPECT_EQ(got.error().message.rfind(c.path.string(), 0), 0u) << got.error().message;
    EXPECT_NE(got.error().message.find(c.message), std::string::npos) << got.error().message;
  }
}

TEST(ReadConfigFileTest, ReadsAtMostTheBytesAsked) {
  TempDir dir;
  WriteFile(dir / "f.ini", "abcdef");
  for (std::uint64_t n : {0u, 3u, 6u, 100u}) {
    const Result<std::string> got = ReadConfigFile(dir / "f.ini", n);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, std::string("abcdef").substr(0, n)) << n;
  }
}

#ifndef _WIN32
// A FIFO is refused at once: no reader waits for a writer that never comes.
TEST(ReadConfigFileTest, FifoIsNotWaitedOn) {
  TempDir dir;
  const fs::path fifo = dir / "fifo.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Result<std::string> got = ReadConfigFile(fifo);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().code, kFileNotRegular);
  EXPECT_NE(got.error().message.find("FIFO"), std::string::npos) << got.error().message;

  const LoadResult loaded = LoadConfig(fifo);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().message, fifo.string() + ": no config file");
  const LoadResult single = LoadSingleConfig(fifo, Mapping{{"a", "1"}});
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(*single, (Mapping{{"a", "1"}}));
}

// A file that exists but may not be read is a read error for every loader, never "no config
// file" nor an empty mapping. (Run as root, every file may be read: skipped.)
TEST(ReadConfigFileTest, UnreadableFileIsAReadError) {
  if (geteuid() == 0) GTEST_SKIP() << "root may read every file";
  TempDir dir;
  const fs::path path = dir / "locked.ini";
  WriteFile(path, "a=1\n[s]\nk=1\n");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  const std::string expected = path.string() + ": read error: Permission denied";

  const Result<std::string> read = ReadConfigFile(path);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().code, kFileReadError);
  EXPECT_EQ(read.error().message, expected);
  for (const LoadResult& got : {LoadConfig(path), LoadSingleConfig(path)}) {
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().code, 0);
    EXPECT_EQ(got.error().message, expected);
  }
}
#endif

TEST(LoadConfigFileTest, KeepsTheTextItLoaded) {
  TempDir dir;
  const std::string text = "; top\n[Main]\nPath = c:\\x\n";
  WriteFile(dir / "s.ini", text);
  const Result<LoadedFile> got = LoadConfigFile(dir / "s.ini");
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->text, text);
  EXPECT_EQ(got->mapping, *LoadConfig(dir / "s.ini"));

  const Result<LoadedFile> missing = LoadConfigFile(dir / "missing.ini");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, (dir / "missing.ini").string() + ": no config file");
}

// The merge works on the text it is given: the file "__filename" names is not read, even when
// it has changed or is gone.
TEST(MergeConfigTest, MergesIntoTheGivenText) {
  TempDir dir;
  WriteFile(dir / "s.ini", "[Main]\nPath = c:\\x\n");
  Result<LoadedFile> loaded = LoadConfigFile(dir / "s.ini");
  ASSERT_TRUE(loaded.has_value());
  fs::remove(dir / "s.ini");
  loaded->mapping.set("main.path", "d:\\y");
  std::string out = "kept\n";
  EXPECT_EQ(MergeConfig(&out, loaded->mapping, "; c\n[Main]\nPath = c:\\x\n"), 0);
  EXPECT_EQ(out, "kept\n" + Lines({"; c", "[Main]", "Path=d:\\y"}));
}

}  // namespace
}  // namespace corvane::settings

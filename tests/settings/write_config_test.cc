#include <gtest/gtest.h>

#include <filesystem>

#include "settings/ini.h"
#include "support/temp_dir.h"
#include "test_text.h"
#include "util/file.h"

namespace corvane::settings {
namespace {

namespace fs = std::filesystem;

// The file "client." as a folder listing shows it: Windows drops the trailing dot.
#ifdef _WIN32
constexpr char kListedClientFile[] = "client";
#else
constexpr char kListedClientFile[] = "client.";
#endif
using corvane::testing::ReadFile;
using corvane::testing::TempDir;
using corvane::testing::WriteFile;

class WriteConfigTest : public ::testing::Test {
 protected:
  Mapping Named(const fs::path& path, std::initializer_list<Mapping::value_type> entries) {
    Mapping m(entries);
    m.set(std::string(kFileNameKey), path.string());
    return m;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  TempDir dir_;
};

TEST_F(WriteConfigTest, WithoutTargetOrNewNameIsMinusOne) {
  const auto got = WriteConfig(Mapping{{"s.k", "1"}});
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().code, kNoTarget);
  EXPECT_EQ(kNoTarget, -1);
  EXPECT_TRUE(Files().empty());
}

TEST_F(WriteConfigTest, OutputThatCannotBeOpenedIsMinusThree) {
  const auto got = WriteConfig(Mapping{{"s.k", "1"}}, dir_ / "no" / "such" / "folder.ini");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().code, kCannotOpen);
  EXPECT_EQ(kCannotOpen, -3);
  EXPECT_NE(got.error().message.find("folder.ini"), std::string::npos);
}

// The target is replaced by a fresh write (no merge) and the helper files are gone.
TEST_F(WriteConfigTest, SwapsTheNewTextIntoPlace) {
  const fs::path target = dir_ / "client.";
  WriteFile(target, "; old comment\n[client]\nclientid=OLD\n");
  WriteFile(fs::path(target.string() + "X"), "stale");
  const auto got = WriteConfig(Named(target, {{"client.clientid", "NEW"}, {"bad", "1"}}));
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(*got, 1);
  EXPECT_EQ(ReadFile(target), Lines({"", "[client]", "clientid=NEW"}));
  EXPECT_EQ(Files(), std::vector<std::string>{kListedClientFile});
}

TEST_F(WriteConfigTest, CreatesAMissingTarget) {
  const fs::path target = dir_ / "new.ini";
  const auto got = WriteConfig(Named(target, {{"a.b", "1"}, {"c.d", "2"}}), std::nullopt, "x");
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(*got, 0);
  EXPECT_EQ(ReadFile(target), Lines({"", "[a]", "b=1", "", "[c]", "d=2"}));
  EXPECT_EQ(Files(), std::vector<std::string>{"new.ini"});
}

TEST_F(WriteConfigTest, NewNameLeavesTheTargetAlone) {
  const fs::path target = dir_ / "own.ini";
  WriteFile(target, "[s]\nk=old\n");
  const auto got = WriteConfig(Named(target, {{"s.k", "new"}}), dir_ / "other.ini");
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(ReadFile(target), "[s]\nk=old\n");
  EXPECT_EQ(ReadFile(dir_ / "other.ini"), Lines({"", "[s]", "k=new"}));
  // Without a target, a new name is enough.
  EXPECT_TRUE(WriteConfig(Mapping{{"s.k", "1"}}, dir_ / "third.ini").has_value());
}

// When the new file cannot take the target's name, the result says so and nothing is lost:
// the new text stays under "$$". (The target here is a folder that is not empty, so neither
// it nor the output can be renamed over it.)
TEST_F(WriteConfigTest, FailedFinalRenameIsReported) {
  const fs::path target = dir_ / "t.ini";
  fs::create_directories(target / "inside");
  fs::create_directories(dir_ / "t.iniX" / "inside");
  const auto got = WriteConfig(Named(target, {{"s.k", "1"}}));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().code, kSwapFailed);
  EXPECT_NE(got.error().message.find("t.ini$$"), std::string::npos) << got.error().message;
  EXPECT_EQ(ReadFile(dir_ / "t.ini$$"), Lines({"", "[s]", "k=1"}));
}

TEST_F(WriteConfigTest, FailedWriteLeavesTheTargetUntouched) {
  const fs::path target = dir_ / "keep.ini";
  WriteFile(target, "[s]\nk=old\n");
  SetWriteFailureHook([](const fs::path&, std::uint64_t) { return false; });
  const auto got = WriteConfig(Named(target, {{"s.k", "new"}}));
  SetWriteFailureHook(nullptr);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().code, kWriteFailed);
  EXPECT_EQ(ReadFile(target), "[s]\nk=old\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"keep.ini"});
}

}  // namespace
}  // namespace corvane::settings

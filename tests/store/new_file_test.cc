/*
 * Tests writing a file that must be new: it appears whole, or the folder stays as it was. Every
 * case works in its own temporary folder and looks at both the result and the disk. Created and
 * already present are both successes, told apart by their value, while a failure carries an error
 * message.
 */
#include "store/new_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "util/file.h"

namespace corvane::store {
namespace {

namespace fs = std::filesystem;
using corvane::testing::ReadFile;
using corvane::testing::TempDir;
using corvane::testing::WriteFile;

std::size_t Entries(const fs::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

TEST(WriteNewFile, CreatesOnlyWhenAbsent) {
  TempDir dir;
  const fs::path dest = dir / "client.";
  // The explicit length 9 keeps the NUL and the x; without it the view would stop after 7 bytes.
  auto made = WriteNewFile(dest, AsBytes(std::string_view("first\r\n\0x", 9)));
  ASSERT_TRUE(made.has_value()) << made.error().message;
  EXPECT_EQ(*made, NewFile::kCreated);
  EXPECT_EQ(ReadFile(dest), std::string("first\r\n\0x", 9));

  auto again = WriteNewFile(dest, AsBytes(std::string_view("second")));
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_EQ(*again, NewFile::kAlreadyThere);
  EXPECT_EQ(ReadFile(dest), std::string("first\r\n\0x", 9));
  EXPECT_EQ(Entries(dir.path()), 1u);  // no temporary file left behind
}

TEST(WriteNewFile, FailedWriteLeavesNothing) {
  TempDir dir;
  const fs::path dest = dir / "stages.5";
  SetWriteFailureHook([](const fs::path&, std::uint64_t) { return false; });
  auto made = WriteNewFile(dest, AsBytes(std::string_view("content")));
  // Cleared before the ASSERT, which returns on failure and would leave the hook set for later
  // tests.
  SetWriteFailureHook(nullptr);
  ASSERT_FALSE(made.has_value());
  EXPECT_NE(made.error().message.find(dest.string()), std::string::npos) << made.error().message;
  EXPECT_EQ(Entries(dir.path()), 0u);
}

TEST(WriteNewFile, MissingFolderIsAnError) {
  TempDir dir;
  auto made = WriteNewFile(dir / "no" / "file", AsBytes(std::string_view("x")));
  EXPECT_FALSE(made.has_value());
  EXPECT_EQ(Entries(dir.path()), 0u);
}

TEST(WriteNewFile, DanglingLinkCountsAsPresent) {
  TempDir dir;
  std::error_code ec;
  fs::create_symlink(dir / "nowhere", dir / "client.", ec);
  if (ec) GTEST_SKIP() << "symbolic links cannot be made here: " << ec.message();
  auto made = WriteNewFile(dir / "client.", AsBytes(std::string_view("x")));
  ASSERT_TRUE(made.has_value()) << made.error().message;
  EXPECT_EQ(*made, NewFile::kAlreadyThere);
  // exists follows links, so the name itself looks free; writing through the link would create
  // this target.
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

}  // namespace
}  // namespace corvane::store

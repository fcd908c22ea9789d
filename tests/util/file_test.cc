#include "util/file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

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
  EXPECT_NE(w.error().find("x.raw"), std::string::npos);
}

}  // namespace
}  // namespace corvane

// Platform behaviour the converter relies on: 64-bit file offsets, the built-in root, stores
// named with drive letters and either slash, and the client file "client." (which Windows
// files as "client").
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "store/store.h"
#include "support/temp_dir.h"
#include "util/file.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFile;

constexpr std::uint64_t kFiveGiB = std::uint64_t{5} << 30;

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A sparse file reaching past 4 GiB: the writer seeks there, the reader sizes and reads there.
TEST(PlatformTest, FileOffsetsPastFourGiB) {
  TempDir dir;
  const fs::path path = dir / "big.bin";
  {
    auto writer = AtomicFileWriter::Create(path);
    ASSERT_TRUE(writer.has_value()) << writer.error().message;
    const std::uint8_t tail[] = {1, 2, 3, 4};
    ASSERT_TRUE(writer->WriteAt(kFiveGiB, ByteSpan(tail, sizeof tail)));
    ASSERT_TRUE(writer->Commit().has_value());
  }
  auto file = RandomAccessFile::Open(path);
  ASSERT_TRUE(file.has_value()) << file.error().message;
  EXPECT_EQ(file->size(), kFiveGiB + 4);
  Bytes got;
  ASSERT_TRUE(file->ReadAt(kFiveGiB - 2, 6, &got));
  EXPECT_EQ(got, (Bytes{0, 0, 1, 2, 3, 4}));
  EXPECT_FALSE(file->ReadAt(kFiveGiB + 1, 4, &got));  // past the end, not wrapped to 32 bits
  ASSERT_TRUE(file->ReadAt(std::uint64_t{1} << 32, 2, &got));
  EXPECT_EQ(got, (Bytes{0, 0}));
}

// Off Windows the built-in root is the user's data folder (see the store tests); on Windows it
// is Corvane's own.
TEST(PlatformTest, BuiltInRootIsAbsoluteOnWindows) {
  EXPECT_EQ(store::kBuiltInRoot, "C:/Corvane");
#ifdef _WIN32
  if (std::getenv("CORVANE_ROOT") == nullptr) {
    EXPECT_EQ(store::ResolveRoot(std::nullopt), "C:/Corvane");
  }
  const fs::path root(store::kBuiltInRoot);
  EXPECT_TRUE(root.is_absolute());
  EXPECT_EQ(root.root_name().string(), "C:");
#endif
}

// The store named in the paths file is used as written; on Windows an absolute path with a
// drive letter works with forward slashes, backslashes or a mix, and the client file "client."
// lands as "client".
TEST(PlatformTest, StoreNamedWithEitherSlash) {
  TempDir dir;
  const std::string base = fs::absolute(dir.path()).generic_string();  // forward slashes
  std::vector<std::string> forms = {base + "/forward"};
#ifdef _WIN32
  ASSERT_EQ(base.size() > 2 && base[1] == ':', true) << base;
  std::string back = base + "/back";
  std::replace(back.begin(), back.end(), '/', '\\');
  forms.push_back(back);
  forms.push_back(base + "\\mixed/store");
#endif
  for (const std::string& store : forms) {
    SCOPED_TRACE(store);
    const fs::path root = dir / "root";
    WriteFile(root / "Preferences" / "Settings" / "paths.nin",
              "[Paths]\nClient_info = " + store + "\n");
    EXPECT_EQ(store::FindStore(root.generic_string()).value_or(""), store);

    auto smr = store::locate_Corvane(root.generic_string(), store::ClientPatient{});
    ASSERT_TRUE(smr.has_value()) << smr.error().message;
    EXPECT_EQ(*smr, store + "/IMPORT/SMR");
    EXPECT_TRUE(fs::is_directory(fs::path(*smr)));
#ifdef _WIN32
    // Windows drops the trailing dot: the file is "client", and either name opens it.
    EXPECT_EQ(Names(fs::path(store) / "IMPORT"), (std::vector<std::string>{"SMR", "client"}));
    EXPECT_TRUE(fs::exists(fs::path(store) / "IMPORT" / "client."));
#else
    EXPECT_EQ(Names(fs::path(store) / "IMPORT"), (std::vector<std::string>{"SMR", "client."}));
#endif
    auto name = store::next_import_name(*smr, "09/16/2015");
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(*name, store + "/IMPORT/SMR/IMPORT7939000.raw");
  }
}

}  // namespace
}  // namespace corvane

// Writers never leave a half-written or missing file: a write that fails midway (through the
// AtomicFileWriter seam in-process, or a file-size limit on the command line) leaves the old
// file as it was and no temporary file beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "raw/compat.h"
#include "raw/rewrite.h"
#include "raw/writer.h"
#include "settings/ini.h"
#include "support/temp_dir.h"
#include "util/file.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::ListFiles;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Fails every write through AtomicFileWriter once `limit` bytes have been written, while alive.
class FailAfter {
 public:
  explicit FailAfter(std::uint64_t limit) {
    SetWriteFailureHook(
        [limit](const fs::path&, std::uint64_t written) { return written < limit; });
  }
  ~FailAfter() { SetWriteFailureHook(nullptr); }
};

TEST(FailureSafeTest, RawWriterKeepsTheOldRecording) {
  TempDir dir;
  const fs::path dest = dir / "rec.raw";
  WriteFile(dest, "the old recording");
  std::vector<std::int16_t> samples(20000, 7);
  raw::ClientRecord client{"C", "N", 0, "M", 733184, 0};
  // Fails the header, the first channel's samples, the second channel's samples.
  for (const std::uint64_t limit : {0ull, 700ull, 40655ull}) {
    SCOPED_TRACE(limit);
    std::vector<raw::ChannelSamples> data{{samples}, {samples}};
    const double sf[] = {1.0, 1.0};
    std::string error;
    int code;
    {
      FailAfter fail(limit);
      code = raw::create_pseudo_file(dest, 256, data, "", raw::kDefaultSites, sf, client, &error);
    }
    EXPECT_EQ(code, 1);
    EXPECT_NE(error.find("rec.raw"), std::string::npos) << error;
    EXPECT_TRUE(ReadFile(dest) == "the old recording");
    EXPECT_EQ(ListFiles(dir.path()), std::vector<std::string>{"rec.raw"});
  }
}

TEST(FailureSafeTest, WriteConfigKeepsTheOldSettings) {
  TempDir dir;
  const fs::path target = dir / "client.ini";
  const std::string old = "; keep me\n[client]\nclientid = OLD\n";
  for (const bool to_new_name : {false, true}) {
    SCOPED_TRACE(to_new_name);
    WriteFile(target, old);
    if (to_new_name) WriteFile(dir / "other.ini", old);
    settings::Mapping m{{"client.clientid", "NEW"}, {"client.name", std::string(5000, 'x')}};
    m.set(std::string(settings::kFileNameKey), target.string());
    Result<int> got;
    {
      FailAfter fail(0);
      got = to_new_name ? settings::WriteConfig(m, dir / "other.ini") : settings::WriteConfig(m);
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().code, settings::kWriteFailed);
    EXPECT_EQ(ReadFile(target), old);
    if (to_new_name) {
      EXPECT_EQ(ReadFile(dir / "other.ini"), old);
    }
    EXPECT_EQ(ListFiles(dir.path()).size(), to_new_name ? 2u : 1u);
  }
}

}  // namespace
}  // namespace corvane

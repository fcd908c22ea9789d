// The command-line writers never leave a half-written or missing file: under a file-size
// limit their writes fail part-way, and the old files stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "raw/compat.h"
#include "raw/rewrite.h"
#include "raw/writer.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::ListFiles;
using testing::ReadFile;
using testing::RunCorvane;
using testing::TempDir;
using testing::WriteFile;

// The command-line writers under a file-size limit: the writes fail with EFBIG part-way through
// (SIGXFSZ is ignored so that the failure reaches the program as an error).
constexpr std::string_view kSmallFiles = "trap '' XFSZ; ulimit -f 8";  // 4 or 8 KiB

TEST(FailureSafeTest, CommandLineWritersKeepTheOldFiles) {
  TempDir dir;
  // A settings file far larger than the limit.
  std::string ini = "; comment\n[s]\n";
  for (int i = 0; i < 3000; ++i)
    ini += "k" + std::to_string(i) + " = value " + std::to_string(i) + "\n";
  WriteFile(dir / "big.ini", ini);
  auto r = RunCorvane(dir.path(), {"ini", "set", (dir / "big.ini").string(), "s.k1=changed"},
                      kSmallFiles);
  EXPECT_TRUE(r.exited) << r.err;
  EXPECT_GE(r.status, 1);
  EXPECT_LE(r.status, 127);
  EXPECT_FALSE(r.err.empty());
  EXPECT_EQ(ReadFile(dir / "big.ini"), ini);

  // A recording larger than the limit, copied over an existing copy.
  std::vector<std::int16_t> samples(10000, 3);
  std::vector<raw::ChannelSamples> data{{samples}, {samples}};
  const double sf[] = {1.0, 1.0};
  ASSERT_EQ(raw::create_pseudo_file(dir / "src.raw", 256, data, "", raw::kDefaultSites, sf,
                                    {"C", "N", 0, "M", 733184, 0}),
            0);
  WriteFile(dir / "copy.raw", "the old copy");
  r = RunCorvane(dir.path(),
                 {"raw", "partial", "--force", (dir / "src.raw").string(),
                  (dir / "copy.raw").string(), "10", "20"},
                 kSmallFiles);
  EXPECT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.status, raw::kRewriteCannotWrite) << r.err;
  EXPECT_NE(r.err.find("copy.raw"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir / "copy.raw"), "the old copy");

  EXPECT_EQ(ListFiles(dir.path()), (std::vector<std::string>{"big.ini", "copy.raw", "src.raw"}));
}

}  // namespace
}  // namespace corvane

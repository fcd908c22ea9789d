// An EDF file that cannot be converted is told by its cause, each with its own advice: a file
// that does not exist, a folder, a file this user may not read, a file cut short, and a header
// that is not valid.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/edf_builder.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::EdfBuilder;
using testing::TempDir;

class FileCauseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = testing::WhyCorvaneCannotRun(); !why.empty()) GTEST_SKIP() << why;
    EdfBuilder b;
    b.records = 4;
    b.AddSignal();
    const Bytes built = b.Build();
    const std::string whole(built.begin(), built.end());
    testing::WriteFile(dir / "good.edf", whole);
    // Ends inside record 3 of 4: more than a partial last record short.
    testing::WriteFile(dir / "cut.edf", whole.substr(0, whole.size() - 512 - 100));
    testing::WriteFile(dir / "cut-header.edf", whole.substr(0, 300));
    EdfBuilder bad = b;
    bad.signals[0].dig_max = "0";
    bad.Write(dir / "zero.edf");
    fs::create_directory(dir / "folder.edf");
    testing::WriteFile(dir / "locked.edf", whole);
    fs::permissions(dir / "locked.edf", fs::perms::none);
  }

  CliResult Import(const std::string& file) const {
    return testing::RunCorvaneWithRoot(
        dir.path(), {"import", "--root", (dir / "root").string(), (dir / "good.edf").string(),
                     (dir / file).string()});
  }

  TempDir dir;
};

TEST_F(FileCauseTest, EachCauseHasItsOwnMessageAndAdvice) {
  struct Case {
    const char* file;
    const char* what;    // in the first line
    const char* advice;  // in the second line
  };
  const Case cases[] = {
      {"missing.edf", "there is no such file", "Check the name and the folder"},
      {"folder.edf", "is a folder", "Give the EDF files inside the folder"},
      {"locked.edf", "permission denied", "Ask for permission to read it"},
      {"cut.edf", "the file ends at byte", "cut short"},
      {"cut-header.edf", "longer than the file (300 bytes)", "cut short"},
      {"zero.edf", "digital maximum is 0", "whose header is intact"},
  };
  const bool all_readable = ::geteuid() == 0;  // root reads every file whatever its mode
  for (const Case& c : cases) {
    if (all_readable && std::string(c.file) == "locked.edf") continue;
    SCOPED_TRACE(c.file);
    const CliResult r = Import(c.file);
    EXPECT_EQ(r.status, 4) << r.err;
    const std::size_t eol = r.err.find('\n');
    ASSERT_NE(eol, std::string::npos) << r.err;
    const std::string first = r.err.substr(0, eol), rest = r.err.substr(eol + 1);
    EXPECT_NE(first.find(c.file), std::string::npos) << r.err;
    EXPECT_NE(first.find(c.what), std::string::npos) << r.err;
    EXPECT_NE(rest.find(c.advice), std::string::npos) << r.err;
    // Only a file that was cut short is told to be copied again.
    EXPECT_EQ(rest.find("copy it again") != std::string::npos,
              std::string(c.file).starts_with("cut"))
        << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(dir / "root" / "clients" / "IMPORT" / "SMR" / "IMPORT7939000.raw"));
}

TEST_F(FileCauseTest, EdfInfoTellsTheSameCauses) {
  const struct {
    const char* file;
    const char* said;
  } cases[] = {{"missing.edf", "there is no such file"},
               {"folder.edf", "Give the EDF files inside the folder"},
               {"cut-header.edf", "cut short"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const CliResult r = testing::RunCorvane(dir.path(), {"edf", "info", (dir / c.file).string()});
    EXPECT_EQ(r.status, 1);  // edf info's status for a file it cannot read
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace corvane::cli

// `corvane export` as a user runs it: the import/export round trip, where the file goes, what
// is said about clamped samples and left-out events, and the rules of --out and --force.
#include <gtest/gtest.h>

#include <string>

#include "edf/compat.h"
#include "edf/edf_reader.h"
#include "support/edf_builder.h"
#include "support/raw_builder.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::RunCorvane;
using testing::TempDir;

// Runs `corvane export` on recordings built in a temporary folder, then checks the exit status,
// the two output streams and the files left behind. Recordings come from MakeRaw unless a test
// needs special content: one made by `corvane import`, a larger one, or junk bytes. The paths of
// written files are expected on standard output. Warnings and errors are expected on standard
// error, and a warning leaves the status at 0. The fixture holds the folder, so paths under dir_
// are valid only while a test runs.
class ExportCliTest : public ::testing::Test {
 protected:
  // An empty reason means the program can be run; otherwise the skip here keeps the test body from
  // starting.
  void SetUp() override {
    if (const std::string why = testing::WhyCorvaneCannotRun(); !why.empty()) GTEST_SKIP() << why;
  }
  // A format-106 recording of two 2-second channels with a comment, a -32768 count and two
  // other events.
  fs::path MakeRaw(const std::string& name) {
    testing::RawSpec spec = testing::DefaultRawSpec(106);
    // At 4 samples a second, the 8 samples of each channel last 2 seconds. Channel 0 holds them in
    // two blocks of 4 and channel 1 in one block of 8, so an export has to join blocks.
    // SaysWhatItChanged counts on there being exactly one -32768.
    spec.header.clockrate = 4;
    spec.channels[0].blocks = {{{1, 2, -32768, 4}}, {{5, 6, 7, 8}}};
    spec.channels[1].blocks = {{{-1, -2, -3, -4, -5, -6, -7, -8}}};
    // The event at 0 with the text "calm" is the comment. The two site entries are not counted as
    // events, so the events of types 19 and 17 make up the "2 event(s)" that SaysWhatItChanged
    // expects.
    spec.control = {
        {{testing::RawEvent(0, 0, "calm"), testing::RawSite(0, "C3"), testing::RawSite(1, "C4"),
          testing::RawEvent(19, 40, "mark"), testing::RawEvent(17, 80)}}};
    const fs::path p = dir_ / name;
    testing::WriteFile(p, testing::BuildRaw(spec).bytes);
    return p;
  }

  // GoogleTest builds a new fixture for each test. The exact listing in ReplacesOnlyWithForce
  // relies on this folder holding nothing but that test's files.
  TempDir dir_;
};

TEST_F(ExportCliTest, ImportedThenExportedGivesBackTheDigitalSamples) {
  testing::EdfBuilder b;
  b.records = 10;
  testing::EdfSignalSpec s;
  s.samples_per_record = 256;
  s.samples = {-2048, 2047, 0, 1, -1};  // the rest made up
  b.AddSignal(s);
  const fs::path edf_in = b.Write(dir_ / "in.edf");
  const auto imported = testing::RunCorvaneWithRoot(
      dir_.path(), {"import", "--root", (dir_ / "root").string(), "--out",
                    (dir_ / "rec.raw").string(), edf_in.string()});
  ASSERT_EQ(imported.status, 0) << imported.err;

  // Without --out the file goes beside the recording under the same stem: rec.raw gives rec.edf.
  const auto exported = RunCorvane(dir_.path(), {"export", (dir_ / "rec.raw").string()});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.LastLine(), (dir_ / "rec.edf").string());
  EXPECT_EQ(exported.err, "");  // whole seconds, nothing clamped, only the comment

  auto back = edf::GetDataFromEDF(dir_ / "rec.edf");
  // The result has two layers: the outer one is empty on a read error and carries its message, the
  // inner one is empty when the file is not EDF. Both must hold before the samples are used.
  ASSERT_TRUE(back && *back) << (back ? "not EDF" : back.error().message);
  ASSERT_EQ((*back)->samples.size(), 1u);
  // The comparison is of stored integers, 10 records of 256 or 2560 samples, so no rounding
  // tolerance is needed.
  EXPECT_EQ((*back)->samples[0], b.SamplesOf(0));
  EXPECT_EQ((*back)->labels[0], "Fpz-Cz");  // "EEG Fpz-Cz" again
  auto header = edf::ReadEDFHeader(dir_ / "rec.edf");
  ASSERT_TRUE(header && *header);
  // The header counts 2 signals where the sample reader gave 1, because EDF+ carries its
  // annotations in a signal of their own.
  EXPECT_EQ((*header)->signals.size(), 2u);  // the padding channel is left out
  EXPECT_EQ((*header)->reserved, "EDF+C");
}

TEST_F(ExportCliTest, SaysWhatItChanged) {
  const fs::path raw = MakeRaw("notes.raw");
  const auto r =
      RunCorvane(dir_.path(), {"export", raw.string(), "--out", (dir_ / "notes-x.edf").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("1 sample(s) of -32768 were written as -32767"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("2 event(s) besides the comment were left out"), std::string::npos) << r.err;
}

TEST_F(ExportCliTest, ReplacesOnlyWithForce) {
  const fs::path raw = MakeRaw("a.raw");
  const fs::path edf = dir_ / "a.edf";
  testing::WriteFile(edf, std::string("keep me"));
  auto r = RunCorvane(dir_.path(), {"export", raw.string()});
  EXPECT_EQ(r.status, 8);
  EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
  EXPECT_EQ(testing::ReadFile(edf), "keep me");

  r = RunCorvane(dir_.path(), {"export", "--force", raw.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // An EDF file opens with its version, "0" padded with spaces to 8 bytes, which shows that the
  // old text is gone.
  EXPECT_EQ(testing::ReadFile(edf).substr(0, 8), "0       ");
  EXPECT_EQ(testing::ListFiles(dir_.path()), (std::vector<std::string>{"a.edf", "a.raw"}));
}

// A full disk (every write into the folder fails with ENOSPC, errno 28) is told with its cause,
// with and without --force, and the file already there stays. The recording gives an EDF+ file
// larger than a stdio buffer, so that the bytes meet the disk before the final flush.
TEST_F(ExportCliTest, AFullDiskIsNamed) {
  // The check is made here and not in SetUp, so the other tests still run where faults cannot be
  // injected.
  if (const std::string why = testing::WhyNoFaultInjection(); !why.empty()) GTEST_SKIP() << why;
  testing::RawSpec spec = testing::DefaultRawSpec(106);
  // Each channel gets 256 * 20 = 5120 samples of 2 bytes, so the two together hold 20480 bytes.
  for (std::size_t c = 0; c < 2; ++c)
    spec.channels[c].blocks = {{std::vector<std::int16_t>(256 * 20, static_cast<std::int16_t>(c))}};
  testing::WriteFile(dir_ / "big.raw", testing::BuildRaw(spec).bytes);
  fs::create_directory(dir_ / "full");
  const fs::path dest = dir_ / "full" / "big.edf";
  const struct {
    std::string name;
    bool force;
    bool existing;
  } cases[] = {{"--force over a file", true, true},
               {"--force, a new file", true, false},
               {"a new file", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // The first case leaves "the old export" in place, and the later cases need the folder to
    // start empty.
    fs::remove(dest, ec);
    if (c.existing) testing::WriteFile(dest, std::string("the old export"));
    std::vector<std::string> args{"export", (dir_ / "big.raw").string(), "--out", dest.string()};
    if (c.force) args.push_back("--force");
    // The rule names the call, the path, which matching call fails (0 for each of them) and the
    // errno. The recording lies outside the "full" folder.
    const auto r = RunCorvane(dir_.path(), args, testing::FaultPrelude("write:/full:0:28"));
    EXPECT_EQ(r.status, 9) << r.err;
    EXPECT_NE(r.err.find("big.edf"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    // The exact listing also catches a partial or temporary file left by the failed write.
    EXPECT_EQ(testing::ListFiles(dir_ / "full"),
              c.existing ? std::vector<std::string>{"big.edf"} : std::vector<std::string>{});
    if (c.existing) {
      EXPECT_EQ(testing::ReadFile(dest), "the old export");
    }
  }
}

TEST_F(ExportCliTest, UsageAndFailures) {
  const fs::path a = MakeRaw("a.raw"), b = MakeRaw("b.raw");
  testing::WriteFile(dir_ / "junk.raw", std::string(300, 'x'));
  // Status 2 stands for arguments that are refused and 4 for a recording that cannot be read. The
  // last case names an existing file without --force yet expects 2, not 8, so the check for the
  // recording itself has to come before the check for an existing file.
  const struct {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {"--out with two recordings",
       {"export", a.string(), b.string(), "--out", "x.edf"},
       2,
       "--out names one file"},
      {"not a recording", {"export", (dir_ / "junk.raw").string()}, 4, "not one of 104"},
      {"missing file", {"export", (dir_ / "none.raw").string()}, 4, "none.raw"},
      {"the recording itself",
       {"export", a.string(), "--out", a.string()},
       2,
       "is the recording itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = RunCorvane(dir_.path(), c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "junk.edf"));
}

// The upper-case extension is replaced too: b.RAW gives b.edf, not b.RAW.edf. Paths are printed
// one a line in argument order, and the exact match holds only while the warnings these recordings
// cause stay off standard output.
TEST_F(ExportCliTest, SeveralRecordingsEachBesideItself) {
  const fs::path a = MakeRaw("a.raw"), b = MakeRaw("b.RAW");
  const auto r = RunCorvane(dir_.path(), {"export", a.string(), b.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, (dir_ / "a.edf").string() + "\n" + (dir_ / "b.edf").string() + "\n");
}

}  // namespace
}  // namespace corvane

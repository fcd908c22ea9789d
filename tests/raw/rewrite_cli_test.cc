// `corvane raw set-client` and `corvane raw partial`: exit status is the result code, with a
// message on standard error for every failure.
#include <gtest/gtest.h>

#include <filesystem>

#include "raw/compat.h"
#include "raw/rewrite.h"
#include "raw/writer.h"
#include "support/raw_builder.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace corvane::raw {
namespace {

namespace fs = std::filesystem;
using corvane::testing::BuildRaw;
using corvane::testing::CliResult;
using corvane::testing::DefaultRawSpec;
using corvane::testing::RawDataBlock;
using corvane::testing::RawSpec;
using corvane::testing::ReadFile;
using corvane::testing::RunCorvane;
using corvane::testing::TempDir;
using corvane::testing::WriteFile;

std::uint32_t U32At(const std::string& f, std::size_t at) {
  return DecodeFixed32(reinterpret_cast<const std::uint8_t*>(f.data()) + at);
}
std::string Padded(std::string_view s, std::size_t width) {
  std::string out(s);
  out.resize(width, '\0');
  return out;
}
// The size of channel 0's first data block in a format-106 recording.
std::uint32_t FirstBlockSize(const std::string& f) {
  return U32At(f, U32At(f, 270 + 16));
}

// Channel c holds n samples c * 10000 + i.
std::vector<std::vector<std::int16_t>> Ramp(std::size_t channels, std::size_t n = 1000) {
  std::vector<std::vector<std::int16_t>> out(channels, std::vector<std::int16_t>(n));
  for (std::size_t c = 0; c < channels; ++c)
    for (std::size_t i = 0; i < n; ++i) out[c][i] = static_cast<std::int16_t>(c * 10000 + i);
  return out;
}

void WriteConverted(const fs::path& p) {
  const auto ramps = Ramp(2);
  std::vector<ChannelSamples> data{{ramps[0]}, {ramps[1]}};
  const double sf[] = {0.5, 0.5};
  ASSERT_EQ(create_pseudo_file(p, 256, data, "", kDefaultSites, sf,
                               {"OLD", "Old Name", 731000, "F", 733184, 36000}),
            0);
}

TEST(RawRewriteCommandTest, SetClient) {
#ifdef _WIN32
  GTEST_SKIP() << "runs the program through a POSIX shell";
#endif
  TempDir dir;
  const std::string file = (dir / "a.raw").string();
  WriteConverted(file);
  CliResult r = RunCorvane(dir.path(), {"raw", "set-client", file, "C0042", "Test Client"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(file).substr(14, 32), Padded("C0042", 32));
  EXPECT_EQ(ReadFile(file).substr(46, 64), Padded("Test Client", 64));

  WriteFile(dir / "short.raw", std::string(100, 'x'));
  r = RunCorvane(dir.path(), {"raw", "set-client", (dir / "short.raw").string(), "C", "N"});
  EXPECT_EQ(r.status, kRewriteCannotDecodeHeader);
  EXPECT_NE(r.err.find("short.raw"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("RAW recording"), std::string::npos) << r.err;

  r = RunCorvane(dir.path(), {"raw", "set-client", (dir / "none.raw").string(), "C", "N"});
  EXPECT_EQ(r.status, kRewriteCannotOpen);
  EXPECT_NE(r.err.find("none.raw"), std::string::npos) << r.err;

  r = RunCorvane(dir.path(), {"raw", "set-client", file, "C"});
  EXPECT_GE(r.status, 1);
  EXPECT_LE(r.status, 127);
  EXPECT_FALSE(r.err.empty());
}

TEST(RawRewriteCommandTest, Partial) {
#ifdef _WIN32
  GTEST_SKIP() << "runs the program through a POSIX shell";
#endif
  TempDir dir;
  const std::string src = (dir / "s.raw").string();
  const std::string copy = (dir / "c.raw").string();
  WriteConverted(src);

  CliResult r = RunCorvane(dir.path(), {"raw", "partial", src, copy, "100", "199"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FirstBlockSize(ReadFile(copy)), 214u);
  EXPECT_EQ(ReadFile(copy).substr(14, 12), "STDYDATAPOOL");

  // An existing copy is replaced only with --force.
  r = RunCorvane(dir.path(), {"raw", "partial", src, copy});
  EXPECT_EQ(r.status, kRewriteCannotWrite);
  EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
  EXPECT_EQ(FirstBlockSize(ReadFile(copy)), 214u);
  r = RunCorvane(dir.path(), {"raw", "partial", "--force", src, copy});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(copy).size(), ReadFile(src).size());
  EXPECT_EQ(FirstBlockSize(ReadFile(copy)), 2014u);

  // Usage errors: one bound only, START after END, not a number.
  for (const std::vector<std::string>& range :
       {std::vector<std::string>{"100"}, {"200", "100"}, {"x", "9"}}) {
    std::vector<std::string> args{"raw", "partial", src, (dir / "u.raw").string()};
    args.insert(args.end(), range.begin(), range.end());
    r = RunCorvane(dir.path(), args);
    EXPECT_GE(r.status, 1) << range[0];
    EXPECT_LE(r.status, 127) << range[0];
    EXPECT_FALSE(r.err.empty());
    EXPECT_FALSE(fs::exists(dir / "u.raw"));
  }

  // A channel left untrimmed: the copy is written, the code says why.
  RawSpec spec = DefaultRawSpec(106, 2);
  const auto ramps = Ramp(2);
  for (std::size_t c = 0; c < 2; ++c)
    spec.channels[c].blocks = {RawDataBlock{ramps[c], std::nullopt}};
  spec.channels[1].header.rate_divisor = 0;
  WriteFile(dir / "d0.raw", BuildRaw(spec).bytes);
  r = RunCorvane(dir.path(), {"raw", "partial", (dir / "d0.raw").string(),
                              (dir / "d0c.raw").string(), "1", "2"});
  EXPECT_EQ(r.status, kRewriteNoRateDivisor);
  EXPECT_NE(r.err.find("channel 1"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir / "d0c.raw"));

  r = RunCorvane(dir.path(),
                 {"raw", "partial", (dir / "none.raw").string(), (dir / "n.raw").string()});
  EXPECT_EQ(r.status, kRewriteCannotOpen);
  EXPECT_NE(r.err.find("none.raw"), std::string::npos) << r.err;
}

// A read of the source that fails (EIO injected at its Nth read) stops `raw partial --force`
// before anything is replaced, and is told as a read error of the source, not as damage in it.
// The source's reads in order: the main header, the whole file, then per channel its header
// and its first data block header.
TEST(RawRewriteCommandTest, PartialLeavesTheCopyWhenTheSourceCannotBeRead) {
#ifdef _WIN32
  GTEST_SKIP() << "runs the program through a POSIX shell";
#endif
  if (const std::string why = corvane::testing::WhyNoFaultInjection(); !why.empty())
    GTEST_SKIP() << why;
  TempDir dir;
  const std::string src = (dir / "s.raw").string();
  const std::string copy = (dir / "c.raw").string();
  WriteConverted(src);
  const std::string before = "the copy made before";
  const struct {
    int nth;
    int status;
    std::string at;  // the byte offset the message names
  } cases[] = {
      {1, kRewriteCannotReadHeader, "byte 0"},
      {2, kRewriteReadFailed, "byte 0"},
      {3, kRewriteReadFailed, "byte 270"},  // channel 0's header
      {4, kRewriteReadFailed, "byte " + std::to_string(U32At(ReadFile(src), 270 + 16))},
      {5, kRewriteReadFailed, "byte 290"},  // channel 1's header
      {6, kRewriteReadFailed, "byte " + std::to_string(U32At(ReadFile(src), 290 + 16))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("read " + std::to_string(c.nth));
    WriteFile(copy, before);
    const CliResult r =
        RunCorvane(dir.path(), {"raw", "partial", "--force", src, copy, "100", "199"},
                   corvane::testing::FaultPrelude("read:s.raw:" + std::to_string(c.nth) + ":5"));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find("s.raw: read error at " + c.at + ": Input/output error"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("past the end"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(copy), before);
    EXPECT_EQ(corvane::testing::ListFiles(dir.path()),
              (std::vector<std::string>{"c.raw", "s.raw"}));
  }
  // The reads counted above are all of them: a fault at the next one changes nothing.
  const CliResult r = RunCorvane(dir.path(), {"raw", "partial", "--force", src, copy, "100", "199"},
                                 corvane::testing::FaultPrelude("read:s.raw:7:5"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FirstBlockSize(ReadFile(copy)), 214u);
}

}  // namespace
}  // namespace corvane::raw

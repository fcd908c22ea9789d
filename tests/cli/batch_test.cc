// `corvane import --each`: a folder of good, bad and other files, each input's report line in
// input order, the closing count and the exit status; and the same recordings whatever the
// number of jobs.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/edf_builder.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::CliResult;
using testing::EdfBuilder;
using testing::TempDir;

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = testing::WhyCorvaneCannotRun(); !why.empty()) GTEST_SKIP() << why;
    fs::create_directories(dir / "in/deeper");
    // Sessions of two days, so that two date codes share the store.
    for (int i = 0; i < 6; ++i) {
      EdfBuilder b;
      b.records = 2 + i;
      b.start_date = i % 2 == 0 ? "16.09.15" : "17.09.15";
      b.AddSignal();
      b.Write(dir / "in" / ("s" + std::to_string(i) + ".edf"));
    }
    EdfBuilder cut;
    cut.records = 3;
    cut.AddSignal();
    const Bytes bytes = cut.Build();
    // Ends inside record 2 of 3: more than a partial last record short.
    testing::WriteFile(dir / "in/cut.edf", std::string(bytes.begin(), bytes.end() - 512 - 10));
    testing::WriteFile(dir / "in/notes.txt", std::string(300, 'n'));
    EdfBuilder deep;
    deep.AddSignal();
    deep.Write(dir / "in/deeper/d.edf");
  }

  CliResult Each(const std::string& root, std::vector<std::string> args) const {
    args.insert(args.begin(), {"import", "--each", "--root", root});
    return testing::RunCorvaneWithRoot(dir.path(), args);
  }

  // The report's objects, one per line.
  static std::vector<json> Lines(const fs::path& report) {
    std::vector<json> out;
    std::istringstream in(testing::ReadFile(report));
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
  }

  // Every recording under `root`'s store, by name, with its bytes.
  static std::map<std::string, std::string> Recordings(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root / "clients"))
      if (e.path().extension() == ".raw")
        out[e.path().filename().string()] = testing::ReadFile(e.path());
    return out;
  }

  TempDir dir;
};

TEST_F(BatchTest, FolderOfGoodBadAndOtherFiles) {
  const fs::path report = dir / "report.jsonl";
  const std::string missing = (dir / "missing.edf").string();
  const CliResult r =
      Each((dir / "root").string(), {"--jobs", "2", "--report", report.string(), "--comment",
                                     "batch", (dir / "in").string(), missing});
  EXPECT_EQ(r.status, 14) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.ends_with("\n6 converted, 2 failed, 1 skipped\n")) << r.err;
  // Not a terminal: the lines only, no bar.
  EXPECT_EQ(r.err.find('\r'), std::string::npos);

  const std::vector<json> lines = Lines(report);
  ASSERT_EQ(lines.size(), 9u);
  const std::string in = (dir / "in").string() + "/";
  // Input order: the folder's files in name order (not its subfolder), then the missing path.
  const char* names[] = {"cut.edf", "notes.txt", "s0.edf", "s1.edf",
                         "s2.edf",  "s3.edf",    "s4.edf", "s5.edf"};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(lines[i]["file"], in + names[i]);
  EXPECT_EQ(lines[8]["file"], missing);

  EXPECT_EQ(lines[0]["status"], "failed");
  EXPECT_EQ(lines[0]["exit"], 4);
  EXPECT_NE(lines[0]["error"].get<std::string>().find("ends at byte"), std::string::npos);
  EXPECT_EQ(lines[0]["recordings"], json::array());
  EXPECT_EQ(lines[1]["status"], "skipped");
  EXPECT_EQ(lines[1]["exit"], 3);
  EXPECT_EQ(lines[8]["status"], "failed");
  EXPECT_EQ(lines[8]["exit"], 4);
  EXPECT_NE(lines[8]["error"].get<std::string>().find("no such file"), std::string::npos);

  std::set<std::string> written;
  for (std::size_t i = 2; i < 8; ++i) {
    EXPECT_EQ(lines[i]["status"], "ok");
    EXPECT_EQ(lines[i]["exit"], 0);
    EXPECT_TRUE(lines[i]["error"].is_null());
    ASSERT_EQ(lines[i]["recordings"].size(), 1u);
    const std::string rec = lines[i]["recordings"][0];
    EXPECT_TRUE(fs::exists(rec)) << rec;
    written.insert(rec);
    // A line per finished file on standard error.
    EXPECT_NE(r.err.find(in + names[i] + " \u2192 " + rec + "\n"), std::string::npos) << r.err;
  }
  EXPECT_EQ(written.size(), 6u);  // six files, six names
  EXPECT_EQ(Recordings(dir / "root").size(), 6u);
}

TEST_F(BatchTest, RecursiveDescendsIntoSubfolders) {
  const fs::path report = dir / "report.jsonl";
  const CliResult r = Each((dir / "root").string(),
                           {"--recursive", "--report", report.string(), (dir / "in").string()});
  EXPECT_EQ(r.status, 14) << r.err;
  const std::vector<json> lines = Lines(report);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines.back()["file"], (dir / "in/deeper/d.edf").string());
  EXPECT_EQ(lines.back()["status"], "ok");
}

// A link back to a folder above is walked once: the batch ends, each file taken once.
TEST_F(BatchTest, RecursiveWalksALinkCycleOnce) {
  fs::create_directory_symlink(dir / "in", dir / "in/deeper/back");
  const fs::path report = dir / "report.jsonl";
  const CliResult r = Each((dir / "root").string(),
                           {"--recursive", "--report", report.string(), (dir / "in").string()});
  EXPECT_EQ(r.status, 14) << r.err;
  EXPECT_EQ(Lines(report).size(), 9u);
}

TEST_F(BatchTest, NothingFailedExitsZero) {
  const CliResult r = Each((dir / "root").string(),
                           {(dir / "in/s0.edf").string(), (dir / "in/notes.txt").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.ends_with("1 converted, 0 failed, 1 skipped\n")) << r.err;
}

TEST_F(BatchTest, FourJobsGiveTheRecordingsOfOne) {
  fs::remove(dir / "in/cut.edf");
  for (int i = 6; i < 12; ++i)
    fs::copy_file(dir / "in/s0.edf", dir / "in" / ("t" + std::to_string(i) + ".edf"));
  const CliResult one = Each((dir / "one").string(), {"--jobs", "1", (dir / "in").string()});
  const CliResult four = Each((dir / "four").string(), {"--jobs", "4", (dir / "in").string()});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(four.status, 0) << four.err;
  const auto a = Recordings(dir / "one"), b = Recordings(dir / "four");
  EXPECT_EQ(a.size(), 12u);
  // The same names with the same bytes; which input took which counter of a day may differ,
  // so the recordings are compared as a whole.
  std::multiset<std::string> bytes_a, bytes_b;
  for (const auto& [name, bytes] : a) bytes_a.insert(bytes);
  for (const auto& [name, bytes] : b) bytes_b.insert(bytes);
  EXPECT_EQ(bytes_a, bytes_b);
  std::set<std::string> names_a, names_b;
  for (const auto& [name, bytes] : a) names_a.insert(name);
  for (const auto& [name, bytes] : b) names_b.insert(name);
  EXPECT_EQ(names_a, names_b);
}

// With --split a file gives several recordings: its report line lists them all, in order, and so
// does its line on standard error.
TEST_F(BatchTest, SplitListsEveryRecordingOfAFile) {
  EdfBuilder b;
  b.records = 91 * 60;
  b.AddSignal();
  b.Write(dir / "long.edf");
  const fs::path report = dir / "report.jsonl";
  const CliResult r =
      Each((dir / "root").string(), {"--split", "--report", report.string(),
                                     (dir / "long.edf").string(), (dir / "in/s0.edf").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<json> lines = Lines(report);
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines[0]["recordings"].size(), 2u);
  const std::string first = lines[0]["recordings"][0], second = lines[0]["recordings"][1];
  EXPECT_NE(first, second);
  EXPECT_TRUE(fs::exists(first) && fs::exists(second));
  EXPECT_NE(r.err.find(" \u2192 " + first + ", " + second + "\n"), std::string::npos) << r.err;
  EXPECT_EQ(lines[1]["recordings"].size(), 1u);
  EXPECT_EQ(Recordings(dir / "root").size(), 3u);
}

// An existing report is refused before any file is converted, and replaced with --force.
TEST_F(BatchTest, ExistingReportNeedsForce) {
  const fs::path report = dir / "report.jsonl";
  testing::WriteFile(report, std::string("old report\n"));
  const CliResult refused =
      Each((dir / "root").string(), {"--report", report.string(), (dir / "in/s0.edf").string()});
  EXPECT_EQ(refused.status, 8) << refused.err;
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(testing::ReadFile(report), "old report\n");
  EXPECT_FALSE(fs::exists(dir / "root/clients"));

  const CliResult forced = Each((dir / "root").string(), {"--force", "--report", report.string(),
                                                          (dir / "in/s0.edf").string()});
  EXPECT_EQ(forced.status, 0) << forced.err;
  ASSERT_EQ(Lines(report).size(), 1u);
  EXPECT_EQ(Lines(report)[0]["status"], "ok");
}

}  // namespace
}  // namespace corvane::cli

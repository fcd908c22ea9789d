// The importer's batch mode on its own: the inputs collected from files and folders, every
// input ending with an outcome whatever the number of workers, the finished inputs told one at
// a time, and the lines that tell the user of an input.
#include "importer/batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/edf_builder.h"
#include "support/fake_front_end.h"
#include "support/temp_dir.h"
#include "util/path_text.h"

namespace corvane::importer {
namespace {

namespace fs = std::filesystem;
using Status = BatchItem::Status;

// The tree is built afresh for each test, and the tests name their inputs relative to it. Files
// lie at several depths beside subfolders, so that a wrong order or a wrong depth changes the
// collected list.
class CollectInputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"in/sub/deeper", "in/zz", "empty"})
      fs::create_directories(dir / folder);
    // The content is a single byte, which is no EDF file, and one name ends in .txt. Collecting is
    // expected to list them all the same, since judging the content is left to the run.
    for (const char* file :
         {"top.edf", "in/b.edf", "in/a.txt", "in/sub/c.edf", "in/sub/deeper/d.edf", "in/zz/e.edf"})
      testing::WriteFile(dir / file, "x");
    // A link back to a folder above: walked once.
    std::error_code ec;
    // The error code keeps SetUp from throwing where links cannot be made; the tests then run
    // without the link. If the link were followed, paths such as in/zz/up/b.edf would turn up in
    // the recursive case and fail it.
    fs::create_directory_symlink(dir / "in", dir / "in/zz/up", ec);
  }

  // The inputs' paths relative to the temporary folder, in order.
  std::vector<std::string> Collected(const std::vector<std::string>& given, bool recursive) {
    std::vector<std::string> paths;
    for (const std::string& g : given) paths.push_back(PathToUtf8(dir / g));
    std::vector<std::string> shown;
    for (const BatchItem& item : CollectInputs(paths, recursive)) {
      // The text shown to the user and the path that is opened must name the same file.
      EXPECT_EQ(PathToUtf8(item.file), item.shown);
      EXPECT_EQ(item.status, Status::kPending) << item.shown;
      // The relative path is worked out from the text alone, so it also works for missing.edf,
      // which is not on disk. The generic form has forward slashes on every platform, as the
      // expected lists do.
      shown.push_back(PathFromUtf8(item.shown).lexically_relative(dir.path()).generic_string());
    }
    return shown;
  }

  testing::TempDir dir;
};

TEST_F(CollectInputsTest, FilesFoldersRecursionAndMissingPaths) {
  // Order matters in these lists, as they are compared as vectors. The recursive walk goes depth
  // first: the files of in, then sub/c.edf, then sub/deeper/d.edf, and zz/e.edf last.
  const struct {
    const char* name;
    std::vector<std::string> given;
    bool recursive;
    std::vector<std::string> want;
  } kCases[] = {
      {"a file as it is", {"top.edf"}, false, {"top.edf"}},
      {"a folder's files by name, no subfolder", {"in"}, false, {"in/a.txt", "in/b.edf"}},
      {"recursive: the files, then each subfolder by name",
       {"in"},
       true,
       {"in/a.txt", "in/b.edf", "in/sub/c.edf", "in/sub/deeper/d.edf", "in/zz/e.edf"}},
      {"a path naming nothing is an input", {"missing.edf"}, false, {"missing.edf"}},
      {"inputs in the order given",
       {"missing.edf", "in", "top.edf"},
       false,
       {"missing.edf", "in/a.txt", "in/b.edf", "top.edf"}},
      {"an empty folder gives nothing", {"empty"}, true, {}},
      {"a subfolder given itself", {"in/sub"}, true, {"in/sub/c.edf", "in/sub/deeper/d.edf"}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Collected(c.given, c.recursive), c.want) << c.name;
  }
}

// A front end per input that picks the input's file once and confirms the form as shown.
class ScriptedItem : public ItemFrontEnd {
 public:
  explicit ScriptedItem(const BatchItem& item) { fe_.picks.push_back({item.file}); }

  FrontEnd& pass_front_end() override { return fe_; }
  std::vector<fs::path> written() const override { return fe_.written; }
  void Failed(const Failure& failure, BatchItem& item) override {
    // Adding 100 to the kind gives a code that the tests can trace back to this method and to the
    // kind of failure passed in.
    item.exit = 100 + static_cast<int>(failure.kind);
    // A failure without a message leaves the item's error as it was.
    if (!failure.message.empty()) item.error = failure.message;
    item.notes = fe_.warnings;
  }

 private:
  // Held by value, so inputs handled at the same time by several workers share no picks, warnings
  // or written paths.
  testing::FakeFrontEnd fe_;
};

class RunBatchTest : public ::testing::TestWithParam<std::size_t> {
 protected:
  static constexpr int kEdfFiles = 6;

  void SetUp() override {
    opts.root = PathToUtf8(dir / "root");
    fs::create_directories(dir / "in");
    for (int i = 0; i < kEdfFiles; ++i) {
      testing::EdfBuilder b;
      // The files hold 1 to 6 records, so no two of them are alike.
      b.records = 1 + i;
      b.AddSignal();
      b.Write(dir / "in" / ("s" + std::to_string(i) + ".edf"));
    }
    // 300 bytes is more than the 256 of the fixed EDF header, so the file is refused for its
    // version field and not for being short.
    testing::WriteFile(dir / "in/notes.txt", std::string(300, 'n'));
  }

  testing::TempDir dir;
  PassOptions opts;
};

TEST_P(RunBatchTest, EveryInputEndsWithAnOutcome) {
  std::vector<BatchItem> items =
      CollectInputs({PathToUtf8(dir / "in"), PathToUtf8(dir / "missing.edf")}, /*recursive=*/false);
  // The six EDF files, notes.txt and the missing path make 8 inputs.
  ASSERT_EQ(items.size(), kEdfFiles + 2u);

  std::vector<int> told(items.size(), 0);
  // Atomic because the count has to be right even when calls do overlap, which is the very case it
  // is there to detect.
  std::atomic<int> inside{0};
  bool overlapped = false;
  RunBatch(
      items, opts, GetParam(), [](BatchItem& item) { return std::make_unique<ScriptedItem>(item); },
      [&](const BatchItem& item) {
        // The old value is the number of calls already inside: 0 for a call on its own, 1 for a
        // second one that enters before the first has left.
        if (inside++ != 0) overlapped = true;
        // The index comes from the item's address, so the callback must be given the element of
        // items itself and not a copy, and the vector must not be reallocated during the run.
        ++told[static_cast<std::size_t>(&item - items.data())];
        // Staying inside for a moment makes it likelier that calls which are not serialised meet
        // here.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --inside;
      });

  EXPECT_FALSE(overlapped) << "finished inputs are told one at a time";
  // A set drops duplicates, so two inputs that ended with the same recording path would leave
  // fewer than six entries.
  std::set<std::string> recordings;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const BatchItem& item = items[i];
    EXPECT_EQ(told[i], 1) << item.shown;
    const std::string name = PathFromUtf8(item.shown).filename().string();
    // An input that is readable but not EDF counts as skipped, while one that cannot be read
    // counts as failed.
    if (name == "notes.txt") {
      EXPECT_EQ(item.status, Status::kSkipped);
      EXPECT_EQ(item.error, "not an EDF file (its version field is not \"0\").");
      EXPECT_EQ(item.exit, 100 + static_cast<int>(FailureKind::kNoEdf));
    } else if (name == "missing.edf") {
      EXPECT_EQ(item.status, Status::kFailed);
      EXPECT_EQ(item.exit, 100 + static_cast<int>(FailureKind::kUnreadable));
      EXPECT_NE(item.error.find("missing.edf"), std::string::npos) << item.error;
      EXPECT_TRUE(item.recordings.empty());
    } else {
      EXPECT_EQ(item.status, Status::kOk) << item.shown << ": " << item.error;
      // Stops the test here if there is no recording, since the next lines read the first element.
      ASSERT_EQ(item.recordings.size(), 1u) << item.shown;
      EXPECT_TRUE(fs::is_regular_file(PathFromUtf8(item.recordings[0])));
      recordings.insert(item.recordings[0]);
    }
  }
  EXPECT_EQ(recordings.size(), std::size_t{kEdfFiles}) << "each input has a recording of its own";
  const BatchCounts counts = CountOutcomes(items);
  EXPECT_EQ(counts.converted, std::size_t{kEdfFiles});
  EXPECT_EQ(counts.failed, 1u);
  EXPECT_EQ(counts.skipped, 1u);
}

// With no inputs, neither the factory nor the callback may be called, whatever the number of
// workers.
TEST_P(RunBatchTest, NoInputsNothingTold) {
  std::vector<BatchItem> items;
  int made = 0, told = 0;
  RunBatch(
      items, opts, GetParam(),
      [&made](BatchItem& item) {
        ++made;
        return std::make_unique<ScriptedItem>(item);
      },
      [&told](const BatchItem&) { ++told; });
  EXPECT_EQ(made, 0);
  EXPECT_EQ(told, 0);
}

// One worker takes the inputs in turn; four are fewer than the 8 inputs above, so at least one
// worker must take several. The suffix, such as Workers4, keeps to the letters and digits that
// GoogleTest allows in names.
INSTANTIATE_TEST_SUITE_P(Workers, RunBatchTest, ::testing::Values(1, 4),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return "Workers" + std::to_string(info.param);
                         });

// Builds a finished item by hand, without a run. The file path stays unset, as the expected lines
// are made from the shown text.
BatchItem Item(Status status, std::vector<std::string> recordings, std::string error, int exit,
               std::vector<std::string> notes) {
  BatchItem item;
  item.shown = "in/a.edf";
  item.status = status;
  item.recordings = std::move(recordings);
  item.error = std::move(error);
  item.exit = exit;
  item.notes = std::move(notes);
  return item;
}

// The finished text has no newline at its end, while the report line is one JSON object closed by
// a newline. Warnings appear in the finished text but not in the report, and an empty error is
// reported as null. An item still pending is told as failed, even with exit code 0.
TEST(BatchLinesTest, FinishedTextAndReportLine) {
  const struct {
    const char* name;
    BatchItem item;
    std::string finished;
    std::string report;
  } kCases[] = {
      {"ok, two recordings", Item(Status::kOk, {"r/1.raw", "r/2.raw"}, "", 0, {}),
       "in/a.edf \u2192 r/1.raw, r/2.raw",
       R"({"file":"in/a.edf","status":"ok","recordings":["r/1.raw","r/2.raw"],"error":null,)"
       R"("exit":0})"
       "\n"},
      {"failed, with warnings below",
       Item(Status::kFailed, {}, "cannot read. Check it.", 4, {"w1", "w2"}),
       "in/a.edf: failed: cannot read. Check it.\n  warning: w1\n  warning: w2",
       R"({"file":"in/a.edf","status":"failed","recordings":[],"error":"cannot read. Check it.",)"
       R"("exit":4})"
       "\n"},
      {"skipped", Item(Status::kSkipped, {}, "not EDF.", 3, {}), "in/a.edf: skipped: not EDF.",
       R"({"file":"in/a.edf","status":"skipped","recordings":[],"error":"not EDF.","exit":3})"
       "\n"},
      {"pending reads as failed", Item(Status::kPending, {}, "", 0, {}), "in/a.edf: failed: ",
       R"({"file":"in/a.edf","status":"failed","recordings":[],"error":null,"exit":0})"
       "\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FinishedText(c.item), c.finished) << c.name;
    EXPECT_EQ(ReportLine(c.item), c.report) << c.name;
  }
}

}  // namespace
}  // namespace corvane::importer

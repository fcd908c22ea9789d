// A pass whose front end chooses the channels, window and split on its form
// (FrontEnd::import_choice): the choice is read after the form, in place of the options'.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pass_fixture.h"
#include "raw_probe.h"

namespace corvane::importer {
namespace {

using testing::EdfBuilder;
using testing::EdfSignalSpec;
using testing::ParseRaw;
using testing::Ramp;

// Runs passes with a front end that offers its own ImportChoice, and checks when the pass reads
// that choice and what follows from it. Tests script the form through the front end's edits: a
// callback may change both the confirmed details and chooser.choice while the form is open, and
// the pass must act on the values left there. RunChoosing drives the chooser, while the inherited
// Run drives the plain front end, which lets one test compare the two. Signal, File and Montage
// build the input files.
EdfSignalSpec Signal(std::string label, std::vector<std::int16_t> samples = {},
                     std::int64_t per_record = 256) {
  EdfSignalSpec s;
  s.label = std::move(label);
  s.samples = std::move(samples);
  s.samples_per_record = per_record;
  return s;
}

// A front end whose form chooses what is imported.
class ChoosingFrontEnd : public testing::FakeFrontEnd {
 public:
  // Hands out a pointer to the live member, so a change made during the form is visible to the
  // pass without another call.
  ImportChoice* import_choice() override { return &choice; }
  ImportChoice choice;
};

class ChoosingPassTest : public testing::PassTest {
 protected:
  std::filesystem::path File(const std::string& name, const std::vector<EdfSignalSpec>& signals,
                             std::int64_t records = 2) {
    EdfBuilder b;
    b.records = records;
    for (const EdfSignalSpec& s : signals) b.AddSignal(s);
    return b.Write(dir / name);
  }
  // A montage of five EEG signals and an annotation signal.
  std::filesystem::path Montage(const std::string& name = "tuh.edf") {
    return File(name, {Signal("EEG C3-REF", Ramp(512, 1, 0)), Signal("EEG C4-REF", Ramp(512, 1, 1)),
                       Signal("EEG A1-REF", Ramp(512, 1, 2)), Signal("EEG A2-REF", Ramp(512, 1, 3)),
                       Signal("EEG CZ-REF", Ramp(512, 1, 4)), Signal("EDF Annotations", {}, 60)});
  }
  // Queues one pick of files, runs the pass with the shared opts, and gives the result to Told
  // before returning it for the checks.
  PassResult RunChoosing(std::vector<std::filesystem::path> files) {
    chooser.picks.push_back(std::move(files));
    PassResult got = RunPass(chooser, opts);
    chooser.Told(got);
    return got;
  }
  ChoosingFrontEnd chooser;
};

TEST_F(ChoosingPassTest, TheUntouchedChoiceWritesWhatTheOptionsWrite) {
  const auto f = Montage();
  ASSERT_TRUE(Run({f}).has_value());
  auto chosen = RunChoosing({f});
  ASSERT_TRUE(chosen.has_value());
  // The files must match byte for byte, so an untouched choice may not alter labels, scales or
  // header fields either.
  EXPECT_EQ(testing::ReadFile(written), testing::ReadFile(*chosen));
}

TEST_F(ChoosingPassTest, TheChoiceIsReadAfterTheForm) {
  const auto f = Montage();
  // The choice is empty when the pass starts and is filled while the form is up. A pass that read
  // it earlier would miss these two channels.
  chooser.edits.push_back([this](UserInfo u) {
    chooser.choice.channels = {"C4-A2", "Cz"};
    return std::optional(u);
  });
  auto got = RunChoosing({f});
  ASSERT_TRUE(got.has_value());
  const auto raw = ParseRaw(*got);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->labels, (std::vector<std::string>{"C4-A2", "Cz"}));
}

TEST_F(ChoosingPassTest, ALongFileReachesTheFormAndIsRefusedAfterIt) {
  // Two hours at 1 sample per second: 1,843,200 samples at the clock rate.
  const auto f = File("long.edf", {Signal("EEG C3-REF", {}, 1)}, 7200);
  auto got = RunChoosing({f});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, FailureKind::kSize);
  // The form appears once and is not shown again: a size refusal ends the pass, unlike refused
  // details.
  EXPECT_EQ(chooser.shown.size(), 1u);
  ASSERT_EQ(chooser.failures.size(), 1u);
  EXPECT_NE(chooser.failures[0].find("2:00:00"), std::string::npos) << chooser.failures[0];
  EXPECT_NE(chooser.failures[0].find("Split into 90-minute recordings"), std::string::npos);
  EXPECT_TRUE(Recordings().empty());
}

TEST_F(ChoosingPassTest, AWindowStartMovesTheProposedCommentAndName) {
  // From 23:50:00, a window starting 20 minutes in begins on the next day.
  EdfBuilder b;
  b.start_time = "23.50.00";
  b.records = 1800;
  b.AddSignal(Signal("EEG C3-REF", {}, 1));
  const auto f = b.Write(dir / "late.edf");
  std::string proposed;
  chooser.edits.push_back([&](UserInfo u) {
    proposed = u.filename;
    // The details go back unchanged, so the new comment and file name must come from the pass
    // itself, worked out from the moved start.
    chooser.choice.start_s = 1200;
    return std::optional(u);
  });
  auto got = RunChoosing({f});
  ASSERT_TRUE(got.has_value());
  EXPECT_NE(got->string(), proposed);
  const auto raw = ParseRaw(*got);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->comment, "09/17/2015 00:10:00");
  // The file lasts 1800 seconds; starting at 1200 leaves 600, which is 153,600 samples at 256 per
  // second.
  EXPECT_EQ(raw->channels[0].size(), 600u * 256u);
}

TEST_F(ChoosingPassTest, RefusedDetailsAreToldBeforeTheFormComesBack) {
  struct Recorder : ChoosingFrontEnd {
    // Keeps the reason together with the birthdate as confirmed, which shows what the form held at
    // the moment of refusal.
    void DetailsRefused(FailureKind why, const UserInfo& confirmed) override {
      refused.emplace_back(why, confirmed.ubdate);
    }
    std::vector<std::pair<FailureKind, std::string>> refused;
  } fe2;
  fe2.picks.push_back({Montage()});
  // The second edit clears the file name but leaves the refused birthdate, which the form shows
  // again. Both are then wrong, and the missing file name is the one reported.
  fe2.edits = {testing::FakeFrontEnd::Change([](UserInfo& u) { u.ubdate = "31/31/2004"; }),
               testing::FakeFrontEnd::Change([](UserInfo& u) { u.filename.clear(); }),
               testing::FakeFrontEnd::Cancel()};
  // Cancelling after a refusal ends the pass with the last refusal's reason, not as a plain
  // cancel.
  EXPECT_EQ(RunPass(fe2, opts), PassResult(std::unexpected(Failure{FailureKind::kNoFilename})));
  EXPECT_EQ(fe2.refused,
            (std::vector<std::pair<FailureKind, std::string>>{
                {FailureKind::kBadDate, "31/31/2004"}, {FailureKind::kNoFilename, "31/31/2004"}}));
}

}  // namespace
}  // namespace corvane::importer

// Time windows and splits: which samples each recording holds, where each starts, and the
// refusal of a channel too long for one recording from its header alone.
#include "importer/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "importer/pass.h"
#include "pass_fixture.h"
#include "raw/dates.h"
#include "raw_probe.h"

namespace corvane::importer {
namespace {

using testing::EdfBuilder;
using testing::EdfSignalSpec;
using testing::ParseRaw;

// Three shapes are accepted: plain seconds, m:ss and h:mm:ss, with spaces around them ignored.
// Only the leading field may be of any size, so 25:00:00 is 90000 and 120:00 is 7200. Each later
// field needs exactly two digits below 60, which refuses 1:3, 1:60 and 1:030. Signs, fractions,
// empty fields and a fourth field give no value.
TEST(ParseTimeTextTest, SecondsMinutesSecondsAndHoursMinutesSeconds) {
  const struct {
    const char* text;
    std::optional<std::int64_t> seconds;
  } cases[] = {
      {"600", 600},
      {"0", 0},
      {"1:30:00", 5400},
      {"0:00:01", 1},
      {"25:00:00", 90000},
      {" 90 ", 90},
      {"1:60:00", {}},
      {"1:3:00", {}},
      {"-5", {}},
      {"1.5", {}},
      {"", {}},
      {"1:30:00:00", {}},
      {"abc", {}},
      // m:ss and mm:ss, and the minutes of any size recording lengths are shown with.
      {"1:30", 90},
      {"30:00", 1800},
      {"0:01", 1},
      {"120:00", 7200},
      {" 5:07 ", 307},
      {"1:3", {}},
      {"1:60", {}},
      {":30", {}},
      {"30:", {}},
      {"1:030", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseTimeText(c.text), c.seconds) << c.text;
}

// Zero is a valid start but not a valid duration, so the flag decides what "0" gives. The name is
// put into the message as the caller passed it, which lets an option and a form label share one
// parser.
TEST(ParseWindowTimeTest, NotATimeAndAZeroDurationAreTold) {
  const struct {
    const char* name;
    const char* text;
    bool duration;
    std::optional<std::int64_t> seconds;
    const char* what;  // the fault, when there is one
  } cases[] = {
      {"--start", "0", false, 0, ""},
      {"--duration", "30:00", true, 1800, ""},
      {"--duration", "0", true, {}, "--duration 0: a duration must be longer than zero."},
      {"Duration", "0:00", true, {}, "Duration 0:00: a duration must be longer than zero."},
      {"--start", "soon", false, {}, "--start \"soon\" is not a time."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = ParseWindowTime(c.name, c.text, c.duration);
    // An unset `seconds` marks a case that must fail; only then is `what` compared.
    if (c.seconds) {
      ASSERT_TRUE(got) << got.error().what;
      EXPECT_EQ(*got, *c.seconds);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().what, c.what);
      // Advice must accompany the fault, but its wording is left open here.
      EXPECT_FALSE(got.error().advice.empty());
    }
  }
}

// The arguments are the sample count, the rate, then start and duration in seconds; the span is
// {first sample, count}. At 256 per second, 2560 samples are 10 seconds.
TEST(WindowOfTest, Edges) {
  bool cut = false;
  EXPECT_EQ(*WindowOf(2560, 256, std::nullopt, std::nullopt, &cut), (SampleSpan{0, 2560}));
  EXPECT_FALSE(cut);
  // 2 * 256 = 512 is the first sample and 3 * 256 = 768 the count.
  EXPECT_EQ(*WindowOf(2560, 256, 2, 3, &cut), (SampleSpan{512, 768}));
  EXPECT_FALSE(cut);
  // From second 8 only 2560 - 2048 = 512 samples remain of the 768 asked for, so the span is
  // shortened and the flag set.
  EXPECT_EQ(*WindowOf(2560, 256, 8, 3, &cut), (SampleSpan{2048, 512}));  // cut at the end
  EXPECT_TRUE(cut);
  // Same span as above, but it was asked for exactly, so the call must also clear the flag left
  // true by the previous one.
  EXPECT_EQ(*WindowOf(2560, 256, 8, 2, &cut), (SampleSpan{2048, 512}));  // ends at the end
  EXPECT_FALSE(cut);
  // One sample beyond the tenth second is enough for a valid window.
  EXPECT_EQ(*WindowOf(2561, 256, 10, std::nullopt, &cut), (SampleSpan{2560, 1}));
  EXPECT_FALSE(WindowOf(2560, 256, 10, std::nullopt, &cut));  // starts at the end
  // An empty channel has no window, even when no start or duration is given.
  EXPECT_FALSE(WindowOf(0, 256, std::nullopt, std::nullopt, &cut));
}

// Pieces keep their absolute positions: a span of 25 samples from 10 is cut at 20 and 30, not at
// multiples counted from zero.
TEST(SplitSpanTest, PiecesJoinBackIntoTheWhole) {
  EXPECT_EQ(SplitSpan({10, 25}, 10),
            (std::vector<SampleSpan>{{10, 10}, {20, 10}, {30, 5}}));  // the last one shorter
  // An exact multiple must not leave an empty piece at the end.
  EXPECT_EQ(SplitSpan({0, 20}, 10), (std::vector<SampleSpan>{{0, 10}, {10, 10}}));
  EXPECT_EQ(SplitSpan({0, 7}, 10), (std::vector<SampleSpan>{{0, 7}}));
}

TEST(ShiftStartTest, NextDayAtMidnight) {
  using P = std::pair<std::string, std::string>;
  // A zero shift hands the text back untouched, month unpadded; any real shift in these cases
  // writes the date out again with two-digit fields.
  EXPECT_EQ(ShiftStart("9/16/2015", "20:35:00", 0), (P{"9/16/2015", "20:35:00"}));  // as it is
  EXPECT_EQ(ShiftStart("9/16/2015", "20:35:00", 600), (P{"09/16/2015", "20:45:00"}));
  // 23:30 plus 5400 seconds is 25:00, which becomes 01:00 on the next day.
  EXPECT_EQ(ShiftStart("09/16/2015", "23:30:00", 5400), (P{"09/17/2015", "01:00:00"}));
  EXPECT_EQ(ShiftStart("12/31/2015", "23:59:59", 1), (P{"01/01/2016", "00:00:00"}));
  // 2016 is a leap year, so two days after 28 February is 1 March.
  EXPECT_EQ(ShiftStart("02/28/2016", "12:00:00", 2 * 86400), (P{"03/01/2016", "12:00:00"}));
  // A date that does not exist cannot be shifted and gives no result.
  EXPECT_FALSE(ShiftStart("13/45/2015", "12:00:00", 60));
}

// Adds a long one-signal recording to the pass fixture and keeps its samples, so that tests can
// compare what was written with the exact part of the source.
class WindowPassTest : public testing::PassTest {
 protected:
  // One signal at 256 per second, `seconds` long, starting at `start_time`.
  std::filesystem::path Long(std::int64_t seconds, const std::string& start_time = "20.35.00") {
    EdfBuilder b;
    // One record holds one second of signal, so the record count is the length in seconds.
    b.records = seconds;
    b.start_time = start_time;
    b.AddSignal();
    whole = b.SamplesOf(0);
    return b.Write(dir / "long.edf");
  }

  // The range must lie inside `whole`; nothing is checked or shortened here.
  std::vector<std::int16_t> Slice(std::size_t from, std::size_t count) const {
    return {whole.begin() + static_cast<std::ptrdiff_t>(from),
            whole.begin() + static_cast<std::ptrdiff_t>(from + count)};
  }

  // The samples of the file made by the last call to Long, empty before it.
  std::vector<std::int16_t> whole;
};

TEST_F(WindowPassTest, WindowHoldsItsSamplesAndMovesTheStart) {
  const auto f = Long(10);
  opts.start_s = 2;
  opts.duration_s = 3;
  ASSERT_TRUE(Run({f}).has_value());
  const auto p = ParseRaw(written);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->channels[0], Slice(512, 768));
  // The comment and the time code both move by the two seconds skipped, from 20:35:00 to 20:35:02.
  EXPECT_EQ(p->comment, "09/16/2015 20:35:02");
  EXPECT_EQ(p->timecode, 20 * 3600 + 35 * 60 + 2);
  EXPECT_TRUE(fe.warnings.empty());
}

TEST_F(WindowPassTest, WindowPastTheEndIsCutWithAWarning) {
  const auto f = Long(10);
  opts.start_s = 8;
  opts.duration_s = 600;
  ASSERT_TRUE(Run({f}).has_value());
  const auto p = ParseRaw(written);
  ASSERT_TRUE(p);
  // Two seconds are left after second 8, which is 512 samples.
  EXPECT_EQ(p->channels[0], Slice(2048, 512));
  ASSERT_EQ(fe.warnings.size(), 1u);
  EXPECT_NE(fe.warnings[0].find("cut"), std::string::npos) << fe.warnings[0];
}

TEST_F(WindowPassTest, StartAtTheEndIsRefusedBeforeTheDetails) {
  const auto f = Long(10);
  opts.start_s = 10;
  EXPECT_FALSE(Run({f}).has_value());
  EXPECT_EQ(why, FailureKind::kSize);
  // Nothing was shown to the user, so the refusal came before the step that asks for details.
  EXPECT_TRUE(fe.shown.empty());
  ASSERT_EQ(fe.failures.size(), 1u);
  EXPECT_NE(fe.failures[0].find("0:00:10"), std::string::npos) << fe.failures[0];
}

TEST_F(WindowPassTest, SplitGivesPiecesOf90MinutesThatJoinBack) {
  // 100 minutes from 23:00: the second piece starts at 00:30 the next day.
  const auto f = Long(100 * 60, "23.00.00");
  opts.split = true;
  ASSERT_TRUE(Run({f}).has_value()) << (fe.failures.empty() ? "" : fe.failures[0]);
  ASSERT_EQ(fe.written.size(), 2u);
  // After a split, `written` names the last piece.
  EXPECT_EQ(written, fe.written[1]);
  const auto a = ParseRaw(fe.written[0]), b = ParseRaw(fe.written[1]);
  ASSERT_TRUE(a && b);
  // The limit is 90 minutes: 90 * 60 * 256 = 1382400 samples.
  EXPECT_EQ(a->channels[0].size(), kMaxSamples);
  EXPECT_EQ(b->channels[0].size(), 10u * 60 * 256);  // the last one shorter
  EXPECT_EQ(b->channels[1].size(), 10u * 60 * 256);  // and its padding with it
  std::vector<std::int16_t> joined = a->channels[0];
  joined.insert(joined.end(), b->channels[0].begin(), b->channels[0].end());
  EXPECT_EQ(joined, whole);
  EXPECT_EQ(a->comment, "09/16/2015 23:00:00");
  EXPECT_EQ(b->comment, "09/17/2015 00:30:00");
  // The second piece crosses midnight, so its day number goes up by one and its time code
  // restarts, at 1800 seconds.
  EXPECT_EQ(b->datecode, a->datecode + 1);
  EXPECT_EQ(b->timecode, 30u * 60);
  // Each under its own store name: the second for its own day.
  EXPECT_EQ(fe.written[0].filename(), "IMPORT7939000.raw");
  EXPECT_EQ(fe.written[1].filename(), "IMPORT7940000.raw");
}

// A comment entered by the user replaces the start time in the pieces, where otherwise each would
// carry its own.
TEST_F(WindowPassTest, SplitKeepsAGivenComment) {
  const auto f = Long(91 * 60);
  opts.split = true;
  fe.edits.push_back([](UserInfo u) {
    u.comment = "night";
    return std::optional<UserInfo>(u);
  });
  ASSERT_TRUE(Run({f}).has_value());
  ASSERT_EQ(fe.written.size(), 2u);
  EXPECT_EQ(ParseRaw(fe.written[1])->comment, "night");
  // 91 minutes leave one minute after the first 90, or 15360 samples.
  EXPECT_EQ(ParseRaw(fe.written[1])->channels[0].size(), 60u * 256);
  // Both pieces start on the same day, 20:35 and 22:05, so the final digits count up instead of
  // the day part.
  EXPECT_EQ(fe.written[1].filename(), "IMPORT7939001.raw");  // the next free one
}

TEST_F(WindowPassTest, LongChannelIsRefusedFromTheHeaderAlone) {
#ifdef _WIN32
  GTEST_SKIP() << "a sparse file of 4.6 GB";
#else
  // 9 million records declared, and a sparse file of their size: reading them would take
  // gigabytes; the refusal comes from the header.
  EdfBuilder b;
  // The builder makes no samples; the text field alone declares the nine million records.
  b.records = 0;
  b.records_field = "9000000";
  b.AddSignal();
  const auto f = dir / "sparse.edf";
  testing::WriteFile(f, b.Header());
  // The header takes 512 bytes, and each record 256 two-byte samples, another 512. The size must
  // agree with the declared count for the length check to be what refuses the file.
  std::filesystem::resize_file(f, 512 + 9'000'000ull * 512);
  EXPECT_FALSE(Run({f}).has_value());
  EXPECT_EQ(why, FailureKind::kSize);
  EXPECT_EQ(fe.printed, std::vector<std::string>{"size too big or too small"});
  EXPECT_TRUE(fe.shown.empty());
  ASSERT_EQ(fe.failures.size(), 1u);
  // Nine million seconds are 2500 hours. The message must name the file, its length and the
  // options that help.
  for (const char* part : {"sparse.edf", "2500:00:00", "--start", "--duration", "--split"})
    EXPECT_NE(fe.failures[0].find(part), std::string::npos) << part << "\n" << fe.failures[0];
#endif
}

TEST_F(WindowPassTest, WindowLongerThan90MinutesNeedsASplit) {
  const auto f = Long(100 * 60);
  opts.start_s = 60;
  EXPECT_FALSE(Run({f}).has_value());
  EXPECT_EQ(why, FailureKind::kSize);
  ASSERT_EQ(fe.failures.size(), 1u);
  // The length told is that of the window, 100 minutes less the first one, not that of the file.
  EXPECT_NE(fe.failures[0].find("1:39:00"), std::string::npos) << fe.failures[0];
}

}  // namespace
}  // namespace corvane::importer

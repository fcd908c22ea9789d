// The picked files as the details form shows them (form/form.h): the files' lines, the rows'
// defaults and choices, the window texts and the previews.
#include "form/form.h"
#include "form/texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "importer/pass_fixture.h"
#include "support/edf_builder.h"
#include "support/temp_dir.h"

namespace corvane::form {
namespace {

using testing::EdfBuilder;
using testing::EdfSignalSpec;
using testing::Ramp;

// Tests the functions behind the details form without a user interface. Small EDF files are built
// in a temporary folder, DescribePicked turns their paths into a PickedFiles, and that is handed
// to the functions for rows, previews and patient fields. A row's choice travels as text:
// DefaultText gives what the row shows at first, ResolveRows finds its source or a reason against
// it, and ChannelsForRows makes the list the pass is given. The other tests call functions that
// need no file, for time windows, warnings and message texts.
EdfSignalSpec Signal(std::string label, std::vector<std::int16_t> samples = {},
                     std::int64_t per_record = 256) {
  EdfSignalSpec s;
  s.label = std::move(label);
  s.samples = std::move(samples);
  s.samples_per_record = per_record;
  return s;
}

class PickedTest : public ::testing::Test {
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
    // 512 samples at 256 per record fill the 2 records that File writes by default. The order
    // matters: tests refer to C3 as signal 0 and A1 as signal 2.
    return File(name, {Signal("EEG C3-REF", Ramp(512, 1, 0)), Signal("EEG C4-REF", Ramp(512, 1, 1)),
                       Signal("EEG A1-REF", Ramp(512, 1, 2)), Signal("EEG A2-REF", Ramp(512, 1, 3)),
                       Signal("EEG CZ-REF", Ramp(512, 1, 4)), Signal("EDF Annotations", {}, 60)});
  }
  // A failure is recorded here and an empty PickedFiles returned, because a function that returns
  // a value cannot use ASSERT.
  PickedFiles Describe(const std::vector<std::filesystem::path>& files) {
    auto got = DescribePicked(files);
    EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().message);
    return got ? *got : PickedFiles{};
  }
  // Gives one text for each of the kChannelRows rows, also for those past the last default, which
  // read "(none)".
  static std::vector<std::string> Defaults(const PickedFiles& p) {
    std::vector<std::string> texts;
    for (std::size_t r = 0; r < kChannelRows; ++r) texts.push_back(DefaultText(p, r));
    return texts;
  }

  testing::TempDir dir;
};

TEST_F(PickedTest, DescribesFilesDefaultsLabelsAndSites) {
  const auto a = Montage();
  const auto b = File("b.edf", {Signal("EEG P3", {}, 128)}, 3);
  testing::WriteFile(dir / "notes.txt", "not an EDF file");
  // The text file is picked first and yet takes no place: p.files[0] is the montage, and the EDF
  // files keep the order in which they were picked.
  const PickedFiles p = Describe({dir / "notes.txt", a, b});
  ASSERT_EQ(p.files.size(), 2u);
  // The 6 signals include the annotation signal, which the list by label below leaves out.
  EXPECT_EQ(FileLine(p.files[0]), "tuh.edf: 0:00:02, 256 Hz, 6 signals");
  EXPECT_EQ(FileLine(p.files[1]), "b.edf: 0:00:03, 128 Hz, 1 signal");
  // Each of the two files gives its first signal as a default, so the remaining rows have none.
  ASSERT_EQ(p.defaults.size(), 2u);
  EXPECT_EQ(Defaults(p), (std::vector<std::string>{"EEG C3-REF (default)", "EEG P3 (default)",
                                                   "(none)", "(none)"}));
  EXPECT_EQ(p.by_label, (std::vector<std::string>{"C3=EEG C3-REF", "C4=EEG C4-REF", "A1=EEG A1-REF",
                                                  "A2=EEG A2-REF", "CZ=EEG CZ-REF", "P3=EEG P3"}));
  EXPECT_EQ(p.sites, (std::vector<std::string>{"C3-A1", "C4-A2"}));  // P3 has no A1 beside it
}

TEST_F(PickedTest, AFileOfAnnotationsOnlyIsRefusedAsTheImportRefusesIt) {
  const auto f = File("notes.edf", {Signal("EDF Annotations", {}, 60)});
  const auto got = DescribePicked({f});
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().message.find("notes.edf"), std::string::npos);
}

TEST_F(PickedTest, RowsResolveWithTheImportsResolver) {
  const PickedFiles p = Describe({Montage()});
  struct Case {
    std::vector<std::string> texts;
    std::vector<std::string> channels;  // what the pass is given
    std::vector<bool> ok;
    std::string stored0;
  };
  const Case cases[] = {
      // Every row at its default: the import without a choice, nothing asked for.
      {Defaults(p), {}, {true, true, true, true}, "C3-REF"},
      // A site in a row: the default before it is asked for by its label too.
      {{"EEG C3-REF (default)", "C4-A2", "(none)", "(none)"},
       {"C3-REF=EEG C3-REF", "C4-A2"},
       {true, true, true, true},
       "C3-REF"},
      {{"C3-A1", "CZ=EEG CZ-REF", "", "(none)"},
       {"C3-A1", "CZ=EEG CZ-REF"},
       {true, true, true, true},
       "C3-A1"},
      // What does not resolve keeps its reason.
      {{"P4-A2", "(none)", "(none)", "(none)"}, {"P4-A2"}, {false, true, true, true}, ""},
      {{"=EEG C3-REF", "(none)", "(none)", "(none)"},
       {"=EEG C3-REF"},
       {false, true, true, true},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts[0] + " | " + c.texts[1]);
    const std::vector<RowChoice> rows = ResolveRows(p, c.texts);
    ASSERT_EQ(rows.size(), c.texts.size());
    // A row with "(none)" or an empty text is ok and adds no channel. A text that does not resolve
    // is not ok but still appears among the channels, as "P4-A2" does.
    for (std::size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows[r].ok(), c.ok[r]) << r;
    EXPECT_EQ(ChannelsForRows(rows), c.channels);
    EXPECT_EQ(rows[0].stored, c.stored0);
  }
  const std::vector<RowChoice> rows = ResolveRows(p, {"C3-A1", "(none)", "(none)", "(none)"});
  ASSERT_TRUE(rows[0].source);
  EXPECT_EQ(rows[0].source->signal, 0u);
  // The site is a difference of two signals of one file: C3 is signal 0 and its reference A1
  // signal 2 in the montage.
  EXPECT_EQ(rows[0].source->minus, std::optional<std::size_t>(2));
  EXPECT_EQ(rows[0].description, "C3-A1: EEG C3-REF - EEG A1-REF of tuh.edf");
  const std::vector<RowChoice> bad = ResolveRows(p, {"P4-A2", "(none)", "(none)", "(none)"});
  EXPECT_NE(bad[0].reason.find("P4-A2"), std::string::npos);
}

TEST_F(PickedTest, ADefaultThatItsLabelCannotNameIsRefusedBesideAChoice) {
  // Both files' signals carry the same label: by label, the second one names the first.
  const auto a = File("a.edf", {Signal("EEG C3-REF", Ramp(512, 1))});
  const auto b = File("b.edf", {Signal("EEG C3-REF", Ramp(512, 2))});
  const PickedFiles p = Describe({a, b});
  // With every row at its default nothing is asked for by label, so the shared label does no harm.
  EXPECT_TRUE(ResolveRows(p, Defaults(p))[1].ok());
  // C3 in the third row is a choice, so the defaults are now looked up by label too. The label in
  // the second row finds the signal of a.edf instead of its own in b.edf, and that row is refused.
  const auto rows = ResolveRows(p, {"EEG C3-REF (default)", "EEG C3-REF (default)", "C3", ""});
  EXPECT_TRUE(rows[0].ok());
  EXPECT_FALSE(rows[1].ok());
}

TEST_F(PickedTest, WindowTextsAreCheckedAgainstTheLength) {
  struct Case {
    std::string start, duration;
    std::optional<std::int64_t> length;
    std::int64_t seconds;
    bool ok;
  };
  // Times may be seconds, m:ss or h:mm:ss. A start of 1:30:00 is second 5400 and leaves 1800 of
  // 7200, which cuts the hour asked for; "1:60:00" is refused because minutes end at 59.
  const Case cases[] = {
      {"", "", 7200, 7200, true},
      {"600", "", 7200, 6600, true},
      {"0:10:00", "1:00:00", 7200, 3600, true},
      {"1:30:00", "1:00:00", 7200, 1800, true},  // cut at the end
      {"7200", "", 7200, 0, false},              // starts at the end
      {"ten", "", 7200, 0, false},
      {"", "1:60:00", 7200, 0, false},
      {"", "0", 7200, 0, false},
      {"", "0:00", 7200, 0, false},
      {"30:00", "10:00", 7200, 600, true},  // m:ss, as lengths are shown
      {"5", "", std::nullopt, 0, true},     // no channel: nothing to check against
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + " / " + c.duration);
    const WindowChoice w = CheckWindow(c.start, c.duration, c.length);
    // An empty reason means the window is accepted; the seconds are compared only then.
    EXPECT_EQ(w.reason.empty(), c.ok) << w.reason;
    if (c.ok) {
      EXPECT_EQ(w.seconds, c.seconds);
    }
  }
  // The limit of 90 minutes, 5400 seconds, is itself allowed.
  EXPECT_FALSE(LongerThanOneRecording(5400));
  EXPECT_TRUE(LongerThanOneRecording(5401));
}

TEST_F(PickedTest, PreviewReadsTheWindowsSamplesAsMicrovolts) {
  // 20 records of one second at 100 samples per second; counts equal to their index.
  std::vector<std::int16_t> a(2000), b(1000);
  // Counts that rise with the index let the value show which sample was read. The second signal
  // has 50 samples per second against 100, so its 1000 counts also last 20 seconds.
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::int16_t>(i);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::int16_t>(3 * i);
  EdfSignalSpec sa = Signal("EEG C3-REF", a, 100), sb = Signal("EEG A1-REF", b, 50);
  for (EdfSignalSpec* s : {&sa, &sb}) {
    s->phys_min = "-3276.8";  // 0.1 µV per count
    s->phys_max = "3276.7";
    s->dig_min = "-32768";
    s->dig_max = "32767";
  }
  const PickedFiles p = Describe({File("w.edf", {sa, sb}, 20)});
  auto t = ReadPreview(p, {.file = 0, .signal = 0, .minus = {}, .warnings = {}}, 12, 10);
  ASSERT_TRUE(t.has_value()) << t.error().message;
  EXPECT_EQ(t->rate, 100);
  ASSERT_EQ(t->values.size(), 800u);  // 12 s to the end at 20 s
  // Second 12 is sample 1200, at 0.1 per count 120.0; the last sample, 1999, gives 199.9. Of the
  // 10 seconds asked for, only 8 are left.
  EXPECT_NEAR(t->values.front(), 120.0, 1e-3);
  EXPECT_NEAR(t->values.back(), 199.9, 1e-3);
  // A difference, the second signal at half the rate.
  auto d = ReadPreview(p, {.file = 0, .signal = 0, .minus = 1, .warnings = {}}, 2, 1);
  ASSERT_TRUE(d.has_value()) << d.error().message;
  ASSERT_EQ(d->values.size(), 100u);
  EXPECT_NEAR(d->values[0], 20.0 - 30.0, 1e-3);
  // The slower signal is held and not interpolated. Value 3 is sample 203 of the first signal,
  // 20.3, and sample 203 / 2 = 101 of the second, whose count 303 gives 30.3; halfway to the next
  // sample would have given 30.45.
  EXPECT_NEAR(d->values[3], 20.3 - 30.3, 1e-3);
  // Past the end: nothing, not a failure.
  auto past = ReadPreview(p, {.file = 0, .signal = 0, .minus = {}, .warnings = {}}, 30, 10);
  ASSERT_TRUE(past.has_value());
  EXPECT_TRUE(past->values.empty());
}

// The warnings of an import, each once: the form's words first, then those of the pass that
// none of them stands for.
TEST(GatherWarningsTest, FormWordsStandForThePassTexts) {
  // Each form warning lists the pass's texts it stands for; one form text may replace several, as
  // the first does for a1 and a2.
  const std::vector<FormWarning> shown = {{.text = "A is in mV.", .pass_texts = {"a1", "a2"}},
                                          {.text = "B is not centred.", .pass_texts = {"b"}}};
  struct Case {
    const char* name;
    std::vector<std::string> told;
    std::vector<std::string> gathered;
  } cases[] = {
      {"nothing told", {}, {"A is in mV.", "B is not centred."}},
      {"all stood for", {"a2", "b", "a1"}, {"A is in mV.", "B is not centred."}},
      {"one of the pass's own, twice", {"a1", "c", "c"}, {"A is in mV.", "B is not centred.", "c"}},
  };
  // The form's warnings appear even when the pass told none of its own.
  for (const Case& c : cases) EXPECT_EQ(GatherWarnings(shown, c.told), c.gathered) << c.name;
  // With no form warnings the pass's texts stay in the order first told, and a repeat is dropped.
  EXPECT_EQ(GatherWarnings({}, {"x", "y", "x"}), (std::vector<std::string>{"x", "y"}));
}

TEST(TooLongReasonTest, OnlyAWindowLongerThanOneRecordingWithoutTheSplit) {
  struct Case {
    const char* name;
    std::int64_t seconds;
    std::string window_reason;
    bool split;
    bool refused;
  } cases[] = {
      {"90 minutes", 5400, "", false, false},
      {"one second more", 5401, "", false, true},
      {"split", 7200, "", true, false},
      {"window not taken", 7200, "bad", false, false},
  };
  for (const Case& c : cases) {
    // Only the two fields the reason depends on are set, so no start or duration text has to be
    // parsed.
    WindowChoice w;
    w.seconds = c.seconds;
    w.reason = c.window_reason;
    const std::string reason = TooLongReason(w, c.split);
    // A window that already has a reason of its own gets no second one here, however long it is.
    EXPECT_EQ(!reason.empty(), c.refused) << c.name << ": " << reason;
    if (c.refused) {
      // 5401 seconds are 1:30:01. The message has to give both lengths and both ways out: the
      // split or a shorter duration.
      EXPECT_NE(reason.find("1:30:01 is longer than the 1:30:00"), std::string::npos) << reason;
      EXPECT_NE(reason.find("Split into 90-minute recordings"), std::string::npos) << reason;
      EXPECT_NE(reason.find("Duration"), std::string::npos) << reason;
    }
  }
}

TEST(PatientLineTest, SaysWhatTheFileGives) {
  // The comma stands only between two values that are both there; with neither the line is empty.
  EXPECT_EQ(PatientLine({.sex = "F", .birthdate = "03/02/1979"}), "file: F, 03/02/1979");
  EXPECT_EQ(PatientLine({.sex = "M", .birthdate = ""}), "file: M");
  EXPECT_EQ(PatientLine({.sex = "", .birthdate = "03/02/1979"}), "file: 03/02/1979");
  EXPECT_EQ(PatientLine({}), "");
}

// Sex and birth date are judged apart: a day that does not exist, such as 31 February, or a year
// out of range empties the date and leaves the sex. Lower case is accepted, and the date comes out
// as month/day/year.
TEST_F(PickedTest, PatientOfFileTakesValidFieldsOnly) {
  struct Case {
    std::string patient;
    std::string sex, birthdate;
  } cases[] = {
      {"X123 F 02-MAR-1979 Jane", "F", "03/02/1979"},
      {"X123 f 02-mar-1979 Jane", "F", "03/02/1979"},
      {"X123 M 31-FEB-1979 X", "M", ""},
      {"X123 F 02-MAR-1899 Jane", "F", ""},
      {"X123 F 02-MAR-2999 Jane", "F", ""},
      {"X123 X X X", "", ""},
      {"free text", "", ""},
  };
  for (const Case& c : cases) {
    EdfBuilder b;
    b.patient = c.patient;
    b.AddSignal(Signal("EEG C3-REF"));
    // Each case writes p.edf again under the same name, so the patient has to be taken before the
    // next round.
    const FilePatient p = PatientOfFile(Describe({b.Write(dir / "p.edf")}));
    EXPECT_EQ(p.sex, c.sex) << c.patient;
    EXPECT_EQ(p.birthdate, c.birthdate) << c.patient;
  }
}

TEST(CommentAtTest, TheWindowsStart) {
  // Without a window start the comment is the recording's own start.
  EXPECT_EQ(CommentAt("09/16/2015", "20:35:00", std::nullopt), "09/16/2015 20:35:00");
  EXPECT_EQ(CommentAt("09/16/2015", "20:35:00", 600), "09/16/2015 20:45:00");
  // An hour after 23:00 is midnight, which carries into the next day, month and year.
  EXPECT_EQ(CommentAt("12/31/2015", "23:00:00", 3600), "01/01/2016 00:00:00");
  // A date that does not exist gives an empty text, not a comment with a wrong day.
  EXPECT_EQ(CommentAt("99/99/2015", "20:35:00", 600), "");
}

TEST(FilledTest, PlacesTakeTheirValues) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> args;
    std::string_view count;
    std::string expected;
  };
  // A place without a value stays as written: with one argument "%2" is kept, and an empty count
  // keeps "%n". A percent sign with nothing after it is plain text, and a place may be used twice.
  const Case cases[] = {
      {"Total length %1", {"0:01:00"}, "", "Total length 0:01:00"},
      {"at %2 per second.\n%1", {"a.edf", "256"}, "", "at 256 per second.\na.edf"},
      {"%n recordings were written:", {}, "3", "3 recordings were written:"},
      {"%1 and %1", {"x"}, "", "x and x"},
      {"%2 left, 100%", {"x"}, "", "%2 left, 100%"},
      {"%n left", {}, "", "%n left"},
  };
  for (const Case& c : cases) {
    std::string got;
    // The arguments are written as braced lists, whose length is fixed in the source, so each
    // number of arguments needs its own call. The default branch passes exactly two; a case with
    // more would need a branch of its own.
    switch (c.args.size()) {
      case 0:
        got = texts::Filled(c.text, {}, c.count);
        break;
      case 1:
        got = texts::Filled(c.text, {c.args[0]}, c.count);
        break;
      default:
        got = texts::Filled(c.text, {c.args[0], c.args[1]}, c.count);
        break;
    }
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace corvane::form

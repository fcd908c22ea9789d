// The conversion pass: merge, channel count, length, padding, file selection and DEBUG.
#include <gtest/gtest.h>

#include "importer/pass.h"
#include "pass_fixture.h"
#include "raw/layout.h"
#include "raw_probe.h"
#include "util/calendar.h"
#include "util/file.h"
#include "util/path_text.h"

namespace corvane::importer {
namespace {

using testing::EdfBuilder;
using testing::EdfSignalSpec;
using testing::ParseRaw;
using testing::Ramp;

// Runs the conversion pass end to end: a test builds EDF files on disk, scripts a fake front end,
// runs the pass, then either parses the recording back or checks what the front end was told. The
// fixture holds the shared state: opts goes in, fe collects forms, printed lines, warnings and
// failures, and written or why carries the outcome. Tests that loop over cases must reset the
// parts of fe they compare by count. Where store names matter they also take a fresh root, since a
// second recording in the same root gets the next number.
class RunPassTest : public testing::PassTest {};

// Scale expected of each channel made by Edf(), about 0.2443. It is compared as a double to within
// a few units in the last place, so a scale stored as float would fail.
constexpr double kScale = 500.0 / 2047.0;

// One or two files give version 106 with two channels, three or four give version 110 with four.
// An odd count is therefore filled up with one dummy channel: 3 files make 4 channels.
TEST_F(RunPassTest, FileCountGivesFormatChannelsAndPadding) {
  struct Case {
    int files;
    std::uint16_t version;
    bool padded;
  };
  for (const Case& c :
       {Case{1, 106, true}, Case{2, 106, false}, Case{3, 110, true}, Case{4, 110, false}}) {
    SCOPED_TRACE(c.files);
    testing::TempDir root;
    opts.root = root.path().string();
    std::vector<std::filesystem::path> files;
    // The index serves as both site number and ramp start, so a channel stored in the wrong place
    // shows in its label as well as in its samples.
    for (int i = 1; i <= c.files; ++i)
      files.push_back(Edf("f" + std::to_string(i) + ".edf", "EEG S" + std::to_string(i), i));
    ASSERT_TRUE(Run(files));
    const auto p = ParseRaw(written);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->version, c.version);
    EXPECT_EQ(p->rate, 256);
    const std::size_t want = static_cast<std::size_t>(c.files + (c.padded ? 1 : 0));
    ASSERT_EQ(p->channels.size(), want);
    for (int i = 0; i < c.files; ++i) {
      // Each file holds two seconds at 256 per second, hence 512 samples, and the "EEG " prefix of
      // its label is dropped on the way.
      EXPECT_EQ(p->channels[i], Ramp(512, i + 1));
      EXPECT_EQ(p->labels[i], "S" + std::to_string(i + 1));
      EXPECT_DOUBLE_EQ(p->scales[i], kScale);
    }
    if (c.padded) {
      // The dummy channel is as long as the real ones and all zeros, so a reader finds the same
      // number of samples in each channel.
      EXPECT_EQ(p->channels.back(), std::vector<std::int16_t>(512, 0));
      EXPECT_EQ(p->labels.back(), "");
      EXPECT_EQ(p->scales.back(), raw::DUMMYSCALEFACTOR);
    }
    // fe is not reset between the cases, so only the latest message is looked at, and the count of
    // open ones must be back at 0 after each pass.
    EXPECT_EQ(fe.busy_shown.back(), "Creating data file");
    EXPECT_EQ(fe.busy_open, 0);
  }
}

TEST_F(RunPassTest, FiveFilesAreTheWrongStructureAndWriteNothing) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i <= 5; ++i) files.push_back(Edf("f" + std::to_string(i) + ".edf", "C3", i));
  EXPECT_FALSE(Run(files));
  EXPECT_EQ(why, FailureKind::kWrongStructure);
  // The number in the line is the count of channels that was refused.
  EXPECT_EQ(fe.printed, std::vector<std::string>{"wrong structure 5"});
  EXPECT_EQ(fe.shown.size(), 1u);  // the form comes first
  EXPECT_TRUE(Recordings().empty());
  // The refusal comes after the form but before the busy message, so the user never sees a file
  // being created.
  EXPECT_TRUE(fe.busy_shown.empty());
}

TEST_F(RunPassTest, FileWithoutSignalsIsTheWrongStructure0) {
  EdfBuilder b;
  // No signal is added either, so the header declares none and the refused channel count is 0.
  b.records = 0;
  const auto f = b.Write(dir / "empty.edf");
  EXPECT_FALSE(Run({f}));
  EXPECT_EQ(why, FailureKind::kWrongStructure);
  EXPECT_EQ(fe.printed, std::vector<std::string>{"wrong structure 0"});
  EXPECT_TRUE(Recordings().empty());
  // Beside the loop's own line, the plain reason, naming the file.
  ASSERT_EQ(fe.failures.size(), 1u);
  // The text has two parts joined by " | ": what is wrong, then what to do about it.
  EXPECT_EQ(fe.failures[0], "\"" + f.string() +
                                "\" has no signals, so there is nothing to convert. | Give an EDF "
                                "file that holds recorded signals.");
}

TEST_F(RunPassTest, TooManyChannelsAskedForSayHowManyARecordingTakes) {
  const auto f = Edf("one.edf", "EEG C3");
  // One file but five requested channels: the limit applies to the channels of the recording, not
  // to the files. Naming the same signal five times is not what is complained about.
  opts.channels.assign(5, "C3");
  EXPECT_FALSE(Run({f}));
  EXPECT_EQ(why, FailureKind::kWrongStructure);
  EXPECT_EQ(fe.printed, std::vector<std::string>{"wrong structure 5"});
  ASSERT_EQ(fe.failures.size(), 1u);
  EXPECT_EQ(fe.failures[0], "wrong structure 5: 5 channels were asked for from \"" + f.string() +
                                "\", and a recording takes 1 to 4. | Give 1 to 4 channels.");
  EXPECT_TRUE(Recordings().empty());
}

// With patient_from_file the recording's sex and birthdate are the first file's, each only when
// its subfield is valid; the other keeps the form's default, with a warning naming the file.
// Without it the defaults stay, whatever the file says.
TEST_F(RunPassTest, PatientFromFileTakesWhatTheFileSaysWhenValid) {
  struct Case {
    const char* patient;
    bool from_file;
    char sex;
    std::int64_t year, month, day;
    // Empty means that the pass must give no warning at all, because the sizes are compared first.
    std::vector<std::string> warned;  // a piece of each warning, in order
  };
  // The form's defaults are M and 5/6/2004, so each row shows which subfields were taken. Sex and
  // month are read in either case. 30-FEB-1979 has the right form but is no real day, so it is
  // refused like the unknown month XYZ. A bad birthdate does not cost the sex: "F X" still gives
  // F. A field of only two words, such as "Jane Doe", counts as having neither subfield.
  const Case cases[] = {
      {"X123 F 02-MAR-1979 Jane Doe", true, 'F', 1979, 3, 2, {}},
      {"X123 F 02-MAR-1979 Jane Doe", false, 'M', 2004, 5, 6, {}},
      {"X123 f 31-dec-1999 Jane", true, 'F', 1999, 12, 31, {}},
      {"X123 F X Jane", true, 'F', 2004, 5, 6, {"birthdate subfield is \"X\""}},
      {"X123 M 30-FEB-1979 Jo", true, 'M', 2004, 5, 6, {"\"30-FEB-1979\""}},
      {"X123 F 02-XYZ-1979 Jane", true, 'F', 2004, 5, 6, {"\"02-XYZ-1979\""}},
      {"X X X X", true, 'M', 2004, 5, 6, {"sex subfield is \"X\"", "birthdate subfield"}},
      {"Jane Doe", true, 'M', 2004, 5, 6, {"no sex subfield", "no birthdate subfield"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.patient) + (c.from_file ? " from the file" : ""));
    // Warnings and shown forms are counted below, so those of the case before must not linger.
    fe = testing::FakeFrontEnd();
    opts.patient_from_file = c.from_file;
    opts.out = dir / "patient.raw";
    // Each case writes to the same destination, so from the second one on the pass has to replace
    // an existing file.
    opts.force = true;
    EdfBuilder b;
    b.patient = c.patient;
    b.AddSignal();
    const auto f = b.Write(dir / "patient.edf");
    ASSERT_TRUE(Run({f}));
    const auto p = ParseRaw(written);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->bsex, c.sex);
    // DayNumber gives an optional; the dates in the table are real days, so it can be dereferenced
    // unchecked.
    EXPECT_EQ(p->jdob, *DayNumber(c.year, c.month, c.day));
    ASSERT_EQ(fe.warnings.size(), c.warned.size());
    // Order matters: the warning about the sex comes before the one about the birthdate.
    for (std::size_t i = 0; i < c.warned.size(); ++i) {
      EXPECT_NE(fe.warnings[i].find(c.warned[i]), std::string::npos) << fe.warnings[i];
      EXPECT_NE(fe.warnings[i].find(f.string()), std::string::npos) << fe.warnings[i];
      EXPECT_NE(fe.warnings[i].find("keeps the default"), std::string::npos) << fe.warnings[i];
    }
    // The form shows what the recording will take.
    ASSERT_EQ(fe.shown.size(), 1u);
    EXPECT_EQ(fe.shown[0].usex, std::string(1, c.sex));
  }
}

TEST_F(RunPassTest, TheFormsAnswersWinOverThePatientField) {
  opts.patient_from_file = true;
  opts.out = dir / "answered.raw";
  EdfBuilder b;
  b.patient = "X123 F 02-MAR-1979 Jane";
  b.AddSignal();
  // The file says F and the form answers M. The edit touches nothing else, so the birthdate must
  // still be the file's, 2 March 1979.
  fe.edits.push_back(testing::FakeFrontEnd::Change([](UserInfo& u) { u.usex = "M"; }));
  ASSERT_TRUE(Run({b.Write(dir / "answered.edf")}));
  const auto p = ParseRaw(written);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->bsex, 'M');
  EXPECT_EQ(p->jdob, *DayNumber(1979, 3, 2));
}

TEST_F(RunPassTest, FirstChannelLengthLimits) {
  struct Case {
    const char* name;
    std::int64_t samples_per_record;
    std::int64_t records;
    std::optional<std::string> records_field;
    std::string duration;
    bool accepted;
  };
  // The upper limit is 5,400 × 256 = 1,382,400 samples, 90 minutes at 256 per second, and is
  // itself accepted. Records of 256 cannot go over it by one, so the last case uses a single
  // record of 1,382,401 samples. A count of -1 over no data comes to zero complete records and is
  // refused like a declared 0.
  const Case cases[] = {
      {"unknown record count", 256, 0, "-1", "1", false},
      {"no records", 256, 0, std::nullopt, "1", false},
      {"one record", 256, 1, std::nullopt, "1", true},
      {"90 minutes", 256, 5400, std::nullopt, "1", true},
      // Duration 0: taken as it is, so the file can hold exactly one sample more.
      {"90 minutes and one sample", 1'382'401, 1, std::nullopt, "0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The accepted cases write IMPORT7939000.raw, so in a shared root the last, refused case would
    // find that file and fail its check.
    testing::TempDir root;
    opts.root = root.path().string();
    // Only the printed lines are compared by content here, so clearing them is enough.
    fe.printed.clear();
    EdfBuilder b;
    b.records = c.records;
    // The field sets the text of the header's record count, while records governs how much data is
    // written; the two can therefore disagree.
    b.records_field = c.records_field;
    b.duration = c.duration;
    EdfSignalSpec s;
    s.samples_per_record = c.samples_per_record;
    // The values do not matter in this test. The length comes from samples_per_record times
    // records, whatever is given here.
    s.samples = std::vector<std::int16_t>(1, 7);
    b.AddSignal(s);
    const auto f = b.Write(dir / "len.edf");
    const PassResult got = Run({f});
    if (c.accepted) {
      ASSERT_TRUE(got);
      const auto p = ParseRaw(written);
      ASSERT_TRUE(p);
      EXPECT_EQ(p->channels[0].size(), static_cast<std::size_t>(256 * c.records));
      // The padding channel follows the first channel's length.
      EXPECT_EQ(p->channels[1].size(), p->channels[0].size());
      EXPECT_TRUE(fe.printed.empty());
    } else {
      EXPECT_FALSE(got);
      EXPECT_EQ(why, FailureKind::kSize);
      EXPECT_EQ(fe.printed, std::vector<std::string>{"size too big or too small"});
      // The overload with an error code does not throw, so a store folder that was never made
      // simply counts as no file.
      std::error_code ec;
      EXPECT_FALSE(std::filesystem::exists(root / "clients/IMPORT/SMR/IMPORT7939000.raw", ec));
    }
  }
}

TEST_F(RunPassTest, OnlyTheFirstChannelIsCheckedAndTheOthersAreCutToIt) {
  // The names sort one way and the files are passed the other, so "first" is shown to mean first
  // as given. b.edf has 3 × 256 = 768 samples and sets the length.
  const auto a = Edf("a.edf", "EEG C3", 1, 2);
  const auto b = Edf("b.edf", "EEG C4", 2, 3);
  ASSERT_TRUE(Run({b, a}));
  const auto p = ParseRaw(written);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->channels[0], Ramp(768, 2));
  EXPECT_EQ(p->channels[1], Ramp(512, 1));  // shorter: its block holds what it has
}

// A count of -1 and a partial last record: the complete records found from the file size are
// imported, with a warning of the records and seconds used and the bytes left out.
TEST_F(RunPassTest, RecordsCountedFromTheFileSizeAreImportedAndTold) {
  const struct {
    const char* name;
    const char* count;
    // A record is 256 samples of two bytes, 512 bytes, so 511 is one byte short of a complete
    // fourth record.
    std::size_t extra;  // bytes of a fourth record after three complete ones
    std::vector<std::string> told;
  } cases[] = {
      {"unknown count", "-1", 0, {"is -1", "3 complete records (3 s)", "no bytes are left out"}},
      {"unknown count, partial record", "-1", 100, {"3 complete records (3 s)", "100 bytes"}},
      {"partial last record", "4", 511, {"declares 4", "3 complete records (3 s)", "511 bytes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir root;
    opts.root = root.path().string();
    fe = testing::FakeFrontEnd();
    EdfBuilder b;
    b.records = 4;
    b.records_field = c.count;
    EdfSignalSpec s;
    s.samples = Ramp(256 * 4, 1);
    b.AddSignal(s);
    Bytes bytes = b.Build();
    // Cuts the four-record file down to its header, three whole records and the extra bytes, while
    // the header still declares what records_field says.
    bytes.resize(b.Header().size() + 3 * 512 + c.extra);
    testing::WriteFile(dir / "open.edf", bytes);
    ASSERT_TRUE(Run({dir / "open.edf"})) << (fe.failures.empty() ? "" : fe.failures[0]);
    const auto p = ParseRaw(written);
    ASSERT_TRUE(p);
    // The three complete records give 768 samples; nothing of the partial one may follow them.
    EXPECT_EQ(p->channels[0], Ramp(256 * 3, 1));
    ASSERT_EQ(fe.warnings.size(), 1u);
    EXPECT_NE(fe.warnings[0].find("open.edf\": "), std::string::npos) << fe.warnings[0];
    for (const std::string& part : c.told)
      EXPECT_NE(fe.warnings[0].find(part), std::string::npos) << fe.warnings[0];
  }
}

// Files of one recording that differ in length: a warning gives each file's length and what is
// done with each channel that does not fit the recording, which takes the first channel's.
TEST_F(RunPassTest, FilesThatDifferInLengthAreTold) {
  const struct {
    const char* name;
    std::int64_t a_records, b_records;
    // In seconds from the start of the files; left empty, the whole length is imported.
    std::optional<std::int64_t> start_s, duration_s;
    std::vector<std::string> told;  // empty: no warning
  } cases[] = {
      {"same length", 2, 2, std::nullopt, std::nullopt, {}},
      {"second shorter",
       3,
       2,
       std::nullopt,
       std::nullopt,
       {"differ in length: \"", "a.edf\" 0:00:03 (768 samples), \"",
        "b.edf\" 0:00:02 (512 samples) at 256 per second", "takes its length from \"",
        "channel 1 \"C4\" ends 0:00:01 (256 samples) before the "
        "recording does, and holds no samples after that."}},
      {"second longer",
       2,
       4,
       std::nullopt,
       std::nullopt,
       {"b.edf\" 0:00:04 (1,024 samples)",
        "channel 1 \"C4\" is cut where the recording ends, leaving out its last 0:00:02 (512 "
        "samples)."}},
      {"second shorter than the window", 4, 2, 1, 2, {"ends 0:00:01 (256 samples) before"}},
      {"window within both", 2, 4, 0, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir root;
    opts.root = root.path().string();
    // The window is applied before lengths are compared. With 4 and 2 seconds and a window from 1
    // for 2 seconds, the recording covers 1 to 3, the second file ends at 2, and so it is 1 second
    // or 256 samples short. With a window from 0 for 1 second both files fill it, and their
    // differing lengths are not worth a warning.
    opts.start_s = c.start_s;
    opts.duration_s = c.duration_s;
    fe = testing::FakeFrontEnd();
    const auto a = Edf("a.edf", "EEG C3", 1, c.a_records);
    const auto b = Edf("b.edf", "EEG C4", 2, c.b_records);
    ASSERT_TRUE(Run({a, b})) << (fe.failures.empty() ? "" : fe.failures[0]);
    std::vector<std::string> lengths;
    // Picks out the warnings about length, so that one on another subject does not upset the
    // count.
    for (const std::string& w : fe.warnings)
      if (w.find("differ in length") != std::string::npos) lengths.push_back(w);
    if (c.told.empty()) {
      // The streamed element is read only when the expectation fails, which is when the vector has
      // one.
      EXPECT_TRUE(lengths.empty()) << lengths[0];
      continue;
    }
    ASSERT_EQ(lengths.size(), 1u);
    for (const std::string& part : c.told)
      EXPECT_NE(lengths[0].find(part), std::string::npos) << lengths[0];
  }
}

TEST_F(RunPassTest, NonEdfFilesAreSkippedAndTheFirstEdfGivesTheDetails) {
  testing::WriteFile(dir / "notes.txt", std::string(300, 'x'));
  // A BDF file starts with the byte 0xFF and "BIOSEMI". The literal is split because a hex escape
  // takes in every hex digit that follows, and the B would be read as part of it.
  testing::WriteFile(dir / "other.bdf", std::string("\xff"
                                                    "BIOSEMI") +
                                            std::string(300, ' '));
  const auto a = Edf("a.edf", "EEG C3", 1);
  EdfBuilder later;
  // Start and label differ from those of a.edf, so details taken from the wrong file would show.
  later.start_date = "01.01.16";
  later.start_time = "08.00.00";
  EdfSignalSpec s;
  s.label = "EEG C4";
  s.samples = Ramp(512, 2);
  later.records = 2;
  later.AddSignal(s);
  const auto b = later.Write(dir / "b.edf");
  // The skipped files stand before and between the EDF files, so neither position may shift the
  // channels or decide whose header is used.
  ASSERT_TRUE(Run({dir / "notes.txt", a, dir / "other.bdf", b}));
  ASSERT_EQ(fe.shown.size(), 1u);
  EXPECT_EQ(fe.shown[0].comment, "09/16/2015 20:35:00");  // from a.edf, not b.edf
  // The form's own fields keep their defaults: the header fills only the start and patient.
  EXPECT_EQ(fe.shown[0].usex, "M");
  EXPECT_EQ(fe.shown[0].ubdate, "5/6/2004");
  const auto p = ParseRaw(written);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->channels.size(), 2u);
  EXPECT_EQ(p->labels, (std::vector<std::string>{"C3", "C4"}));
  EXPECT_EQ(p->channels[1], Ramp(512, 2));
}

TEST_F(RunPassTest, NoEdfAmongTheFilesEndsThePassQuietly) {
  testing::WriteFile(dir / "notes.txt", std::string(300, 'x'));
  EXPECT_FALSE(Run({dir / "notes.txt"}));
  // The caller can tell this outcome from the kind alone; nothing is printed, shown or reported as
  // a failure.
  EXPECT_EQ(why, FailureKind::kNoEdf);
  EXPECT_TRUE(fe.shown.empty());
  EXPECT_TRUE(fe.printed.empty());
  EXPECT_TRUE(fe.failures.empty());
}

TEST_F(RunPassTest, UnreadableFileEndsThePassBeforeTheForm) {
  const auto good = Edf("a.edf");
  EdfBuilder b;
  b.records = 4;
  b.AddSignal();
  Bytes cut = b.Build();
  // Of 4 × 512 = 2,048 bytes, 612 go, leaving two records and 412 bytes. A file that lacks only
  // part of its last declared record is imported with a warning, but here more than that is lost,
  // so it is refused.
  cut.resize(cut.size() - 512 - 100);  // ends inside record 3 of the 4 declared
  testing::WriteFile(dir / "cut.edf", cut);
  for (const auto& bad : {dir / "cut.edf", dir / "missing.edf"}) {
    SCOPED_TRACE(bad.string());
    // Only the failures are cleared; the forms must stay empty over both cases.
    fe.failures.clear();
    // The readable file comes first, so this also shows that one bad file stops the whole pass and
    // that the good one is not converted alone.
    EXPECT_FALSE(Run({good, bad}));
    EXPECT_EQ(why, FailureKind::kUnreadable);
    ASSERT_EQ(fe.failures.size(), 1u);
    EXPECT_NE(fe.failures[0].find(bad.filename().string()), std::string::npos) << fe.failures[0];
    EXPECT_TRUE(fe.shown.empty());
    EXPECT_TRUE(Recordings().empty());
  }
}

TEST_F(RunPassTest, CancelledDialogEndsTheLoop) {
  // An empty pick stands for the cancelled dialog, and its kind differs from kNoEdf, where files
  // were picked but none was EDF.
  EXPECT_EQ(Run({}), std::unexpected(Failure{FailureKind::kEnded}));
  EXPECT_TRUE(fe.printed.empty());
  opts.debug = true;
  EXPECT_EQ(Run({}), std::unexpected(Failure{FailureKind::kEnded}));
  EXPECT_EQ(fe.printed, std::vector<std::string>{"no filenames"});
  std::error_code ec;
  // Nothing is created in the store before files are picked, not even its root folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "root", ec));
}

TEST_F(RunPassTest, DoallRunsUntilNoFileIsPicked) {
  const auto a = Edf("a.edf");
  // The second pick names a file that does not exist and is no EDF: it writes nothing, yet the
  // loop goes on to the third. The fourth call finds the list used up, which ends the loop, hence
  // 4 calls and 2 recordings.
  fe.picks = {{a}, {dir / "nothing-here.txt"}, {a}};
  doall(fe, opts);
  EXPECT_EQ(fe.pick_calls, 4);
  ASSERT_EQ(Recordings().size(), 2u);
  EXPECT_EQ(Recordings()[0].filename(), "IMPORT7939000.raw");
  EXPECT_EQ(Recordings()[1].filename(), "IMPORT7939001.raw");
}

TEST_F(RunPassTest, DebugChangesOnlyWhatIsPrinted) {
  const auto a = Edf("a.edf", "EEG C3", 1);
  const auto b = Edf("b.edf", "EEG C4", 2);
  std::vector<std::string> contents;
  for (bool debug : {false, true}) {
    testing::TempDir root;
    opts.root = root.path().string();
    opts.debug = debug;
    testing::FakeFrontEnd script;
    // Three passes are run on this script: the form is cancelled in the first and changed in the
    // second, and the third has no files left.
    script.picks = {{a, b}, {a}};
    script.edits = {testing::FakeFrontEnd::Cancel(),
                    testing::FakeFrontEnd::Change([](UserInfo& u) { u.ubdate = "1/2/3"; })};
    EXPECT_FALSE(RunPass(script, opts));
    const PassResult written_pass = RunPass(script, opts);
    ASSERT_TRUE(written_pass);
    const std::filesystem::path out = *written_pass;
    EXPECT_EQ(RunPass(script, opts), std::unexpected(Failure{FailureKind::kEnded}));
    // Must be read inside the loop, as the temporary root goes away at the end of each round.
    contents.push_back(testing::ReadFile(out));
    if (debug) {
      const std::string smr = root.path().string() + "/clients/IMPORT/SMR";  // as the store joins
      // Both passes name IMPORT7939000.raw: the cancelled one wrote nothing, so its number is
      // still free.
      EXPECT_EQ(script.printed,
                (std::vector<std::string>{smr + " " + smr + "/IMPORT7939000.raw", "abort userinfo",
                                          "no uinfo", smr + " " + smr + "/IMPORT7939000.raw",
                                          "no filenames"}));
    } else {
      EXPECT_TRUE(script.printed.empty());
    }
  }
  // The recordings must match byte for byte, so debugging may not touch the header either.
  EXPECT_EQ(contents[0], contents[1]);
}

TEST_F(RunPassTest, WrittenHeaderCarriesTheDetailsAndTheStart) {
  // The birthdate is left alone, so the default must reach the header beside the four answers. The
  // comment typed here replaces the start time that the form offers.
  fe.edits = {testing::FakeFrontEnd::Change([](UserInfo& u) {
    u.ucode = "C0042";
    u.uname = "Jane Doe";
    u.usex = "F";
    u.comment = "eyes closed";
  })};
  ASSERT_TRUE(Run({Edf("a.edf")}));
  EXPECT_EQ(written, Smr() / "IMPORT7939000.raw");
  const auto p = ParseRaw(written);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->code, "C0042");
  EXPECT_EQ(p->name, "Jane Doe");
  EXPECT_EQ(p->bsex, 'F');
  EXPECT_EQ(p->jdob, *DayNumber(2004, 5, 6));
  EXPECT_EQ(p->datecode, *DayNumber(2015, 9, 16));
  // Seconds since midnight: 20:35:00 is 72,000 + 2,100 = 74,100.
  EXPECT_EQ(p->timecode, 20u * 3600 + 35 * 60);
  EXPECT_EQ(p->comment, "eyes closed");
}

// Texts are UTF-8 everywhere, file names included: a destination typed in the form, a store
// folder and an EDF file with letters outside ASCII are the files named so, on Windows too
// (where the standard library's narrow names would go through the ANSI code page).
TEST_F(RunPassTest, NamesOutsideAsciiAreKeptAsTyped) {
  struct Case {
    std::string utf8;
    std::wstring wide;  // the name as Windows holds it
  };
  for (const Case& c : {Case{"Zo\u00eb M\u00fcller.raw", L"Zo\u00eb M\u00fcller.raw"},
                        Case{"\u03a9mega \u60a3\u8005.raw", L"\u03a9mega \u60a3\u8005.raw"}}) {
    SCOPED_TRACE(c.utf8);
    const std::filesystem::path folder = dir.path() / PathFromUtf8("B\u00e9b\u00e9 \u00e5r");
    std::filesystem::create_directories(folder);
    const std::filesystem::path edf = dir.path() / PathFromUtf8("\u00e9t\u00e9.edf");
    // The file is made under an ASCII name and then renamed through a path built from UTF-8. In
    // the second case the rename replaces the file left by the first.
    std::filesystem::rename(Edf("plain.edf"), edf);
    const std::string dest = PathToUtf8(folder) + "/" + c.utf8;
    fe.edits = {testing::FakeFrontEnd::Change([&](UserInfo& u) { u.filename = dest; })};
    ASSERT_TRUE(Run({edf})) << (fe.failures.empty() ? "" : fe.failures.back());
    // The destination must come back exactly as typed, including the forward slash.
    EXPECT_EQ(PathToUtf8(written), dest);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      names.push_back(PathToUtf8(e.path().filename()));
    // Exactly one entry: neither a misspelt twin of the name nor a leftover working file may
    // remain beside it.
    EXPECT_EQ(names, std::vector<std::string>{c.utf8});
    EXPECT_TRUE(ParseRaw(written));
#ifdef _WIN32
    EXPECT_EQ(written.filename().wstring(), c.wide);
#endif
    // Empties the folder for the next case, whose listing must hold its own file only.
    std::filesystem::remove_all(folder);
  }
}

// A split that fails after writing some of its recordings names them and the window that
// imports the rest without writing them again.
TEST_F(RunPassTest, SplitThatFailsLaterTellsWhatWasWrittenAndHowToGoOn) {
  // 3:10:00 from 20:35:00: pieces from 20:35, 22:05 and 23:35, all on the same day.
  EdfBuilder b;
  // One-second records: 190 × 60 = 11,400, split into pieces of 90, 90 and 10 minutes.
  b.records = 190 * 60;
  b.AddSignal();
  const auto edf = b.Write(dir / "long.edf");
  // The start to resume from is the original start plus 90 minutes for each piece written: after a
  // start of 600 s (0:10:00) and one piece it is 1:40:00. A given duration shrinks by the same
  // amount: 10,000 s less 5,400 s leaves 4,600 s, or 1:16:40.
  const struct {
    const char* name;
    std::optional<std::int64_t> start_s, duration_s;
    const char* failing;  // the store name whose write fails
    std::size_t written;
    const char* resume;
  } cases[] = {
      {"second of three", std::nullopt, std::nullopt, "IMPORT7939001.raw", 1,
       "--start 1:30:00 --split"},
      {"third of three", std::nullopt, std::nullopt, "IMPORT7939002.raw", 2,
       "--start 3:00:00 --split"},
      {"after a start", 600, std::nullopt, "IMPORT7939001.raw", 1, "--start 1:40:00 --split"},
      {"with a duration", 0, 10'000, "IMPORT7939001.raw", 1,
       "--start 1:30:00 --duration 1:16:40 --split"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The numbers must begin at IMPORT7939000 in every case, or the failing name would not match
    // the intended piece.
    testing::TempDir root;
    opts.root = root.path().string();
    opts.split = true;
    opts.start_s = c.start_s;
    opts.duration_s = c.duration_s;
    fe = testing::FakeFrontEnd();
    const std::string failing = c.failing;
    // Returning false makes the write fail, so each destination but the chosen one goes through.
    SetWriteFailureHook([&failing](const std::filesystem::path& dest, std::uint64_t) {
      return dest.filename() != failing;
    });
    // Must not be an ASSERT: that would return with the hook still set and holding a reference to
    // a string that is gone.
    EXPECT_FALSE(Run({edf}));
    SetWriteFailureHook(nullptr);
    EXPECT_EQ(why, FailureKind::kWrite);
    // Pieces finished before the failure are kept and reported.
    ASSERT_EQ(fe.written.size(), c.written);
    ASSERT_EQ(fe.failures.size(), 1u);
    const std::string& told = fe.failures[0];
    for (const std::filesystem::path& w : fe.written)
      EXPECT_NE(told.find("\"" + PathToUtf8(w) + "\""), std::string::npos) << told;
    // Counted from 1 and naming the piece that failed: with one written, it is recording 2.
    EXPECT_NE(told.find("Recording " + std::to_string(c.written + 1) + " of"), std::string::npos)
        << told;
    EXPECT_NE(told.find("run the import again with " + std::string(c.resume) +
                        " and the same other options."),
              std::string::npos)
        << told;
  }
}

}  // namespace
}  // namespace corvane::importer

// `corvane import` run as a program under a temporary root: exit statuses, messages, the last
// line of standard output, and the options.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "raw_probe.h"
#include "support/edf_builder.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"
#include "util/calendar.h"

namespace corvane::importer {
namespace {

using testing::CliResult;
using testing::EdfBuilder;
using testing::TempDir;

// Runs the import command as a separate process on EDF files generated in a temporary folder, then
// judges it from outside by status, output text and the recording read back with ParseRaw.
// googletest makes a new fixture object for each test, so a test starts with no recordings and its
// first stored import gets counter 000, while imports within one test share the store. Most tests
// go through Import; those that inject system failures or need their own environment call
// RunCorvane with a shell prelude. The last two tests also bound the program's peak memory on very
// long inputs.
class ImportCliTest : public ::testing::Test {
 protected:
  // Writes the plain input that most tests share: one signal, "EEG Fpz-Cz", with 256 samples in
  // one second, starting 09/16/2015 20:35:00. Expected names, lengths and comments below follow
  // from these builder defaults, so changing them breaks many tests at once.
  ImportCliTest() {
    EdfBuilder b;
    b.AddSignal();
    edf = b.Write(dir / "a.edf").string();
  }
  // The skip stands in SetUp because googletest then leaves out the test body, so a machine that
  // cannot run the program reports skipped tests instead of failed ones.
  void SetUp() override {
    if (const std::string why = testing::WhyCorvaneCannotRun(); !why.empty()) GTEST_SKIP() << why;
  }

  // Only a path: the fixture does not create the folder, which lets tests check that a run created
  // nothing under it.
  std::string Root() const { return (dir / "root").string(); }
  std::string Smr() const { return Root() + "/clients/IMPORT/SMR"; }

  // Runs `corvane import` with `args`; `env_root` sets CORVANE_ROOT for that run (unset
  // otherwise).
  CliResult Import(std::vector<std::string> args, const char* env_root = nullptr) const {
    // The subcommand has to come before its options. `args` is taken by value, so the insertion
    // leaves the caller's list, such as a table row, unchanged.
    args.insert(args.begin(), "import");
    return testing::RunCorvaneWithRoot(dir.path(), args, env_root);
  }

  // Each test has its own folder, so fixed names such as x.raw can clash only within one test;
  // tests that write the same name repeatedly pass --force.
  TempDir dir;
  std::string edf;
};

TEST_F(ImportCliTest, WritesIntoTheStoreAndPrintsTheDestinationLast) {
  const CliResult r = Import({"--root", Root(), edf});
  ASSERT_EQ(r.status, 0) << r.err;
  // The store did not exist before this run, so the import has to create the folders itself and
  // start counting at 000.
  EXPECT_EQ(r.LastLine(), Smr() + "/IMPORT7939000.raw");
  EXPECT_TRUE(testing::ParseRaw(r.LastLine()));
  // Standard error holds the summary and nothing else: no warning for a plain file.
  EXPECT_EQ(r.err, "channel 0: Fpz-Cz from \"" + edf +
                       "\" signal 1 \"EEG Fpz-Cz\" (256 per second, taken sample for sample)\n"
                       "channel 1: (no site), silent padding channel added to make an even "
                       "count\n"
                       "length: 0:00:01 (256 samples) at 256 per second\n");
  // The next import of the same day takes the next counter.
  EXPECT_EQ(Import({"--root", Root(), edf}).LastLine(), Smr() + "/IMPORT7939001.raw");
}

TEST_F(ImportCliTest, RootComesFromTheEnvironmentWhenNotGiven) {
  // The temporary string behind c_str() lives until the end of this full expression, so the
  // pointer stays valid for the whole run.
  const CliResult r = Import({edf}, Root().c_str());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.LastLine(), Smr() + "/IMPORT7939000.raw");
}

TEST_F(ImportCliTest, OptionsReplaceTheFormDefaults) {
  const std::string out = (dir / "x.raw").string();
  const CliResult r =
      Import({"--root", Root(), "--out", out, "--code", "C0042", "--name", "Jane Doe",
              "--birthdate", "7/4/1990", "--sex", "F", "--comment", "eyes closed", "--debug", edf});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.LastLine(), out);
  // The DEBUG line (the destination alone: with --out no store is located), then the result.
  EXPECT_EQ(r.out, out + "\n" + out + "\n");
  const auto p = testing::ParseRaw(out);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->code, "C0042");
  EXPECT_EQ(p->name, "Jane Doe");
  // Birthdates on the command line are month first: 7/4/1990 is July 4, not April 7.
  EXPECT_EQ(p->jdob, *DayNumber(1990, 7, 4));
  EXPECT_EQ(p->bsex, 'F');
  EXPECT_EQ(p->comment, "eyes closed");
  EXPECT_FALSE(std::filesystem::exists(Root()));  // --out needs no store
}

// A bare DEBUG among the file names must not be opened as an input; were it taken for a missing
// file, the run would end with status 4, as the failure table below shows.
TEST_F(ImportCliTest, DebugArgumentIsTheSwitchNotAFile) {
  const std::string out = (dir / "x.raw").string();
  const CliResult r = Import({"--root", Root(), "--out", out, "DEBUG", edf});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, out + "\n" + out + "\n");
  // Without --out the diagnostic line names the SMR folder too.
  const CliResult stored = Import({"--root", Root(), "DEBUG", edf});
  ASSERT_EQ(stored.status, 0) << stored.err;
  EXPECT_EQ(stored.out,
            Smr() + " " + Smr() + "/IMPORT7939000.raw\n" + Smr() + "/IMPORT7939000.raw\n");
}

// The annotation signal's samples holding `text`, two bytes a sample, NUL-padded to `n`.
std::vector<std::int16_t> AnnotationSamples(std::string text, std::size_t n) {
  // Cuts as well as pads: text longer than 2 * n bytes would lose its end, so `n` must be at least
  // half the text's length, rounded up.
  text.resize(2 * n, '\0');
  std::vector<std::int16_t> out(n);
  // The first character of each pair goes into the low byte: "+0" (0x2B, 0x30) becomes 0x302B. The
  // casts to an unsigned byte keep a character above 0x7F from spreading its sign into the high
  // byte.
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(text[2 * i]) |
                                       static_cast<std::uint8_t>(text[2 * i + 1]) << 8);
  return out;
}

// Combines two files that differ in start time, rate and content, so one run has to produce each
// kind of warning beside the summary.
TEST_F(ImportCliTest, SummaryAndWarningsOfWhatIsNotCarriedOver) {
  EdfBuilder b;
  b.start_time = "21.40.00";  // 1:05:00 after a.edf
  testing::EdfSignalSpec c3;
  c3.label = "EEG C3";
  c3.samples_per_record = 500;
  b.AddSignal(c3);
  using namespace std::string_literals;  // the lists hold NULs
  // The `s` suffix keeps the text's full length; a conversion from a plain literal would stop at
  // the first NUL.
  testing::EdfSignalSpec notes;
  notes.label = "EDF Annotations";
  notes.samples_per_record = 30;
  // Three lists, each closed by a NUL: the first only keeps the record's time, the second holds
  // "eyes closed", the third "blink" and "move" with a duration of 1, giving the 3 annotations
  // expected below. The literal is split after some escapes because a hex escape swallows
  // following hex digits, as in \x14 before "eyes" or "blink". The 42 bytes fit in the 60 that 30
  // samples hold.
  notes.samples = AnnotationSamples(
      "+0\x14\x14\0+0.5\x14"
      "eyes closed\x14\0+0.8\x15"
      "1\x14"
      "blink\x14move\x14\0"s,
      30);
  b.AddSignal(notes);
  // Marks the file as EDF+, the format in which a signal labelled "EDF Annotations" carries text
  // instead of a waveform.
  b.reserved = "EDF+C";
  const std::string other = b.Write(dir / "b.edf").string();

  // The bytes C5 81 are the UTF-8 form of U+0141, which lies above Latin-1's last character,
  // U+00FF. They count as one character and become one "?", not two.
  const CliResult r = Import({"--root", Root(), "--name", "\xc5\x81ukasz", edf, other});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.LastLine(), Smr() + "/IMPORT7939000.raw");
  // Uses EXPECT, not ASSERT, so one run reports all the missing pieces, each with the full
  // standard error.
  const auto has = [&r](const std::string& piece) {
    EXPECT_NE(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;
  };
  has("\"" + other + "\": 3 EDF+ annotations are not carried over");
  has("\"" + other + "\" starts at 09/16/2015 21:40:00, 1:05:00 after \"" + edf + "\"");
  has("the client name \"\xc5\x81ukasz\" has 1 character that Latin-1 lacks; the recording "
      "stores \"?\" instead: \"?ukasz\"");
  has("channel 0: Fpz-Cz from \"" + edf +
      "\" signal 1 \"EEG Fpz-Cz\" (256 per second, taken sample for sample)\n");
  has("channel 1: C3 from \"" + other +
      "\" signal 1 \"EEG C3\" (500 per second, resampled to 256)\n");
  EXPECT_TRUE(r.err.ends_with("length: 0:00:01 (256 samples) at 256 per second\n")) << r.err;
  // Two waveform signals already make an even count, so no silent channel is added; the annotation
  // signal does not count as a channel.
  EXPECT_EQ(r.err.find("padding"), std::string::npos) << r.err;
  EXPECT_EQ(testing::ParseRaw(r.LastLine())->name, "?ukasz");
}

// With no client options the form's defaults are stored, while the comment is taken from the
// recording: it is a.edf's start date and time.
TEST_F(ImportCliTest, DefaultsAreTheForms) {
  const std::string out = (dir / "x.raw").string();
  ASSERT_EQ(Import({"--root", Root(), "--out", out, edf}).status, 0);
  const auto p = testing::ParseRaw(out);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->code, "IMPORT");
  EXPECT_EQ(p->name, "IMPORT");
  EXPECT_EQ(p->jdob, *DayNumber(2004, 5, 6));
  EXPECT_EQ(p->bsex, 'M');
  EXPECT_EQ(p->comment, "09/16/2015 20:35:00");
}

TEST_F(ImportCliTest, EveryFailureHasItsStatusAndAMessage) {
  // At 400 bytes the file is longer than EDF's fixed 256-byte header part, so it is not merely too
  // short to be looked at.
  testing::WriteFile(dir / "notes.txt", std::string(400, 'x'));
  EdfBuilder empty;
  empty.records = 0;
  empty.AddSignal();
  const std::string no_data = empty.Write(dir / "empty.edf").string();
  // Two kinds of bad start time share one builder, since Write uses the fields as they stand:
  // "aa.bb.cc" is not a number, "99.99.99" is numeric but out of range. Both must end with status
  // 11.
  EdfBuilder late;
  late.start_time = "aa.bb.cc";
  late.AddSignal();
  const std::string bad_start = late.Write(dir / "badstart.edf").string();
  late.start_time = "99.99.99";
  const std::string no_time = late.Write(dir / "notime.edf").string();
  EdfBuilder flat;
  // Equal digital limits leave a range of zero, by which samples could not be scaled to physical
  // units.
  flat.AddSignal({.dig_min = "2047", .dig_max = "2047"});
  const std::string empty_range = flat.Write(dir / "flat.edf").string();
  testing::WriteFile(dir / "rootfile", std::string("not a folder"));
  EdfBuilder none;
  const std::string no_signals = none.Write(dir / "none.edf").string();
  // An EDF header takes 256 bytes plus 256 for each signal, so two signals need 768. The field
  // claims 1024, and the message must give both numbers.
  EdfBuilder misplaced;
  misplaced.header_bytes_field = "1024";
  misplaced.records = 2;
  misplaced.AddSignal().AddSignal();
  const std::string header_size = misplaced.Write(dir / "hdrsize.edf").string();
  const std::string root = Root();
  // All five channels name the same signal of one file, so it is the number of channels asked for
  // that breaks the limit of 4, not the number of signals present.
  const std::vector<std::string> five_channels = {
      "--root",    root,           "--channel", "A=EEG Fpz-Cz", "--channel", "B=EEG Fpz-Cz",
      "--channel", "C=EEG Fpz-Cz", "--channel", "D=EEG Fpz-Cz", "--channel", "E=EEG Fpz-Cz",
      edf};

  // One row is one run. Several rows share a status but differ in the message, so `in_err` is what
  // tells those causes apart, as with 5 for too many files, no signals and too many channels.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string in_err;  // a piece of the message on standard error
  };
  // The inputs are chosen to reach one cause each: --start 0:00:05 lies beyond a one-second file
  // (6), nope/ is a folder that does not exist (9), and rootfile is a regular file where the
  // store's folders would have to go (10).
  const Case cases[] = {
      {"no EDF", {"--root", root, (dir / "notes.txt").string()}, 3, "EDF"},
      {"missing file", {"--root", root, (dir / "missing.edf").string()}, 4, "missing.edf"},
      {"wrong structure", {"--root", root, edf, edf, edf, edf, edf}, 5, "wrong structure 5"},
      {"size", {"--root", root, no_data}, 6, "size too big or too small"},
      {"bad date", {"--root", root, "--birthdate", "13/45/2000", edf}, 7, "bad date"},
      {"cannot write", {"--root", root, "--out", (dir / "nope/x.raw").string(), edf}, 9, "x.raw"},
      {"store", {"--root", (dir / "rootfile").string(), edf}, 10, "IMPORT"},
      {"start", {"--root", root, bad_start}, 11, "badstart.edf"},
      {"start time past 23:59:59", {"--root", root, no_time}, 11, "'StartTime' at byte 176"},
      {"empty digital range", {"--root", root, empty_range}, 4, "'digMin' of signal 1"},
      {"empty destination", {"--root", root, "--out", "", edf}, 12, "destination"},
      {"channel", {"--root", root, "--channel", "C3-A1", edf}, 13, "channel \"C3-A1\""},
      {"start past the end", {"--root", root, "--start", "0:00:05", edf}, 6, "past the end"},
      {"split with out", {"--root", root, "--split", "--out", "x.raw", edf}, 2, "--split"},
      {"not a time", {"--root", root, "--duration", "1:3", edf}, 2, "\"1:3\" is not a time"},
      {"zero duration",
       {"--root", root, "--duration", "0", edf},
       2,
       "--duration 0: a duration must be longer than zero"},
      {"no signals", {"--root", root, no_signals}, 5, "\"" + no_signals + "\" has no signals"},
      {"five channels", five_channels, 5, "Give 1 to 4 channels"},
      {"header size against the signal count",
       {"--root", root, header_size},
       4,
       header_size + ": field 'hdrsize' at byte 184: the header says it is 1024 bytes long, but "
                     "2 signals make a header of 768 bytes"},
      {"no file", {"--root", root}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = Import(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
    // A script takes the last line of standard output as the destination, so a failed run must not
    // print a line that looks like one.
    EXPECT_EQ(r.out.find(".raw\n"), std::string::npos) << r.out;
  }
  // The rows share one root, so a single check after the loop covers them: no failed run left a
  // first recording in the store.
  EXPECT_FALSE(std::filesystem::exists(Smr() + "/IMPORT7939000.raw"));
}

// Whether an existing destination is replaced is the pass's table
// (PassDetailsTest.ExistingDestinationIsReplacedOnlyWhenAllowed); the command line adds that it
// asks nothing, refuses with status 8 and a hint at --force, and passes --force on.
TEST_F(ImportCliTest, ExistingDestinationNeedsForce) {
  const std::string out = (dir / "x.raw").string();
  testing::WriteFile(out, std::string("old recording"));
  const CliResult refused = Import({"--root", Root(), "--out", out, edf});
  EXPECT_EQ(refused.status, 8);
  EXPECT_NE(refused.err.find(out), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;

  // The same arguments as the refused run plus --force, so the changed outcome can come from that
  // option alone.
  const CliResult forced = Import({"--root", Root(), "--out", out, "--force", edf});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(forced.LastLine(), out);
}

// --patient-from-file: the recording's sex and birthdate are the first file's patient field's;
// --sex still wins. Without it the defaults stay.
TEST_F(ImportCliTest, PatientFromFileTakesTheFilesSexAndBirthdate) {
  EdfBuilder b;
  // The EDF+ patient field holds code, sex, birthdate and name in that order, with X for an
  // unknown part. In "X X X X" below there is thus neither a sex nor a birthdate to take.
  b.patient = "X123 F 02-MAR-1979 Jane Doe";
  b.AddSignal();
  const std::string jane = b.Write(dir / "jane.edf").string();
  b.patient = "X X X X";
  const std::string anonymous = b.Write(dir / "anonymous.edf").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    char sex;
    std::int64_t year, month, day;
    std::vector<std::string> warned;  // a piece of each warning line
  };
  // The rows separate the option from the data: jane.edf gives F and 3/2/1979 only with
  // --patient-from-file, and M and 5/6/2004 without it. With --sex M the birthdate still comes
  // from the file, so the two values are settled independently.
  const Case cases[] = {
      {"from the file", {"--patient-from-file", jane}, 'F', 1979, 3, 2, {}},
      {"default", {jane}, 'M', 2004, 5, 6, {}},
      {"--sex wins", {"--patient-from-file", "--sex", "M", jane}, 'M', 1979, 3, 2, {}},
      {"nothing valid",
       {"--patient-from-file", anonymous},
       'M',
       2004,
       5,
       6,
       {"keeps the default sex M", "keeps the default birthdate 5/6/2004"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row writes the same p.raw, so --force is needed from the second row on.
    std::vector<std::string> args = {"--root", Root(), "--out", (dir / "p.raw").string(),
                                     "--force"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = Import(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto p = testing::ParseRaw(r.LastLine());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->bsex, c.sex);
    EXPECT_EQ(p->jdob, *DayNumber(c.year, c.month, c.day));
    // Compares two truth values, so a row fails both when an expected warning is absent and when
    // an unexpected one appears.
    EXPECT_EQ(r.err.find("warning") != std::string::npos, !c.warned.empty()) << r.err;
    for (const std::string& w : c.warned) {
      // The prefix can name anonymous.edf outright because that row is the only one that lists
      // warnings.
      EXPECT_NE(r.err.find("corvane import: warning: \"" + anonymous + "\": the patient field"),
                std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find(w), std::string::npos) << r.err;
    }
  }
}

// A window's times also take m:ss and mm:ss, the way recording lengths are shown.
TEST_F(ImportCliTest, WindowTimesTakeMinutesAndSeconds) {
  EdfBuilder b;
  // The records last one second each, so the window from 90 to 155 seconds lies inside the 200.
  // Its length of 65 seconds times 256 gives the 16640 samples expected. Seconds need two digits:
  // the failure table has "1:3" refused.
  b.records = 200;
  b.AddSignal();
  const std::string long_edf = b.Write(dir / "long.edf").string();
  const CliResult r = Import({"--root", Root(), "--out", (dir / "w.raw").string(), "--start",
                              "1:30", "--duration", "01:05", long_edf});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("length: 0:01:05 (16640 samples)"), std::string::npos) << r.err;
}

// A channel such as C3-A1 is computed as one signal minus another, found by the site names inside
// the longer labels "EEG C3-REF" and "EEG A1-REF".
TEST_F(ImportCliTest, ChannelsByTheirSites) {
  EdfBuilder b;
  for (const char* label : {"EEG C3-REF", "EEG C4-REF", "EEG A1-REF", "EEG A2-REF"})
    b.AddSignal({.label = label});
  const std::string multi = b.Write(dir / "multi.edf").string();
  const CliResult r = Import({"--root", Root(), "--channel", "C3-A1", "--channel", "C4-A2", multi});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto p = testing::ParseRaw(r.LastLine());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->labels, (std::vector<std::string>{"C3-A1", "C4-A2"}));
  // SamplesOf counts signals from 0, the program's summary from 1: index 2 here is "signal 3" in
  // the message below.
  const auto c3 = b.SamplesOf(0), a1 = b.SamplesOf(2);
  for (std::size_t i = 0; i < c3.size(); ++i) ASSERT_EQ(p->channels[0][i], c3[i] - a1[i]) << i;
  // The summary names both signals of each difference.
  EXPECT_NE(r.err.find("channel 0: C3-A1 from \"" + multi +
                       "\" signal 1 \"EEG C3-REF\" (256 per second, taken sample for sample) "
                       "minus signal 3 \"EEG A1-REF\" (256 per second, taken sample for "
                       "sample)\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("channel 1: C4-A2 from \"" + multi + "\" signal 2 \"EEG C4-REF\""),
            std::string::npos)
      << r.err;
  // A channel chosen by its label names that signal.
  const CliResult named = Import({"--root", Root(), "--channel", "X=EEG A2-REF", multi});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_NE(named.err.find("channel 0: X from \"" + multi + "\" signal 4 \"EEG A2-REF\""),
            std::string::npos)
      << named.err;
}

TEST_F(ImportCliTest, SplitPrintsEveryPathInOrder) {
  EdfBuilder b;
  // 91 minutes of one-second records pass the 90-minute limit by one minute, the smallest round
  // case that needs two recordings: 5400 * 256 = 1382400 samples, then 60 * 256 = 15360.
  b.records = 91 * 60;
  b.AddSignal();
  const std::string longer = b.Write(dir / "long.edf").string();
  const CliResult r = Import({"--root", Root(), "--split", longer});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Smr() + "/IMPORT7939000.raw\n" + Smr() + "/IMPORT7939001.raw\n");
  // The summary gives each recording's length.
  EXPECT_NE(r.err.find("recording 1 of 2: 1:30:00 (1382400 samples) at 256 per second\n"
                       "recording 2 of 2: 0:01:00 (15360 samples) at 256 per second\n"),
            std::string::npos)
      << r.err;
  // Without --split, from the header alone: exit 6 and what to do.
  const CliResult refused = Import({"--root", Root(), longer});
  EXPECT_EQ(refused.status, 6);
  EXPECT_NE(refused.err.find("1:31:00 long"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--split"), std::string::npos) << refused.err;
}

// Failures of the system, injected, each told by its own cause and status; nothing is written.
TEST_F(ImportCliTest, InjectedFailuresNameTheirCause) {
  if (const std::string why = testing::WhyNoFaultInjection(); !why.empty()) GTEST_SKIP() << why;
  const std::string other = (dir / "other").string();
  // Points the store at a folder outside the root, so the SMR folder is expected at
  // other/IMPORT/SMR. A program that ignored an unreadable paths file would fall back to
  // root/clients, which the loop checks for.
  testing::WriteFile(dir / "root/Preferences/Settings/paths.nin", "Client_info = " + other + "\n");
  // A rule names the call, a part of the path, a number and the error code to return; 5, 13 and 28
  // are Linux's input/output error, permission denied and no space left. For reads of a.edf the
  // number picks the read: the third starts at byte 512, just after the header of a one-signal
  // file.
  const struct {
    const char* rules;
    int status;
    std::vector<std::string> in_err;
  } cases[] = {
      // The header's two reads, then the samples': a failing disk, not a file cut short.
      {"read:a.edf:1:5", 4, {edf + ": read error: Input/output error", "The disk"}},
      {"read:a.edf:2:5", 4, {edf + ": read error: Input/output error"}},
      {"read:a.edf:3:5", 4, {edf + ": read error: Input/output error (reading from byte 512)"}},
      // A paths file that is there but cannot be read is no missing one.
      {"open:paths.nin:0:13", 10, {"paths.nin: Permission denied", "Make "}},
      {"read:paths.nin:0:5", 10, {"paths.nin: read error: Input/output error"}},
      {"mkdir:SMR:1:28",
       10,
       {"cannot create the SMR folder " + other + "/IMPORT/SMR: No space left on device"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rules);
    // The mkdir row can leave parent folders behind, so each row starts without the redirected
    // store. Removing a path that does not exist is no error.
    std::filesystem::remove_all(other);
    const CliResult r = testing::RunCorvane(dir.path(), {"import", "--root", Root(), edf},
                                            testing::FaultPrelude(c.rules));
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& part : c.in_err)
      EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    // A read error must not be reported as a file that ends early, since that would send the user
    // to replace the file instead of looking at the disk.
    EXPECT_EQ(r.err.find("truncated"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(Root() + "/clients"));
    EXPECT_FALSE(std::filesystem::exists(other + "/IMPORT/SMR/IMPORT7939000.raw"));
  }
}

// --out needs no store: none is located or created, not even under the built-in root, and a
// root that cannot hold one stops nothing.
TEST_F(ImportCliTest, OutCreatesNoStore) {
  // This folder is never created by the test. HOME points to it and the other root variables are
  // unset, so a store made under the built-in root would bring it into being.
  const std::string home = (dir / "home").string();
  testing::WriteFile(dir / "rootfile", std::string("not a folder"));
  const struct {
    const char* name;
    std::vector<std::string> root_args;
  } cases[] = {
      {"built-in root", {}},
      {"root that is a file", {"--root", (dir / "rootfile").string()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = (dir / "x.raw").string();
    std::vector<std::string> args = {"import", "--force", "--out", out};
    args.insert(args.end(), c.root_args.begin(), c.root_args.end());
    args.push_back(edf);
    // Bypasses Import because the environment itself is under test and has to be set up by the
    // prelude.
    const CliResult r = testing::RunCorvane(
        dir.path(), args,
        "unset CORVANE_ROOT XDG_DATA_HOME; " + testing::ShellExport("HOME", home));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.LastLine(), out);
    EXPECT_TRUE(testing::ParseRaw(out));
    EXPECT_FALSE(std::filesystem::exists(home));
    EXPECT_EQ(testing::ReadFile(dir / "rootfile"), "not a folder");
  }
}

// A split that fails on a later recording lists those written and how to go on.
TEST_F(ImportCliTest, SplitThatFailsLaterTellsHowToGoOn) {
  if (const std::string why = testing::WhyNoFaultInjection(); !why.empty()) GTEST_SKIP() << why;
  EdfBuilder b;
  b.records = 91 * 60;
  b.AddSignal();
  const std::string longer = b.Write(dir / "long.edf").string();
  // Makes the rename of the second recording fail for lack of space, by which time the first is
  // complete under its final name.
  const CliResult r =
      testing::RunCorvane(dir.path(), {"import", "--root", Root(), "--split", longer},
                          testing::FaultPrelude("rename:IMPORT7939001:0:28"));
  EXPECT_EQ(r.status, 9) << r.err;
  // The recording that succeeded is still printed although the status is 9, so the caller knows
  // which file to keep.
  EXPECT_EQ(r.out, Smr() + "/IMPORT7939000.raw\n");
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Recording 2 of 2 (from 1:30:00 into the EDF recording) was not "
                       "written; the recording before it was written: \"" +
                       Smr() + "/IMPORT7939000.raw\"."),
            std::string::npos)
      << r.err;
  // The suggested start equals the length already written, one full recording of 1:30:00, so a
  // second run continues without a gap or an overlap.
  EXPECT_NE(r.err.find("run the import again with --start 1:30:00 --split"), std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(Smr() + "/IMPORT7939001.raw"));
}

TEST_F(ImportCliTest, HelpDocumentsTheExitStatuses) {
  const CliResult r = Import({"--help"});
  // Help that was asked for is a success and goes to standard output, unlike usage errors, which
  // end with status 2.
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--force"), std::string::npos);
  EXPECT_NE(r.out.find("Exit status"), std::string::npos);
  for (const char* option : {"--channel", "--start", "--duration", "--split"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  EXPECT_NE(r.out.find("13 a --channel"), std::string::npos);
}

// A window of a file declaring 9,000,000 records (a sparse file of 4.6 GB) reads only its own
// records: at the start, at the end, and as the second of two files, the program's peak memory
// stays small (reading every record would take gigabytes), and the recording holds the window.
TEST_F(ImportCliTest, WindowOfAHugeFileReadsOnlyItsRecords) {
  EdfBuilder b;
  b.records = 0;
  // The header declares 9,000,000 records while the builder produces no data for them; the file's
  // length is made to agree below.
  b.records_field = "9000000";
  b.AddSignal();
  const auto sparse = dir / "sparse.edf";
  testing::WriteFile(sparse, b.Header());
  // 512 bytes of header plus 512 bytes a record (256 samples of two bytes). The `ull` makes the
  // product 64 bits wide, since about 4.6 billion does not fit in an int. The added part reads as
  // zeros.
  std::filesystem::resize_file(sparse, 512 + 9'000'000ull * 512);
  EdfBuilder s;
  s.records = 60;
  s.AddSignal({.label = "EEG C3"});
  const std::string first = s.Write(dir / "first.edf").string();
  // The first two rows have one signal, so their second channel is padding; in the third each file
  // supplies one. There the 60 seconds of first.edf set the length, although the other file goes
  // on far longer. 8999999 is a plain number of seconds and leaves just the last record, 256
  // samples.
  const struct {
    std::vector<std::string> args;
    std::size_t channels, samples;
  } cases[] = {
      {{"--duration", "60", sparse.string()}, 2, 60 * 256},
      {{"--start", "8999999", sparse.string()}, 2, 256},
      {{first, sparse.string()}, 2, 60 * 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> args{"--out", (dir / "w.raw").string(), "--force"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = Import(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto p = testing::ParseRaw(r.LastLine());
    ASSERT_TRUE(p);
    ASSERT_EQ(p->channels.size(), c.channels);
    EXPECT_EQ(p->channels[0].size(), c.samples);
    // RUSAGE_CHILDREN gives the largest peak among all child processes waited for so far, not that
    // of the last run alone, so the figure never falls from row to row. Linux counts it in
    // kilobytes, which makes the limit 256 MB.
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "peak kilobytes of the largest program run";
  }
}

// A split of a 12-hour recording with four derived sites streams: the program's peak memory
// stays far below what the signals and channels of the whole recording take at 256 per second
// (six signals and four channels of 11 million samples, over 220 MB), and the recordings of
// 90 minutes each hold the differences of the file's samples.
TEST_F(ImportCliTest, SplitOfALongRecordingKeepsPeakMemoryBounded) {
  constexpr std::int64_t kRecords = 12 * 3600;  // of a second each
  const char* const kLabels[] = {"EEG C3", "EEG A1", "EEG C4", "EEG A2", "EEG P3", "EEG P4"};
  // A sample is a function of its signal and position alone, so any sample of any recording can be
  // checked without holding the file in memory. Values stay within -1000 to 1000, so a difference
  // of two stays within 2000 either way and fits 16 bits. For example, sample(0, 0) is -1000 and
  // sample(1, 0) is -789, so C3-A1 starts at -211.
  const auto sample = [](std::size_t signal, std::int64_t i) {
    return static_cast<std::int16_t>((i * 13 + static_cast<std::int64_t>(signal) * 211) % 2001 -
                                     1000);
  };
  EdfBuilder b;
  b.records = 0;
  b.records_field = std::to_string(kRecords);
  for (const char* label : kLabels) b.AddSignal({.label = label});
  const auto file = dir / "day.edf";
  {
    // The block closes the stream, and so flushes it, before the program opens the file.
    std::ofstream out(file, std::ios::binary);
    const Bytes header = b.Header();
    out.write(reinterpret_cast<const char*>(header.data()),
              static_cast<std::streamsize>(header.size()));
    std::string record(std::size(kLabels) * 256 * 2, '\0');
    for (std::int64_t r = 0; r < kRecords; ++r) {
      // Within a record each signal's 256 samples stand together, one signal after another: sample
      // 0 of signal 1 starts at byte 512 of the record's 3072. The position r * 256 + i carries on
      // across records.
      for (std::size_t s = 0; s < std::size(kLabels); ++s)
        for (std::int64_t i = 0; i < 256; ++i)
          EncodeFixed16(reinterpret_cast<std::uint8_t*>(record.data()) + (s * 256 + i) * 2,
                        static_cast<std::uint16_t>(sample(s, r * 256 + i)));
      out.write(record.data(), static_cast<std::streamsize>(record.size()));
    }
    ASSERT_TRUE(out.good());
  }
  const CliResult r = Import({"--root", Root(), "--split", "--channel", "C3-A1", "--channel",
                              "C4-A2", "--channel", "P3-A1", "--channel", "P4-A2", file.string()});
  ASSERT_EQ(r.status, 0) << r.err;
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow memory and quarantine dwarf the rest
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "peak kilobytes of the largest program run";
#endif

  // A directory is listed in no particular order. Sorting by name restores the order in time
  // because the counters have a fixed width.
  std::vector<std::filesystem::path> pieces;
  for (const auto& e : std::filesystem::directory_iterator(Smr())) pieces.push_back(e.path());
  std::sort(pieces.begin(), pieces.end());
  // 12 hours in pieces of 90 minutes make exactly 8, with no short one at the end.
  ASSERT_EQ(pieces.size(), 8u);
  // Column c gives channel c's two signals: C3 - A1, C4 - A2, P3 - A1, P4 - A2. A1 and A2 each
  // serve two channels.
  const std::size_t plus[] = {0, 2, 4, 5}, minus[] = {1, 3, 1, 3};  // of kLabels
  // The position in the whole recording of the current piece's first sample: 0, then 1382400, and
  // so on.
  std::int64_t at = 0;
  for (const auto& piece : pieces) {
    const auto p = testing::ParseRaw(piece);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->channels.size(), 4u);
    ASSERT_EQ(p->channels[0].size(), 90u * 60 * 256);
    for (std::size_t c = 0; c < 4; ++c) {
      // The first and last samples of each piece would show one lost or repeated where two
      // recordings meet; the one between them checks the inside without comparing millions of
      // values.
      for (const std::int64_t i :
           {std::int64_t{0}, std::int64_t{12345}, std::int64_t{90 * 60 * 256 - 1}})
        ASSERT_EQ(p->channels[c][i], sample(plus[c], at + i) - sample(minus[c], at + i))
            << piece << " channel " << c << " sample " << i;
    }
    at += 90 * 60 * 256;
  }
}

}  // namespace
}  // namespace corvane::importer

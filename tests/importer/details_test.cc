// The details of a pass: the form's defaults, the re-show rules, the store, the start date,
// existing and unwritable destinations.
#include <gtest/gtest.h>

#include "importer/details.h"
#include "importer/pass.h"
#include "pass_fixture.h"
#include "raw/dates.h"
#include "raw_probe.h"
#include "store/store.h"
#include "util/calendar.h"

namespace corvane::importer {
namespace {

using testing::EdfBuilder;
using testing::FakeFrontEnd;
using testing::ParseRaw;

// Follows the details of a recording from the file header through the form to the written file and
// the store. Some tests call ObtainDetails directly, the others run a whole pass; both script the
// user through fe.edits, one callback for each showing of the form, and then inspect fe.shown,
// fe.printed and fe.failures. Together they fix the order of a pass: the start date is read first,
// then the import client is provided, then the form is shown, and the destination is written last.
// Where a pass stops therefore decides what is left on disk.
class PassDetailsTest : public testing::PassTest {};

// The patient text is split at single spaces into code, sex, birthdate and name, and sex and
// birthdate are judged separately. A bad value drops that value alone: X M 01-JAN-79 X still gives
// M.
TEST(FileSexAndBirthdateTest, EachWhenPresentAndValid) {
  const struct {
    const char* patient;
    // An empty optional means that the file gives no usable value, which differs from an empty
    // text.
    FilePatient said;
  } cases[] = {
      {"X123 F 02-MAR-1979 Jane", {"F", "03/02/1979"}},
      {"X123 m 2-aug-1951 X", {"M", "08/02/1951"}},
      {"X123  02-MAR-1979 Jane", {std::nullopt, "03/02/1979"}},  // an empty sex subfield
      {"X F X X", {"F", std::nullopt}},
      {"X X 29-FEB-2000 X", {std::nullopt, "02/29/2000"}},
      {"X X 29-FEB-2001 X", {std::nullopt, std::nullopt}},  // no such day
      {"X W 01-JAN-1899 X", {std::nullopt, std::nullopt}},  // before 1900
      {"X M 01-JAN-79 X", {"M", std::nullopt}},             // a two-digit year
      {"X M 01-13-1979 X", {"M", std::nullopt}},            // a month by number
      {"X Female 01-JAN-1979", {std::nullopt, "01/01/1979"}},
      {"X M 01-JAN-2999 X", {"M", std::nullopt}},  // after today
      {"Jane Doe", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    UserInfo u;
    u.patient = c.patient;
    // Two spaces in a row stand for an empty subfield, so in the third row the date stays in third
    // place. A split that merged spaces would take the date for the sex.
    EXPECT_EQ(FileSexAndBirthdate(u), c.said) << c.patient;
  }
}

TEST_F(PassDetailsTest, FormShowsTheDefaultsAndProvisionsTheStore) {
  UserInfo read;
  read.startdate = "09/16/2015";
  read.starttime = "20:35:00";
  // Code, name, comment and file name start with old values to show that the form replaces them,
  // while the birthdate and sex the user last confirmed are kept.
  read.ucode = "OLD";
  read.uname = "OLD";
  read.ubdate = "7/4/1990";
  read.usex = "F";
  read.comment = "old";
  read.filename = "old.raw";
  read.bdate = "08/02/1951";
  read.bsex = "M";
  opts.debug = true;
  // The result has two layers: the outer one tells whether the step failed, the inner one is empty
  // when the user cancelled. Both need checking before the details are used.
  const auto got = ObtainDetails(fe, read, opts);
  ASSERT_TRUE(got);
  ASSERT_TRUE(*got);
  ASSERT_EQ(fe.shown.size(), 1u);
  const UserInfo& shown = fe.shown[0];
  const std::string smr = Smr().string();
  EXPECT_EQ(shown.filename, smr + "/IMPORT7939000.raw");
  EXPECT_EQ(shown.ucode, "IMPORT");
  EXPECT_EQ(shown.uname, "IMPORT");
  EXPECT_EQ(shown.ubdate, "7/4/1990");  // kept: what the user last confirmed
  EXPECT_EQ(shown.usex, "F");
  EXPECT_EQ(shown.comment, "09/16/2015 20:35:00");
  EXPECT_EQ(fe.printed, std::vector<std::string>{smr + " " + smr + "/IMPORT7939000.raw"});
  EXPECT_EQ(**got, shown);
  EXPECT_TRUE(std::filesystem::is_directory(Smr()));
  EXPECT_TRUE(std::filesystem::exists(dir / "root/clients/IMPORT/client."));
  // The client record takes its birthdate from bdate, not from the ubdate shown on the form.
  EXPECT_NE(testing::ReadFile(dir / "root/clients/IMPORT/client.").find("08/02/1951"),
            std::string::npos);
}

TEST_F(PassDetailsTest, ConfirmedTextsAreStrippedAndOnlyFormFieldsComeBack) {
  UserInfo read;
  // Padding with spaces and tabs is removed at both ends, but the space inside Jane Doe stays. A
  // file name outside the store is accepted as typed.
  fe.edits = {FakeFrontEnd::Change([](UserInfo& u) {
    u.ucode = "  C0042 ";
    u.uname = "\tJane Doe  ";
    u.ubdate = " 1/2/1999 ";
    u.usex = " F";
    u.comment = "  a comment  ";
    u.filename = "  /x/y.raw ";
    u.startdate = "12/31/2030";  // not a form field
  })};
  const auto got = ObtainDetails(fe, read, opts);
  ASSERT_TRUE(got && *got);
  const UserInfo& u = **got;
  EXPECT_EQ(u.ucode, "C0042");
  EXPECT_EQ(u.uname, "Jane Doe");
  EXPECT_EQ(u.ubdate, "1/2/1999");
  EXPECT_EQ(u.usex, "F");
  EXPECT_EQ(u.comment, "a comment");
  EXPECT_EQ(u.filename, "/x/y.raw");
  EXPECT_EQ(u.startdate, read.startdate);
}

TEST_F(PassDetailsTest, CancelReturnsNothingWhateverWasTyped) {
  fe.edits = {[](UserInfo u) {
    // The typed code must not come back: an empty inner optional leaves the caller nothing to use
    // by mistake.
    u.ucode = "typed";
    return std::optional<UserInfo>();
  }};
  const auto got = ObtainDetails(fe, UserInfo{}, opts);
  ASSERT_TRUE(got);
  EXPECT_FALSE(*got);
}

TEST_F(PassDetailsTest, RefusedDetailsShowTheFormAgain) {
  struct Case {
    const char* name;
    // Spoils one field. It is applied to the form and also to a blank UserInfo, which yields the
    // birthdate expected on the second showing.
    std::function<void(UserInfo&)> first;
    const char* diagnostic;
    FailureKind why;
  };
  const Case cases[] = {
      {"bad date", [](UserInfo& u) { u.ubdate = "13/45/2004"; }, "bad date", FailureKind::kBadDate},
      {"not a date", [](UserInfo& u) { u.ubdate = "soon"; }, "bad date", FailureKind::kBadDate},
      {"no filename", [](UserInfo& u) { u.filename = " "; }, "no filename",
       FailureKind::kNoFilename},
  };
  const auto a = Edf("a.edf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserInfo typed;
    c.first(typed);
    // Runs each refusal twice: once the user corrects the form and the pass succeeds, once the
    // user gives up.
    for (bool fix : {true, false}) {
      testing::TempDir root;
      opts.root = root.path().string();
      opts.debug = true;
      // A new front end drops the forms and texts of the previous round, which the counts below
      // depend on.
      fe = FakeFrontEnd();
      fe.edits = {FakeFrontEnd::Change([&](UserInfo& u) {
                    u.ucode = "C1";
                    u.uname = "N1";
                    u.comment = "typed";
                    u.usex = "F";
                    c.first(u);
                  }),
                  fix ? FakeFrontEnd::Change([](UserInfo& u) { u.ubdate = "7/4/1990"; })
                      : FakeFrontEnd::Cancel()};
      // The first edit is refused, so the form is shown a second time and the second edit answers
      // it.
      const PassResult got = Run({a});
      ASSERT_EQ(fe.shown.size(), 2u);
      const UserInfo& again = fe.shown[1];
      // Code, name, comment and file name return to their defaults on the second showing. Sex and
      // birthdate stay as typed.
      EXPECT_EQ(again.ucode, "IMPORT");
      EXPECT_EQ(again.uname, "IMPORT");
      EXPECT_EQ(again.comment, "09/16/2015 20:35:00");
      EXPECT_EQ(again.filename, root.path().string() + "/clients/IMPORT/SMR/IMPORT7939000.raw");
      EXPECT_EQ(again.usex, "F");
      EXPECT_EQ(again.ubdate, typed.ubdate);  // shown again for correction
      EXPECT_NE(std::find(fe.printed.begin(), fe.printed.end(), c.diagnostic), fe.printed.end());
      if (fix) {
        ASSERT_TRUE(got);
        const auto p = ParseRaw(written);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->jdob, *DayNumber(1990, 7, 4));
        // The code typed on the refused form was C1. The recording carries IMPORT, so nothing from
        // the refused attempt slips through the reset fields.
        EXPECT_EQ(p->code, "IMPORT");
      } else {
        EXPECT_FALSE(got);
        // Giving up after a refusal reports the reason for the refusal and not kCancelled. The
        // user has already been told, so no further failure is raised.
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(fe.printed.back(), "no uinfo");
        EXPECT_TRUE(fe.failures.empty());
      }
    }
  }
}

TEST_F(PassDetailsTest, EmptyBirthdateStoresNoBirthDay) {
  fe.edits = {FakeFrontEnd::Change([](UserInfo& u) { u.ubdate = ""; })};
  ASSERT_TRUE(Run({Edf("a.edf")}));
  const auto p = ParseRaw(written);
  ASSERT_TRUE(p);
  // An empty birthdate is allowed, unlike an unreadable one, and is stored as day 0.
  EXPECT_EQ(p->jdob, 0u);
}

TEST_F(PassDetailsTest, CancelWritesNothingButTheClientStays) {
  fe.edits = {FakeFrontEnd::Cancel()};
  opts.debug = true;
  EXPECT_FALSE(Run({Edf("a.edf")}));
  EXPECT_EQ(why, FailureKind::kCancelled);
  // The first text is the debug line with the folder and proposed file name, printed before the
  // form; the other two follow from the cancel.
  ASSERT_EQ(fe.printed.size(), 3u);
  EXPECT_EQ(fe.printed[1], "abort userinfo");
  EXPECT_EQ(fe.printed[2], "no uinfo");
  EXPECT_TRUE(Recordings().empty());
  // The client is created before the form is shown, so cancelling does not remove it.
  EXPECT_TRUE(std::filesystem::exists(dir / "root/clients/IMPORT/client."));
}

TEST_F(PassDetailsTest, StartDateOutsideTheNamesTakesTodaysCode) {
  struct Case {
    std::string edf_date;
    std::int64_t year, month, day;
  };
  // EDF stores two-digit years, with 85 to 99 meaning 1985 to 1999 and the rest 2000 onwards. So
  // 87 is read as 1987 and 40 as 2040.
  for (const Case& c : {Case{"16.09.87", 1987, 9, 16}, Case{"01.01.02", 2002, 1, 1},
                        Case{"01.01.40", 2040, 1, 1}}) {
    SCOPED_TRACE(c.edf_date);
    testing::TempDir root;
    opts.root = root.path().string();
    fe = FakeFrontEnd();
    EdfBuilder b;
    b.start_date = c.edf_date;
    b.AddSignal();
    const std::string smr = root.path().string() + "/clients/IMPORT/SMR";  // as the store joins
    // The expected name is worked out before the pass puts its own recording into the folder.
    const std::string today = store::ImportNameForCode(smr, store::TodayDateCode());
    ASSERT_TRUE(Run({b.Write(dir / "old.edf")}));
    ASSERT_EQ(fe.warnings.size(), 1u);
    EXPECT_NE(fe.warnings[0].find("Bad year"), std::string::npos) << fe.warnings[0];
    // Just the file name falls back to today's code, and the warning says why.
    EXPECT_EQ(written.string(), today);
    const auto p = ParseRaw(written);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->datecode, *DayNumber(c.year, c.month, c.day));  // the recording keeps its date
  }
}

TEST_F(PassDetailsTest, UnreadableStartStopsBeforeAnythingIsWritten) {
  EdfBuilder b;
  b.start_time = "aa.bb.cc";
  b.AddSignal();
  EXPECT_FALSE(Run({b.Write(dir / "a.edf")}));
  EXPECT_EQ(why, FailureKind::kStartDate);
  ASSERT_EQ(fe.failures.size(), 1u);
  EXPECT_NE(fe.failures[0].find("a.edf"), std::string::npos);
  // The start time sits at byte 176 of an EDF header, after 8 bytes of version, 80 of patient, 80
  // of recording and 8 of start date. The message gives field, place and content so that the user
  // can find the fault in the file.
  EXPECT_NE(fe.failures[0].find("'StartTime' at byte 176: \"aa.bb.cc\""), std::string::npos)
      << fe.failures[0];
  EXPECT_TRUE(fe.shown.empty());
  std::error_code ec;
  // The start is read before the store is provided, so not even the root folder exists.
  EXPECT_FALSE(std::filesystem::exists(dir / "root", ec));
}

TEST_F(PassDetailsTest, ImportFolderThatCannotBeMadeIsReportedByName) {
  // A plain file in place of the root makes it impossible to create the client folder below it.
  testing::WriteFile(dir / "root", std::string("a file where the root should be"));
  EXPECT_FALSE(Run({Edf("a.edf")}));
  EXPECT_EQ(why, FailureKind::kStore);
  ASSERT_EQ(fe.failures.size(), 1u);
  EXPECT_NE(fe.failures[0].find("IMPORT"), std::string::npos) << fe.failures[0];
  // The form is not shown, so the user fills in nothing that could not be stored.
  EXPECT_TRUE(fe.shown.empty());
}

// A destination given up front needs no store: none is located or created, so a root that
// cannot hold one (here a file) stops nothing.
TEST_F(PassDetailsTest, OutNamesTheDestinationAndNoStoreIsTouched) {
  for (const bool root_is_a_file : {false, true}) {
    SCOPED_TRACE(root_is_a_file ? "root is a file" : "no root");
    testing::TempDir scratch;
    opts.root = (scratch / "root").string();
    if (root_is_a_file) testing::WriteFile(scratch / "root", std::string("a file"));
    opts.out = scratch / "x.raw";
    opts.debug = true;
    fe = FakeFrontEnd();
    ASSERT_TRUE(Run({Edf("a.edf")}));
    EXPECT_EQ(written, scratch / "x.raw");
    EXPECT_EQ(fe.shown[0].filename, (scratch / "x.raw").string());
    EXPECT_TRUE(ParseRaw(scratch / "x.raw"));
    // With no store folder to report, the debug line holds the destination alone.
    EXPECT_EQ(fe.printed, std::vector<std::string>{(scratch / "x.raw").string()});
    const std::vector<std::string> want = root_is_a_file ? std::vector<std::string>{"root", "x.raw"}
                                                         : std::vector<std::string>{"x.raw"};
    // Listing the whole folder shows that no client folder or leftover file was made beside the
    // recording.
    EXPECT_EQ(testing::ListFiles(scratch.path()), want);
    if (root_is_a_file) EXPECT_EQ(testing::ReadFile(scratch / "root"), "a file");
  }
}

TEST_F(PassDetailsTest, ExistingDestinationIsReplacedOnlyWhenAllowed) {
  struct Case {
    const char* name;
    bool force;
    bool allow;
    bool replaced;
    // How often the user is asked about replacing the file: never when forced, otherwise once per
    // attempt on an existing file.
    std::size_t asked;
  };
  const auto a = Edf("a.edf");
  for (const Case& c :
       {Case{"declined", false, false, false, 1}, Case{"confirmed", false, true, true, 1},
        Case{"forced", true, false, true, 0}}) {
    SCOPED_TRACE(c.name);
    fe = FakeFrontEnd();
    fe.allow_overwrite = c.allow;
    // The cancel is there for the declined case, where the form returns and needs an answer. The
    // other cases finish after the first.
    fe.edits = {FakeFrontEnd::Accept(), FakeFrontEnd::Cancel()};
    opts.out = dir / "x.raw";
    opts.force = c.force;
    // Puts the old content back for each case, since a case that replaces the file leaves a
    // recording behind.
    testing::WriteFile(dir / "x.raw", std::string("old"));
    const PassResult got = Run({a});
    EXPECT_EQ(fe.overwrite_asked.size(), c.asked);
    if (c.replaced) {
      EXPECT_TRUE(got);
      EXPECT_TRUE(ParseRaw(dir / "x.raw"));
    } else {
      EXPECT_FALSE(got);
      // As with other refusals, cancelling afterwards keeps the reason, here that the file exists.
      EXPECT_EQ(why, FailureKind::kExists);
      EXPECT_EQ(fe.shown.size(), 2u);  // asked again for another destination
      EXPECT_EQ(testing::ReadFile(dir / "x.raw"), "old");
    }
  }
}

TEST_F(PassDetailsTest, FailedWriteIsReportedAndLeavesNothing) {
  opts.out = dir / "no-such-folder/x.raw";
  EXPECT_FALSE(Run({Edf("a.edf")}));
  EXPECT_EQ(why, FailureKind::kWrite);
  ASSERT_EQ(fe.failures.size(), 1u);
  EXPECT_NE(fe.failures[0].find("x.raw"), std::string::npos) << fe.failures[0];
  EXPECT_EQ(fe.busy_shown, std::vector<std::string>{"Creating data file"});
  // The busy notice is closed even though the write failed; a notice left open would give a count
  // above 0.
  EXPECT_EQ(fe.busy_open, 0);
  std::error_code ec;
  // The missing parent folder is not created on the way to the destination, so the failed pass
  // leaves no trace there.
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder", ec));
}

}  // namespace
}  // namespace corvane::importer

// The parts of corvane-import.exe that need no window on screen: the open-file dialog's
// selection, the arguments, UTF-8 and UTF-16, the preview's scale bar, and the import panel's
// choice over the form model.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/edf_builder.h"
#include "support/temp_dir.h"
#include "win/arguments.h"
#include "win/import_panel.h"
#include "win/last_folder.h"
#include "win/open_dialog.h"
#include "win/trace_view.h"
#include "win/wide.h"

namespace corvane::win {
namespace {

using std::filesystem::path;
using namespace std::string_literals;

// The buffer is a run of null-ended strings closed by an empty one. A lone string is a full path;
// with more, the first is the folder that each later name is joined to. An empty buffer gives no
// paths.
TEST(WinDialogTest, SplitsTheSelectionInOrder) {
  struct Case {
    // Rows with inner nulls need the s suffix on the literal, which keeps its full length; built
    // from a plain pointer, the string would stop at "C:\data".
    std::wstring buffer;  // nulls inside; the second null at the end is added below
    std::vector<path> expected;
  };
  const Case cases[] = {
      {L"", {}},
      {L"C:\\data\\a.edf", {path(L"C:\\data\\a.edf")}},
      // A folder, then the names in the order picked, not sorted.
      {L"C:\\data\0b.edf\0a.edf"s, {path(L"C:\\data") / L"b.edf", path(L"C:\\data") / L"a.edf"}},
      {L"C:\\Zo\u00eb\0\u60a3\u8005.edf"s, {path(L"C:\\Zo\u00eb") / L"\u60a3\u8005.edf"}},
  };
  for (const Case& c : cases) {
    std::wstring buffer = c.buffer;
    // The first null ends the last string and the second ends the list.
    buffer.append(2, L'\0');
    EXPECT_EQ(SplitSelection(buffer.c_str()), c.expected);
  }
}

// DEBUG counts only in capitals and is taken as the switch even after --pick, so it never lands
// among the picks there. Words before --pick are dropped, and a second --pick is an ordinary path.
TEST(WinArgumentsTest, ReadsDebugAndPicks) {
  struct Case {
    std::vector<std::wstring> args;
    bool debug;
    std::vector<path> picks;
  };
  const Case cases[] = {
      {{}, false, {}},
      {{L"DEBUG"}, true, {}},
      {{L"debug"}, false, {}},
      {{L"--pick", L"a.edf", L"Zo\u00eb.edf"}, false, {path(L"a.edf"), path(L"Zo\u00eb.edf")}},
      {{L"--pick", L"a.edf", L"DEBUG"}, true, {path(L"a.edf")}},
      {{L"other", L"--pick", L"--pick"}, false, {path(L"--pick")}},
  };
  for (const Case& c : cases) {
    const ProgramArguments got = ParseArguments(c.args);
    EXPECT_EQ(got.debug, c.debug);
    EXPECT_EQ(got.picks, c.picks);
  }
}

TEST(WinTextTest, Utf8AndUtf16RoundTrip) {
  for (const std::string text :
       {"", "IMPORT", "Zo\xc3\xab \xc3\x86r\xc3\xb8", "\xe6\x82\xa3\xe8\x80\x85 \xc2\xb5V"}) {
    // Covers the empty string and characters of one, two and three UTF-8 bytes.
    EXPECT_EQ(Utf8(Wide(text)), text);
  }
  // A round trip alone would pass if both directions made the same mistake, so this fixes the
  // UTF-16 side.
  EXPECT_EQ(Wide("\xc2\xb5V"), L"\u00b5V");
}

TEST(WinTraceTest, ScaleBarIsARoundHalfOfTheSpan) {
  // Each bar is 1, 2 or 5 times a power of ten and at most half the span, except that a zero span
  // still gives 1. For 30 the half is 15, so the bar drops to 10; for 1999 it is 999.5, so 500.
  const std::pair<double, double> cases[] = {
      {100, 50}, {40, 20}, {30, 10}, {3, 1}, {0, 1}, {1999, 500}, {20000, 10000},
  };
  for (const auto& [span, bar] : cases) EXPECT_EQ(ScaleBarMicrovolts(span), bar) << span;
}

// Panels here are fed from a real EDF file that is written and then described by the form model,
// so the tests cover the path from header fields to panel state. Every call to Picked writes to
// the same name, a.edf.
class WinPanelTest : public ::testing::Test {
 protected:
  // An EDF file of one signal lasting `seconds` (one sample a second), in `unit`, with the
  // patient field `patient`.
  form::PickedFiles Picked(std::int64_t seconds, std::string unit = "uV",
                           std::string patient = "X123 M 02-AUG-1951 X") {
    testing::EdfBuilder b;
    b.records = seconds;
    b.patient = patient;
    testing::EdfSignalSpec s;
    s.label = "EEG C3-REF";
    s.unit = unit;
    // With one 16-bit sample per record, even 5401 records need only 10802 bytes of samples.
    s.samples_per_record = 1;
    b.AddSignal(s);
    auto picked = form::DescribePicked({b.Write(dir / "a.edf")});
    // ASSERT_TRUE can't be used in a function that returns a value, so a failure is recorded here
    // and the next line hands back empty picks instead of dereferencing nothing.
    EXPECT_TRUE(picked.has_value());
    return picked ? *picked : form::PickedFiles{};
  }

  // As a fixture member it outlives the panels, which are locals of the test bodies.
  testing::TempDir dir;
};

TEST_F(WinPanelTest, DefaultsChooseNothing) {
  ImportPanel panel(Picked(60));
  EXPECT_TRUE(panel.valid());
  // An untouched panel equals a default-built choice: the "(default)" row is not turned into a
  // channel entry.
  EXPECT_EQ(panel.choice(), importer::ImportChoice{});
  EXPECT_EQ(panel.ChannelLines(), std::vector<std::string>{"C3-REF: EEG C3-REF of a.edf"});
  EXPECT_EQ(panel.RowTexts()[0], "EEG C3-REF (default)");
}

TEST_F(WinPanelTest, RowsAndWindowResolveThroughTheFormModel) {
  struct Case {
    std::vector<std::string> rows;
    std::string start, duration;
    bool valid;
    std::vector<std::string> channels;
  };
  // Typed text reaches the choice even when it matches no signal, so validity must be read
  // separately. The all-"(none)" row and the default row both give an empty channel list, and only
  // valid() tells them apart. A start of 60 fails because the recording is 60 seconds long and
  // nothing would remain.
  const Case cases[] = {
      {{"C3=EEG C3-REF", "(none)", "(none)", "(none)"}, "", "", true, {"C3=EEG C3-REF"}},
      {{"nothing here", "(none)", "(none)", "(none)"}, "", "", false, {"nothing here"}},
      // Every row at "(none)" asks for nothing.
      {{"(none)", "(none)", "(none)", "(none)"}, "", "", false, {}},
      {{"EEG C3-REF (default)", "(none)", "(none)", "(none)"}, "10", "0:00:20", true, {}},
      {{"EEG C3-REF (default)", "(none)", "(none)", "(none)"}, "ten", "", false, {}},
      {{"EEG C3-REF (default)", "(none)", "(none)", "(none)"}, "60", "", false, {}},
  };
  for (const Case& c : cases) {
    ImportPanel panel(Picked(60));
    panel.SetRowTexts(c.rows);
    panel.SetWindowTexts(c.start, c.duration, false);
    EXPECT_EQ(panel.valid(), c.valid) << c.rows[0] << " " << c.start;
    EXPECT_EQ(panel.choice().channels, c.channels) << c.rows[0];
  }
  ImportPanel panel(Picked(60));
  // Plain seconds and h:mm:ss are both accepted, and both come out as seconds.
  panel.SetWindowTexts("10", "0:00:20", false);
  EXPECT_EQ(panel.choice().start_s, 10);
  EXPECT_EQ(panel.choice().duration_s, 20);
}

TEST_F(WinPanelTest, SplitOnlyWhenLongerThanOneRecording) {
  struct Case {
    std::int64_t seconds;
    std::string duration;
    bool split;
  };
  // The limit is 90 minutes, 5400 seconds, and is inclusive: 5401 needs a split, while a 5400
  // second window cut from the same file does not.
  const Case cases[] = {
      {60, "", false}, {5401, "", true}, {5401, "5400", false},  // the window fits one recording
  };
  for (const Case& c : cases) {
    ImportPanel panel(Picked(c.seconds));
    panel.SetWindowTexts("", c.duration, true);
    EXPECT_EQ(panel.choice().split, c.split) << c.seconds << " " << c.duration;
    // The tick itself stays set when the choice drops the split, so a later change of duration can
    // bring it back into effect.
    EXPECT_TRUE(panel.SplitChecked());
  }
}

TEST_F(WinPanelTest, TooLongWaitsForTheSplitOrAShorterDuration) {
  struct Case {
    std::int64_t seconds;
    std::string duration;
    bool split;
    bool waits;  // the too-long reason shows and OK waits
  };
  // "1:30:01" is 3600 + 1800 + 1 = 5401 seconds, one over the limit, so spelling the duration out
  // changes nothing.
  const Case cases[] = {
      {60, "", false, false},       {5401, "", false, true},        {5401, "", true, false},
      {5401, "5400", false, false}, {5401, "1:30:01", false, true},
  };
  for (const Case& c : cases) {
    ImportPanel panel(Picked(c.seconds));
    panel.SetWindowTexts("", c.duration, c.split);
    EXPECT_EQ(panel.valid(), !c.waits) << c.seconds << " " << c.duration << " " << c.split;
    // The reason text and validity move together: in these cases the panel is invalid exactly when
    // a reason is given.
    EXPECT_EQ(panel.too_long().empty(), !c.waits) << c.seconds << " " << c.duration;
    if (c.waits)
      EXPECT_NE(panel.too_long().find("Split into 90-minute recordings"), std::string::npos);
  }
}

TEST_F(WinPanelTest, WarningsAndMakeupFollowTheRows) {
  ImportPanel panel(Picked(60, "mV"));
  // ASSERT stops the test here, since indexing an empty list below would be undefined.
  ASSERT_EQ(panel.warnings().size(), 1u);
  EXPECT_EQ(panel.warnings()[0].text,
            "EEG C3-REF is recorded in mV; the values are stored in \u00b5V.");
  // There is one makeup per row, and a row at "(none)" keeps its place with an empty string.
  ASSERT_EQ(panel.Makeups().size(), 4u);
  EXPECT_NE(panel.Makeups()[0].find("EEG C3-REF"), std::string::npos) << panel.Makeups()[0];
  EXPECT_EQ(panel.Makeups()[1], "");
  // A row that gives nothing leaves the warnings and makeup with it.
  panel.SetRowTexts({"nothing here", "(none)", "(none)", "(none)"});
  EXPECT_TRUE(panel.warnings().empty());
  EXPECT_EQ(panel.Makeups()[0], "");

  ImportPanel in_microvolts(Picked(60));
  EXPECT_TRUE(in_microvolts.warnings().empty());
}

TEST_F(WinPanelTest, PatientOfTheFileAndTheStart) {
  // An X stands for an unknown subfield and gives an empty string. Sex is raised to a capital, and
  // the date is rewritten month first, so 02-MAR-1979 becomes 03/02/1979.
  const std::pair<std::string, form::FilePatient> cases[] = {
      {"X123 F 02-MAR-1979 Jane", {.sex = "F", .birthdate = "03/02/1979"}},
      {"X123 m X X", {.sex = "M", .birthdate = ""}},
      {"X X X X", {}},
  };
  for (const auto& [field, patient] : cases) {
    ImportPanel panel(Picked(60, "uV", field));
    EXPECT_EQ(panel.file_patient().sex, patient.sex) << field;
    EXPECT_EQ(panel.file_patient().birthdate, patient.birthdate) << field;
  }
  ImportPanel panel(Picked(60));
  // No start typed is kept apart from a start of zero.
  EXPECT_EQ(panel.start_seconds(), std::nullopt);
  panel.SetWindowTexts("0:30", "", false);
  // Two parts read as minutes and seconds; as hours and minutes this would be 1800.
  EXPECT_EQ(panel.start_seconds(), 30);
}

TEST(WinLastFolderTest, TheIniKeepsTheFolderBesideOtherSettings) {
  struct Case {
    std::string ini;
    std::string folder;  // kept
  };
  // The key counts only inside [open]. Quotes keep a semicolon or comma within the value, and the
  // escape \xeb, spelled out in the ini, reads as U+00EB just as the raw UTF-8 bytes do.
  const Case cases[] = {
      {"", ""},
      {"[open]\nlast_folder=C:/data/edf\n", "C:/data/edf"},
      {"[open]\r\nlast_folder = C:/data/edf\r\n", "C:/data/edf"},
      {"[other]\nlast_folder=C:/no\n[open]\nlast_folder=C:/yes\n", "C:/yes"},
      {"[open]\nlast_folder=\"C:/a;b, c\"\n", "C:/a;b, c"},
      {"[open]\nlast_folder=C:/Zo\\xeb\n", "C:/Zo\xc3\xab"},
      {"[open]\nlast_folder=C:/Zo\xc3\xab\n", "C:/Zo\xc3\xab"},
  };
  for (const Case& c : cases) EXPECT_EQ(LastFolderOfIni(c.ini), c.folder) << c.ini;

  const std::string folders[] = {"C:/data", "C:/a;b, c", "C:/Zo\xc3\xab \xe6\x82\xa3\xe8\x80\x85"};
  for (const std::string& folder : folders) {
    // Each folder is written into an empty ini, one lacking the section, and one already holding
    // the key.
    for (const std::string ini : {"", "[General]\nx=1\n", "[open]\nlast_folder=C:/old\nkeep=2\n"}) {
      const std::string written = IniWithLastFolder(ini, folder);
      EXPECT_EQ(LastFolderOfIni(written), folder) << written;
      if (ini.find("x=1") != std::string::npos) EXPECT_NE(written.find("x=1"), std::string::npos);
      if (ini.find("keep=2") != std::string::npos)
        EXPECT_NE(written.find("keep=2"), std::string::npos) << written;
      // The old value must be replaced, not left behind beside the new one.
      EXPECT_EQ(written.find("C:/old"), std::string::npos) << written;
    }
  }
}

TEST(WinLastFolderTest, KeptAcrossRunsUnderTheUsersSettings) {
  testing::TempDir dir;
  const path appdata = dir.path() / L"app data";
  // Points the settings at the temporary folder, away from the user's own. This call does not
  // update the C runtime's copy of the environment, so LastFolderFile has to see the process
  // environment itself.
  ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", appdata.wstring().c_str()));
  // A null value deletes the variable, which would otherwise take precedence over APPDATA.
  ASSERT_TRUE(SetEnvironmentVariableW(L"CORVANE_IMPORT_SETTINGS", nullptr));
  EXPECT_EQ(LastFolderFile(), appdata / L"Corvane" / L"corvane-import.ini");
  EXPECT_EQ(ReadLastFolder(), path());
  const path picked = dir.path() / L"Zo\u00eb";
  std::filesystem::create_directories(picked);
  WriteLastFolder(picked);
  // The test never creates the "app data" folder, so writing has to make the missing parents.
  EXPECT_TRUE(std::filesystem::exists(LastFolderFile()));
  // Compares the folders on disk, so a different slash in the stored text does not matter.
  EXPECT_TRUE(std::filesystem::equivalent(ReadLastFolder(), picked));
  // A folder that is gone is not offered.
  std::filesystem::remove(picked);
  // Nothing has rewritten the ini since, so the empty result comes from the folder's absence.
  EXPECT_EQ(ReadLastFolder(), path());
  // A run of its own keeps its own file.
  const path own = dir.path() / L"own.ini";
  ASSERT_TRUE(SetEnvironmentVariableW(L"CORVANE_IMPORT_SETTINGS", own.wstring().c_str()));
  EXPECT_EQ(LastFolderFile(), own);
  // The variable belongs to the whole process and would carry over into later tests.
  ASSERT_TRUE(SetEnvironmentVariableW(L"CORVANE_IMPORT_SETTINGS", nullptr));
}

}  // namespace
}  // namespace corvane::win

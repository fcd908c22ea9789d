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
#include "win/open_dialog.h"
#include "win/trace_view.h"
#include "win/wide.h"

namespace corvane::win {
namespace {

using std::filesystem::path;
using namespace std::string_literals;

TEST(WinDialogTest, SplitsTheSelectionInOrder) {
  struct Case {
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
    buffer.append(2, L'\0');
    EXPECT_EQ(SplitSelection(buffer.c_str()), c.expected);
  }
}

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
    EXPECT_EQ(Utf8(Wide(text)), text);
  }
  EXPECT_EQ(Wide("\xc2\xb5V"), L"\u00b5V");
}

TEST(WinTraceTest, ScaleBarIsARoundHalfOfTheSpan) {
  const std::pair<double, double> cases[] = {
      {100, 50}, {40, 20}, {30, 10}, {3, 1}, {0, 1}, {1999, 500}, {20000, 10000},
  };
  for (const auto& [span, bar] : cases) EXPECT_EQ(ScaleBarMicrovolts(span), bar) << span;
}

class WinPanelTest : public ::testing::Test {
 protected:
  // An EDF file of one signal lasting `seconds` (one sample a second).
  form::PickedFiles Picked(std::int64_t seconds) {
    testing::EdfBuilder b;
    b.records = seconds;
    testing::EdfSignalSpec s;
    s.label = "EEG C3-REF";
    s.samples_per_record = 1;
    b.AddSignal(s);
    auto picked = form::DescribePicked({b.Write(dir / "a.edf")});
    EXPECT_TRUE(picked.has_value());
    return picked ? *picked : form::PickedFiles{};
  }

  testing::TempDir dir;
};

TEST_F(WinPanelTest, DefaultsChooseNothing) {
  ImportPanel panel(Picked(60));
  EXPECT_TRUE(panel.valid());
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
  const Case cases[] = {
      {60, "", false}, {5401, "", true}, {5401, "5400", false},  // the window fits one recording
  };
  for (const Case& c : cases) {
    ImportPanel panel(Picked(c.seconds));
    panel.SetWindowTexts("", c.duration, true);
    EXPECT_EQ(panel.choice().split, c.split) << c.seconds << " " << c.duration;
    EXPECT_TRUE(panel.SplitChecked());
  }
}

}  // namespace
}  // namespace corvane::win

// The details form with the import panel on Qt's offscreen platform: the channel rows, their
// defaults, reasons and previews, the window and split, and the keyboard.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "form/form.h"
#include "gui/details_form.h"
#include "gui/import_panel.h"
#include "gui/trace_view.h"
#include "importer/userinfo.h"
#include "support/edf_builder.h"
#include "support/temp_dir.h"

using corvane::importer::ImportChoice;
using corvane::importer::UserInfo;
using corvane::testing::EdfBuilder;
using corvane::testing::EdfSignalSpec;
using corvane::testing::TempDir;
using namespace corvane::gui;
namespace fs = std::filesystem;

namespace {

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QWidget* VisibleTopLevel(std::string_view name) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == Q(name) && w->isVisible()) return w;
  }
  return nullptr;
}

// Finds a widget by name; a row above 0 is appended, so "channel" with row 2 looks for "channel2",
// while row 0 uses the bare name. Returns null when there is no such widget of type T.
template <typename T>
T* Part(QWidget* form, const char* name, int row = 0) {
  const QString n =
      row > 0 ? QString::fromLatin1(name) + QString::number(row) : QString::fromLatin1(name);
  return form->findChild<T*>(n);
}

QPushButton* OkButton(QWidget* form) {
  return form->findChild<QPushButton*>(Q(kOkButtonName));
}

UserInfo Defaults() {
  UserInfo u;
  u.filename = "/store/IMPORT/SMR/IMPORTF91F.raw";
  u.comment = "09/16/2015 20:35:00";
  return u;
}

// The builder's records last one second here, so the samples per record are also the rate in Hz:
// 256 gives a 256 Hz signal.
EdfSignalSpec Signal(std::string label, std::int64_t per_record = 256) {
  EdfSignalSpec s;
  s.label = std::move(label);
  s.samples_per_record = per_record;
  return s;
}

// Pixels of the trace colour (or close to it, where antialiasing blends it) in `image`, and
// how many lie left of `x_min`.
struct TracePixels {
  int count = 0;
  int left_of = 0;
};
// A pixel counts when red, green and blue each differ from the trace colour by less than 40. An
// x_min of 0 leaves left_of at zero, for callers that need only the count.
TracePixels CountTracePixels(const QImage& image, int x_min) {
  TracePixels t;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - kTraceColour.red()) < 40 &&
          std::abs(c.green() - kTraceColour.green()) < 40 &&
          std::abs(c.blue() - kTraceColour.blue()) < 40) {
        ++t.count;
        if (x < x_min) ++t.left_of;
      }
    }
  }
  return t;
}

// Set by RunForm's safety timer, cleared in init and checked in cleanup, so a form that its script
// did not end fails the very row that opened it.
bool g_timed_out = false;

// Shows the form with a panel on `files` and runs `script` on its window once it is up; a form
// the script leaves open is closed after a few seconds. `choice` receives the panel's choice.
std::optional<UserInfo> RunForm(const std::vector<fs::path>& files,
                                const std::function<void(QWidget*)>& script,
                                ImportChoice* choice = nullptr,
                                const UserInfo& shown = Defaults()) {
  auto picked = corvane::form::DescribePicked(files);
  // The files are made by the tests themselves, so a failure to describe them is a broken setup:
  // qFatal ends the whole program instead of failing one test.
  if (!picked) qFatal("%s", picked.error().message.c_str());
  // The panel is handed to the form, which may destroy it along with its own widgets. The guarded
  // pointer shows afterwards whether it is still there to be read and deleted.
  QPointer<ImportPanel> panel = new ImportPanel(*picked);
  // Fires only once GetUserInfo runs its event loop, by which time the form is up. The script is
  // skipped if no visible form is found, so results start at values that the checks would reject.
  QTimer::singleShot(0, [&] {
    if (QWidget* form = VisibleTopLevel(kFormWindowName)) script(form);
  });
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, [] {
    g_timed_out = true;
    if (QWidget* form = VisibleTopLevel(kFormWindowName)) form->close();
  });
  safety.start(5000);
  std::optional<UserInfo> got = GetUserInfo(nullptr, shown, panel.data());
  if (panel) {
    // The choice is read however the form ended, so tests that press Cancel can check it as well.
    // It has to be read before the panel is deleted, and `choice` keeps its initial value if the
    // panel is already gone.
    if (choice != nullptr) *choice = panel->choice();
    delete panel.data();
  }
  return got;
}

}  // namespace

// Each test writes small EDF files into a fresh temporary directory, opens the form with a panel
// on them through RunForm, and lets a script act as the user. The script mostly records what it
// sees and ends the form with OK, Cancel or a key; the checks follow once RunForm has returned.
// This order matters, because a check that fails inside the script would leave the form open until
// the safety timer.
class ImportFormTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempDir> tmp_;

  // Five EEG signals (C3, C4, A1, A2, Cz, referential) and an annotation signal, 4 seconds.
  fs::path Montage(std::int64_t records = 4) {
    EdfBuilder b;
    // A record lasts one second, so the number of records is the length of the file in seconds.
    b.records = records;
    for (const char* label : {"EEG C3-REF", "EEG C4-REF", "EEG A1-REF", "EEG A2-REF", "EEG CZ-REF"})
      b.AddSignal(Signal(label));
    // The annotation signal is counted in the file line ("6 signals") but is not offered as a
    // channel, so the rows have five signals to choose from.
    b.AddSignal(Signal("EDF Annotations", 60));
    return b.Write(tmp_->path() / "montage.edf");
  }

 private Q_SLOTS:
  void init() {
    g_timed_out = false;
    tmp_ = std::make_unique<TempDir>();
  }
  // The directory is removed last, after the form is known to be gone, so the files exist for as
  // long as a panel may read them. If a check fails first, the next init replaces the directory.
  void cleanup() {
    QVERIFY2(!g_timed_out, "the form did not end when the script ended it");
    QVERIFY(VisibleTopLevel(kFormWindowName) == nullptr);
    tmp_.reset();
  }

  void rowsStartAtTodaysDefaults() {
    EdfBuilder one;
    one.AddSignal(Signal("EEG P3", 128));
    const fs::path second = one.Write(tmp_->path() / "p3.edf");
    QString title;
    QStringList rows, lines, offered;
    // Starts at the opposite of what is expected, as does the dummy channel "x" in the choice
    // below. A script or panel that never ran would therefore fail the checks rather than pass
    // them.
    bool ok_enabled = false, split_enabled = true;
    QString length;
    ImportChoice choice{.channels = {"x"}};
    const auto got = RunForm(
        {Montage(), second},
        [&](QWidget* form) {
          title = form->windowTitle();
          for (int r = 1; r <= 4; ++r)
            rows << Part<QComboBox>(form, kChannelName, r)->currentText();
          // The lines of all files share one object name, so they are fetched together with
          // findChildren instead of by row number.
          for (QLabel* l : form->findChildren<QLabel*>(QString::fromLatin1(kFileLineName)))
            lines << l->text();
          QComboBox* first = Part<QComboBox>(form, kChannelName, 1);
          for (int i = 0; i < first->count(); ++i) offered << first->itemText(i);
          ok_enabled = OkButton(form)->isEnabled();
          split_enabled = Part<QCheckBox>(form, kSplitName)->isEnabled();
          length = Part<QLabel>(form, kLengthName)->text();
          QTest::mouseClick(OkButton(form), Qt::LeftButton);
        },
        &choice);
    QVERIFY(got.has_value());
    QCOMPARE(title, QStringLiteral("Corvane import"));
    // With two files, the first signal of each takes a row and the other rows stay empty.
    QCOMPARE(rows, (QStringList{"EEG C3-REF (default)", "EEG P3 (default)", "(none)", "(none)"}));
    QCOMPARE(lines, (QStringList{"montage.edf: 0:00:04, 256 Hz, 6 signals",
                                 "p3.edf: 0:00:01, 128 Hz, 1 signal"}));
    // The list starts with the row's default, then has the signals of both files as name=label,
    // then the derivations, and "(none)" last. C3 and C4 are paired with A1 and A2 from their own
    // file; P3, alone in the second file, gets no derivation.
    QCOMPARE(offered, (QStringList{"EEG C3-REF (default)", "C3=EEG C3-REF", "C4=EEG C4-REF",
                                   "A1=EEG A1-REF", "A2=EEG A2-REF", "CZ=EEG CZ-REF", "P3=EEG P3",
                                   "C3-A1", "C4-A2", "(none)"}));
    QVERIFY(ok_enabled);
    QVERIFY(!split_enabled);
    // The files last 4 and 1 seconds, and the total is 4: it is not the sum of the two.
    QCOMPARE(length, QStringLiteral("Total length 0:00:04"));
    QCOMPARE(choice, ImportChoice{});  // OK at once: the import without a choice
  }

  // A row that does not resolve shows why and keeps OK (and Enter) from ending the form until it
  // is fixed or set to "(none)".
  void anUnresolvedRowDisablesOk_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("fix");
    QTest::addColumn<QStringList>("channels");
    // Back at "(none)", the row's default: the import without a choice again.
    QTest::newRow("site without its reference") << "P4-A2"
                                                << "(none)" << QStringList{};
    // Row 1 stays at its default, asked for by its label beside the chosen row.
    QTest::newRow("unknown label") << "X=EEG T9"
                                   << "C4-A2" << QStringList{"C3-REF=EEG C3-REF", "C4-A2"};
    QTest::newRow("empty name") << "=EEG C3-REF"
                                << "Cz" << QStringList{"C3-REF=EEG C3-REF", "Cz"};
  }
  void anUnresolvedRowDisablesOk() {
    QFETCH(QString, typed);
    QFETCH(QString, fix);
    QFETCH(QStringList, channels);
    bool disabled = false, enter_ignored = false;
    QString reason, reason_after;
    ImportChoice choice;
    const auto got = RunForm(
        {Montage()},
        [&](QWidget* form) {
          QComboBox* row2 = Part<QComboBox>(form, kChannelName, 2);
          row2->setFocus();
          // Row 2 starts at "(none)"; selecting that text first makes the typed text replace it.
          row2->lineEdit()->selectAll();
          QTest::keyClicks(row2->lineEdit(), typed);
          disabled = !OkButton(form)->isEnabled();
          reason = Part<QLabel>(form, kReasonName, 2)->text();
          // Return is pressed both in the faulty row and in an entry above the panel, since either
          // would normally confirm the form. The form must still be visible after the two.
          QTest::keyClick(row2->lineEdit(), Qt::Key_Return);
          QTest::keyClick(form->findChild<QLineEdit*>("ucode"), Qt::Key_Return);
          enter_ignored = form->isVisible();
          row2->setCurrentText(fix);
          // Read directly after the text was set, without returning to the event loop: the panel
          // has to judge the row within the change itself.
          reason_after = Part<QLabel>(form, kReasonName, 2)->text();
          QTest::keyClick(row2->lineEdit(), Qt::Key_Return);
        },
        &choice);
    QVERIFY(disabled);
    QVERIFY2(!reason.isEmpty(), qPrintable(reason));
    QVERIFY(enter_ignored);
    QCOMPARE(reason_after, QString());
    QVERIFY(got.has_value());
    QStringList chosen;
    for (const std::string& c : choice.channels) chosen << Q(c);
    // A choice lists the channels as they were entered, so "Cz" stays "Cz" although the file's
    // label has "CZ". Once one row differs from its default, row 1 is written out too, as
    // name=label.
    QCOMPARE(chosen, channels);
  }

  void everyRowAtNoneCannotBeConfirmed() {
    bool disabled = false;
    RunForm({Montage()}, [&](QWidget* form) {
      // The other rows start at "(none)" for a single file, so clearing row 1 leaves no channel at
      // all. OK is then disabled, and the script has to leave with Cancel.
      Part<QComboBox>(form, kChannelName, 1)->setCurrentText(Q(corvane::form::kNoChannel));
      disabled = !OkButton(form)->isEnabled();
      QTest::mouseClick(form->findChild<QPushButton*>(Q(kCancelButtonName)), Qt::LeftButton);
    });
    QVERIFY(disabled);
  }

  // The preview draws the trace inside its area, in the trace colour, and draws it again when
  // the row or the start changes; a row without a channel draws none.
  void previewIsDrawnAndRedrawn() {
    TracePixels drawn, none;
    QImage first, later_start, other_row;
    double bar = 0;
    // Twenty seconds leave enough signal after the start is moved to 3 seconds for the preview to
    // have something to draw.
    RunForm({Montage(20)}, [&](QWidget* form) {
      TraceView* view = Part<TraceView>(form, kPreviewName, 1);
      first = view->grab().toImage();
      // The left twelfth of the view belongs to the scale bar: in a view 600 pixels wide, a trace
      // pixel with x below 50 would count as left_of.
      drawn = CountTracePixels(first, view->width() / 12);
      bar = view->scaleBarMicrovolts();
      // Row 3 has no channel, so its view gives the reference for an empty preview.
      none = CountTracePixels(Part<TraceView>(form, kPreviewName, 3)->grab().toImage(), 0);
      QTest::keyClicks(Part<QLineEdit>(form, kStartName), "3");
      // grab() paints the view as it is now, so the change shows only if typing the start has
      // already updated the trace.
      later_start = view->grab().toImage();
      Part<QComboBox>(form, kChannelName, 1)->setCurrentText("C3-A1");
      other_row = view->grab().toImage();
      QTest::mouseClick(form->findChild<QPushButton*>(Q(kCancelButtonName)), Qt::LeftButton);
    });
    // Asks for more than one trace pixel to every two columns, so a few stray pixels do not pass
    // as a trace.
    QVERIFY2(drawn.count > first.width() / 2, qPrintable(QString::number(drawn.count)));
    QCOMPARE(drawn.left_of, 0);  // the scale bar's side holds no trace
    QVERIFY(bar > 0);
    QCOMPARE(none.count, 0);
    QVERIFY(later_start != first);
    QVERIFY(other_row != later_start);
  }

  void splitIsOfferedOnlyBeyondNinetyMinutes_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<bool>("enabled");
    // The file lasts 5401 seconds, which is 1:30:01 and one second beyond the limit. Starting at 1
    // leaves 5400 seconds, exactly 1:30:00, which still fits one recording; so these two rows pin
    // the limit from both sides.
    QTest::newRow("the whole 1:30:01") << ""
                                       << "" << true;
    QTest::newRow("from the second second") << "1"
                                            << "" << false;
    QTest::newRow("an hour of it") << ""
                                   << "1:00:00" << false;
    QTest::newRow("not a time") << "soon"
                                << "" << false;
  }
  void splitIsOfferedOnlyBeyondNinetyMinutes() {
    QFETCH(QString, start);
    QFETCH(QString, duration);
    QFETCH(bool, enabled);
    EdfBuilder b;
    b.records = 5401;
    // One sample per record keeps the file small although it is more than ninety minutes long.
    b.AddSignal(Signal("EEG C3-REF", 1));
    const fs::path f = b.Write(tmp_->path() / "long.edf");
    bool split_enabled = false, ok_enabled = false, ok_before_split = false;
    QString length, too_long, too_long_after;
    ImportChoice choice;
    RunForm(
        {f},
        [&](QWidget* form) {
          QTest::keyClicks(Part<QLineEdit>(form, kStartName), start);
          QTest::keyClicks(Part<QLineEdit>(form, kDurationName), duration);
          auto* split = Part<QCheckBox>(form, kSplitName);
          split_enabled = split->isEnabled();
          ok_before_split = OkButton(form)->isEnabled();
          too_long = Part<QLabel>(form, kTooLongName)->text();
          // setChecked works on a disabled box as well, so the box is ticked in every row. The
          // choice must report a split only where the box is enabled, which the comparison of
          // choice.split checks.
          split->setChecked(true);
          ok_enabled = OkButton(form)->isEnabled();
          too_long_after = Part<QLabel>(form, kTooLongName)->text();
          length = Part<QLabel>(form, kLengthName)->text();
          QTest::mouseClick(form->findChild<QPushButton*>(Q(kCancelButtonName)), Qt::LeftButton);
        },
        &choice);
    QCOMPARE(split_enabled, enabled);
    QCOMPARE(choice.split, enabled);
    // With the box ticked, OK is available for every valid window; only a start that is not a time
    // still blocks it.
    QCOMPARE(ok_enabled, start != "soon");
    // Too long for one recording: OK waits for the split (or a shorter Duration), and the
    // reason beside the length says so.
    QCOMPARE(ok_before_split, start != "soon" && !enabled);
    QCOMPARE(!too_long.isEmpty(), enabled);
    if (enabled) QVERIFY2(too_long.contains("1:30:01"), qPrintable(too_long));
    QCOMPARE(too_long_after, QString());
    // The total is that of the file, not of the chosen window, so it stays 1:30:01 whatever start
    // and duration are typed, even "soon". Only the beginning is compared because more text may
    // follow.
    QVERIFY2(length.startsWith("Total length 1:30:01"), qPrintable(length));
  }

  // Each row shows what its channel is made of: the signals, the rate, and whether it is
  // resampled to the recording's 256 per second.
  void rowsShowWhatTheyAreMadeOf_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("makeup");
    QTest::newRow("default") << ""
                             << "C3-REF = EEG C3-REF, 256 Hz";
    // The sign between the two signals is U+2212, the minus sign, while the channel name itself
    // keeps the plain hyphen that the user types.
    QTest::newRow("derivation") << "C3-A1"
                                << "C3-A1 = EEG C3-REF \u2212 EEG A1-REF, 256 Hz";
    QTest::newRow("by label, resampled") << "O1=EEG O1-REF"
                                         << "O1 = EEG O1-REF, 200 Hz, resampled to 256 Hz";
    // When the two signals differ in rate, each one carries its own; when they agree, the rate is
    // given once at the end, as in the derivation above.
    QTest::newRow("two rates")
        << "O1-A1"
        << "O1-A1 = EEG O1-REF (200 Hz) \u2212 EEG A1-REF (256 Hz), resampled to 256 Hz";
    QTest::newRow("none") << "(none)"
                          << "";
  }
  void rowsShowWhatTheyAreMadeOf() {
    QFETCH(QString, typed);
    QFETCH(QString, makeup);
    EdfBuilder b;
    b.records = 4;
    for (const char* label : {"EEG C3-REF", "EEG A1-REF"}) b.AddSignal(Signal(label));
    b.AddSignal(Signal("EEG O1-REF", 200));
    const fs::path f = b.Write(tmp_->path() / "rates.edf");
    QString shown;
    RunForm({f}, [&](QWidget* form) {
      // An empty value leaves the row untouched, so that the default's own line is checked.
      if (!typed.isEmpty()) Part<QComboBox>(form, kChannelName, 1)->setCurrentText(typed);
      shown = Part<QLabel>(form, kMakeupName, 1)->text();
      QTest::mouseClick(form->findChild<QPushButton*>(Q(kCancelButtonName)), Qt::LeftButton);
    });
    QCOMPARE(shown, makeup.replace(QStringLiteral("\\u2212"), QString(QChar(0x2212))));
  }

  // The warnings of the chosen rows are listed under them, in the user's words, and follow
  // the rows.
  void warningsFollowTheRows() {
    EdfBuilder b;
    b.records = 4;
    EdfSignalSpec c3 = Signal("EEG C3-M1");
    // Only this signal is in mV, so the unit warning has to come and go with row 1. The labels
    // refer to M1 and M2, which is what brings up the mastoid warning once C4-A2 is asked for.
    c3.unit = "mV";
    b.AddSignal(c3);
    b.AddSignal(Signal("EEG C4-M2"));
    const fs::path f = b.Write(tmp_->path() / "mv.edf");
    QString at_default, with_c4, c4_only;
    bool shown_at_none = true;
    RunForm({f}, [&](QWidget* form) {
      QLabel* list = Part<QLabel>(form, kWarningsName);
      at_default = list->text();
      Part<QComboBox>(form, kChannelName, 2)->setCurrentText("C4-A2");
      with_c4 = list->text();
      Part<QComboBox>(form, kChannelName, 1)->setCurrentText(Q(corvane::form::kNoChannel));
      c4_only = list->text();
      Part<QComboBox>(form, kChannelName, 2)->setCurrentText(Q(corvane::form::kNoChannel));
      // isVisibleTo asks whether the list itself has been hidden, whatever the state of the form's
      // window. Without a chosen channel the list must be hidden, not just empty.
      shown_at_none = list->isVisibleTo(form);
      QTest::mouseClick(form->findChild<QPushButton*>(Q(kCancelButtonName)), Qt::LeftButton);
    });
    QCOMPARE(
        at_default,
        QStringLiteral("\u2022 EEG C3-M1 is recorded in mV; the values are stored in \u00b5V."));
    QVERIFY2(with_c4.contains("mastoid") && with_c4.contains("C4-A2") && with_c4.contains("mV"),
             qPrintable(with_c4));
    QVERIFY2(!c4_only.contains("mV") && c4_only.contains("C4-A2"), qPrintable(c4_only));
    QVERIFY(!shown_at_none);
  }

  // What the file says of the patient's sex and birthdate is shown beside them, and its button
  // copies it into the two entries.
  void filePatientIsShownAndCopied_data() {
    QTest::addColumn<QString>("patient");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("bdate");
    QTest::addColumn<QString>("sex");
    // An EDF+ patient field holds code, sex, birthdate and name, with X for what is unknown.
    // 02-MAR-1979 becomes 03/02/1979, month first as in the form's entry.
    QTest::newRow("EDF+") << "X123 F 02-MAR-1979 Jane_Doe"
                          << "file: F, 03/02/1979"
                          << "03/02/1979"
                          << "F";
    // The file gives no birthdate here, so the button must change the sex alone and leave 5/6/2004
    // standing. This is the row that shows the sex being copied, since the entry starts at F and
    // the other rows end at F.
    QTest::newRow("sex only") << "X123 M X X"
                              << "file: M"
                              << "5/6/2004"
                              << "M";
    QTest::newRow("birthdate only") << "X123 X 02-MAR-1979 X"
                                    << "file: 03/02/1979"
                                    << "03/02/1979"
                                    << "F";
    QTest::newRow("neither") << "free text"
                             << ""
                             << "5/6/2004"
                             << "F";
  }
  void filePatientIsShownAndCopied() {
    QFETCH(QString, patient);
    QFETCH(QString, line);
    QFETCH(QString, bdate);
    QFETCH(QString, sex);
    EdfBuilder b;
    b.patient = patient.toStdString();
    b.AddSignal(Signal("EEG C3-REF"));
    const fs::path f = b.Write(tmp_->path() / "patient.edf");
    UserInfo shown = Defaults();
    shown.ubdate = "5/6/2004";
    shown.usex = "F";
    QString seen;
    bool has_button = false;
    const auto got = RunForm(
        {f},
        [&](QWidget* form) {
          auto* label = form->findChild<QLabel*>(Q(kFilePatientName));
          // The button exists only when the file says something: for "free text" the lookup gives
          // null, and the form is confirmed with its own values.
          auto* use = form->findChild<QPushButton*>(Q(kUseFilePatientName));
          seen = label ? label->text() : QString();
          has_button = use != nullptr;
          if (use) QTest::mouseClick(use, Qt::LeftButton);
          QTest::mouseClick(OkButton(form), Qt::LeftButton);
        },
        nullptr, shown);
    QCOMPARE(seen, line);
    QCOMPARE(has_button, !line.isEmpty());
    QVERIFY(got.has_value());
    QCOMPARE(Q(got->ubdate), bdate);
    QCOMPARE(Q(got->usex), sex);
  }

  // The Comment follows Start while it is the proposed one (across midnight too); confirmed
  // so, it comes back as proposed, for the pass to move. A Comment typed stays.
  void commentFollowsStart_data() {
    QTest::addColumn<QString>("typed_comment");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("returned");
    // 600 seconds after 20:35:00 is 20:45:00, and four hours after it is 00:35:00 on the next day,
    // so the date has to move as well. In both rows the returned comment is still the one for
    // 20:35:00.
    QTest::newRow("ten minutes") << ""
                                 << "600"
                                 << "09/16/2015 20:45:00"
                                 << "09/16/2015 20:35:00";
    QTest::newRow("past midnight") << ""
                                   << "4:00:00"
                                   << "09/17/2015 00:35:00"
                                   << "09/16/2015 20:35:00";
    QTest::newRow("start cleared") << ""
                                   << ""
                                   << "09/16/2015 20:35:00"
                                   << "09/16/2015 20:35:00";
    QTest::newRow("typed comment") << "eyes closed"
                                   << "600"
                                   << "eyes closed"
                                   << "eyes closed";
  }
  void commentFollowsStart() {
    QFETCH(QString, typed_comment);
    QFETCH(QString, start);
    QFETCH(QString, shown);
    QFETCH(QString, returned);
    UserInfo info = Defaults();
    info.startdate = "09/16/2015";
    info.starttime = "20:35:00";
    EdfBuilder b;
    // Five hours are 18000 seconds; a start at 4:00:00 still leaves 3600, enough for the 600
    // seconds of the duration.
    b.records = 5 * 3600;
    b.AddSignal(Signal("EEG C3-REF", 1));
    const fs::path f = b.Write(tmp_->path() / "five-hours.edf");
    QString seen;
    const auto got = RunForm(
        {f},
        [&](QWidget* form) {
          // The duration comes first because what remains of a five-hour file after these starts
          // exceeds or comes close to the limit for one recording, while a window of 600 seconds
          // keeps OK available without a split.
          QTest::keyClicks(Part<QLineEdit>(form, kDurationName), "600");
          auto* comment = form->findChild<QLineEdit*>("comment");
          if (!typed_comment.isEmpty()) comment->setText(typed_comment);
          auto* start_edit = Part<QLineEdit>(form, kStartName);
          QTest::keyClicks(start_edit, "1");  // the comment moves on, then back
          // setText replaces the "1" typed before. In the "start cleared" row this empties the
          // field, and the comment has to return from 20:35:01 to 20:35:00.
          start_edit->setText(start);
          seen = comment->text();
          QTest::mouseClick(OkButton(form), Qt::LeftButton);
        },
        nullptr, info);
    QCOMPARE(seen, shown);
    QVERIFY(got.has_value());
    QCOMPARE(Q(got->comment), returned);
  }

  // Tab walks the entries, then the rows and the window fields, then the buttons; Enter in a
  // row is OK and Escape in one is Cancel.
  void keyboardWalksTheRowsAndEndsTheForm_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("Enter") << int(Qt::Key_Return) << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
  }
  void keyboardWalksTheRowsAndEndsTheForm() {
    QFETCH(int, key);
    QFETCH(bool, confirmed);
    QStringList walked;
    const auto got = RunForm({Montage()}, [&](QWidget* form) {
      QLineEdit* comment = form->findChild<QLineEdit*>("comment");
      comment->setFocus();
      QWidget* at = comment;
      // The focus chain is a ring, so the walk needs a bound; sixteen steps are more than the
      // seven names compared below.
      for (int i = 0; i < 16; ++i) {
        at = at->nextInFocusChain();
        // Passes over what Tab would not stop at: widgets without tab focus, disabled ones such as
        // the split box on a file of 4 seconds, and hidden ones.
        while (at &&
               (!(at->focusPolicy() & Qt::TabFocus) || !at->isEnabled() || !at->isVisibleTo(form)))
          at = at->nextInFocusChain();
        if (at == nullptr) break;
        // An editable combo box takes focus through its line edit.
        QWidget* named = at->objectName().isEmpty() && at->parentWidget() ? at->parentWidget() : at;
        // A combo box and its unnamed line edit both give the combo's name, so a name that repeats
        // the last one is dropped and the row is listed once.
        if (walked.isEmpty() || walked.back() != named->objectName()) walked << named->objectName();
      }
      QComboBox* row3 = Part<QComboBox>(form, kChannelName, 3);
      row3->setFocus();
      QTest::keyClick(row3->lineEdit(), Qt::Key(key));
    });
    QCOMPARE(got.has_value(), confirmed);
    // Compares the first seven stops only; later ones, such as Cancel and the way round to the
    // first entries, are left open.
    QCOMPARE(walked.mid(0, 7), (QStringList{"channel1", "channel2", "channel3", "channel4", "start",
                                            "duration", "ok"}));
  }

  // With four previews on a file of 27 signals the form still fits a 1280 x 800 screen
  // (leaving room for a title bar and a task bar).
  void fitsTheScreenWithFourPreviews() {
    EdfBuilder b;
    b.records = 12;
    const char* sites[] = {"FP1", "FP2", "F3", "F4",  "C3",  "C4",   "P3", "P4", "O1",
                           "O2",  "F7",  "F8", "T3",  "T4",  "T5",   "T6", "A1", "A2",
                           "FZ",  "CZ",  "PZ", "ROC", "LOC", "EKG1", "T1", "T2", "PHOTIC"};
    for (const char* s : sites) b.AddSignal(Signal(std::string("EEG ") + s + "-REF"));
    const fs::path f = b.Write(tmp_->path() / "27.edf");
    QSize hint, shown;
    int drawn = 0;
    RunForm({f}, [&](QWidget* form) {
      const char* rows[] = {"C3-A1", "C4-A2", "P3-A1", "P4-A2"};
      // Rows are numbered from 1 and the array from 0. They are filled before the size is
      // measured, so that the previews and the line under each row count towards it.
      for (int r = 1; r <= 4; ++r)
        Part<QComboBox>(form, kChannelName, r)->setCurrentText(rows[r - 1]);
      hint = form->sizeHint();
      form->adjustSize();
      shown = form->size();
      // hasTrace() adds 1 for each view that has something to draw; a total of 4 shows that the
      // size was measured with every preview in use.
      for (int r = 1; r <= 4; ++r) drawn += Part<TraceView>(form, kPreviewName, r)->hasTrace();
      QTest::mouseClick(form->findChild<QPushButton*>(Q(kCancelButtonName)), Qt::LeftButton);
    });
    QCOMPARE(drawn, 4);
    // Of the 800 pixels of height, 60 are kept back for the two bars. The size hint is checked
    // apart from the size after adjustSize(), which need not be the same.
    QVERIFY2(hint.width() <= 1280 && hint.height() <= 740,
             qPrintable(QStringLiteral("%1 x %2").arg(hint.width()).arg(hint.height())));
    QVERIFY(shown.width() <= 1280 && shown.height() <= 740);
  }
};

QTEST_MAIN(ImportFormTest)
#include "import_form_test.moc"

// Whole passes of the conversion loop through the Qt front end, on Qt's offscreen platform:
// scripted file dialogs and message boxes, the real details form driven by a timer, and real
// recordings written under a temporary Corvane root.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QtTest>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "gui/busy_notice.h"
#include "gui/details_form.h"
#include "gui/import_panel.h"
#include "gui/qt_front_end.h"
#include "importer/pass.h"
#include "importer/raw_probe.h"
#include "support/edf_builder.h"
#include "support/temp_dir.h"

using corvane::importer::PassOptions;
using corvane::testing::EdfBuilder;
using corvane::testing::ParseRaw;
using corvane::testing::TempDir;
using namespace corvane::gui;
namespace fs = std::filesystem;

namespace {

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
QString P(const fs::path& p) {
  return QString::fromStdString(p.string());
}

QWidget* VisibleTopLevel(std::string_view name) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == Q(name) && w->isVisible()) return w;
  }
  return nullptr;
}

QLineEdit* Entry(QWidget* form, std::string_view field) {
  return form->findChild<QLineEdit*>(Q(field));
}

void Press(QWidget* form, std::string_view button) {
  if (auto* b = form->findChild<QPushButton*>(Q(button))) QTest::mouseClick(b, Qt::LeftButton);
}

// What the user does with one showing of the details form.
using FormAction = std::function<void(QWidget*)>;

FormAction Ok(std::map<std::string, QString> typed = {}) {
  return [typed](QWidget* form) {
    for (const auto& [field, text] : typed) Entry(form, field)->setText(text);
    Press(form, kOkButtonName);
  };
}
FormAction Cancel() {
  return [](QWidget* form) { Press(form, kCancelButtonName); };
}

// The user's side of a run of doall: the files picked at each dialog (then Cancel), the
// actions on each form shown (then Cancel), the answers to each question (then No). Records
// what was shown.
class Script {
 public:
  std::deque<QStringList> picks;
  std::deque<FormAction> form_actions;
  std::deque<bool> answers;

  int pick_calls = 0;
  QStringList told;
  QStringList informed;              // the boxes of recordings written
  std::vector<int> told_when_shown;  // how many messages were told when each form came up
  QStringList asked;
  std::vector<std::map<std::string, QString>> forms_shown;
  int unscripted_forms = 0;

  Script() {
    driver_.setInterval(5);
    QObject::connect(&driver_, &QTimer::timeout, [this] { DriveForm(); });
    driver_.start();
  }

  Dialogs dialogs() {
    return Dialogs{
        [this] {
          ++pick_calls;
          if (picks.empty()) return QStringList();
          QStringList next = picks.front();
          picks.pop_front();
          return next;
        },
        [this](const QString& text, bool) { told << text; },
        [this](const QString& question) {
          asked << question;
          if (answers.empty()) return false;
          const bool a = answers.front();
          answers.pop_front();
          return a;
        },
        [this](const QString& text) { informed << text; },
    };
  }

 private:
  // Runs inside the form's nested event loop: acts once on each form that appears.
  void DriveForm() {
    QWidget* form = VisibleTopLevel(kFormWindowName);
    if (form == nullptr || form->property("handled").toBool()) return;
    form->setProperty("handled", true);
    std::map<std::string, QString> shown;
    for (const FormRow& row : kFormRows) {
      if (QLineEdit* e = Entry(form, row.object_name))
        shown[std::string(row.object_name)] = e->text();
    }
    forms_shown.push_back(shown);
    told_when_shown.push_back(static_cast<int>(told.size()));
    if (form_actions.empty()) {
      ++unscripted_forms;
      Press(form, kCancelButtonName);
      return;
    }
    FormAction action = std::move(form_actions.front());
    form_actions.pop_front();
    action(form);
  }

  QTimer driver_;
};

// Records the busy notice as the loop shows and closes it, and what was on disk then.
class WatchedFrontEnd : public QtFrontEnd {
 public:
  WatchedFrontEnd(Dialogs d, fs::path smr) : QtFrontEnd(std::move(d)), smr_(std::move(smr)) {}

  void ShowBusy(std::string_view message) override {
    QtFrontEnd::ShowBusy(message);
    ++shown;
    visible_when_shown = busy_notice() && busy_notice()->isVisible();
    if (auto* label = busy_notice() ? busy_notice()->findChild<QLabel*>() : nullptr)
      text = label->text();
    files_when_shown = RawFiles();
  }
  void CloseBusy() override {
    visible_when_closed = busy_notice() && busy_notice()->isVisible();
    files_when_closed = RawFiles();
    QtFrontEnd::CloseBusy();
  }

  int RawFiles() const {
    std::error_code ec;
    int n = 0;
    for (auto it = fs::directory_iterator(smr_, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
      n += it->path().extension() == ".raw";
    return n;
  }

  int shown = 0;
  bool visible_when_shown = false;
  bool visible_when_closed = false;
  QString text;
  int files_when_shown = -1;
  int files_when_closed = -1;

 private:
  fs::path smr_;
};

EdfBuilder OneSignal(std::int64_t records = 2) {
  EdfBuilder b;
  b.records = records;
  b.AddSignal();
  return b;
}

// Runs `act` on the first modal dialog of type T to come up (polling, so it does not matter
// whether the dialog is shown before or after the call). One not seen within five seconds,
// or left open by `act`, is rejected and counted in *stuck.
template <typename T>
void WhenModal(std::function<void(T*)> act, int* stuck) {
  auto* poll = new QTimer;
  auto* waited = new QElapsedTimer;
  waited->start();
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [=] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      poll->stop();
      act(dialog);
      if (dialog->isVisible()) {
        ++*stuck;
        static_cast<QDialog*>(dialog)->reject();
      }
    } else if (waited->elapsed() > 5000) {
      ++*stuck;
      poll->stop();
      if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) other->reject();
    } else {
      return;
    }
    poll->deleteLater();
    delete waited;
  });
  poll->start();
}

}  // namespace

class PassTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempDir> tmp_;
  PassOptions opts_;
  fs::path smr_;
  // The user settings of the whole test case (the open dialog's last folder): never the real
  // user's.
  TempDir settings_;

  QString WriteEdf(const std::string& name, const EdfBuilder& b) {
    return P(b.Write(tmp_->path() / "in" / name));
  }

  // The montage of the channel tests: C3, C4, A1, A2 and Cz against a common reference.
  QString Montage(const std::string& name = "montage.edf") {
    EdfBuilder b;
    b.records = 2;
    for (const char* label :
         {"EEG C3-REF", "EEG C4-REF", "EEG A1-REF", "EEG A2-REF", "EEG CZ-REF"}) {
      corvane::testing::EdfSignalSpec s;
      s.label = label;
      b.AddSignal(s);
    }
    montage_ = b;
    return WriteEdf(name, b);
  }
  EdfBuilder montage_;

 private Q_SLOTS:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, P(settings_.path()));
  }
  void init() {
    tmp_ = std::make_unique<TempDir>();
    opts_ = PassOptions{};
    opts_.root = (tmp_->path() / "root").string();
    smr_ = tmp_->path() / "root" / "clients" / "IMPORT" / "SMR";
  }
  void cleanup() {
    QVERIFY(VisibleTopLevel(kFormWindowName) == nullptr);
    QVERIFY(VisibleTopLevel(kBusyWindowName) == nullptr);
    tmp_.reset();
  }

  void cancellingTheFirstDialogEndsWithoutWriting() {
    Script script;
    WatchedFrontEnd fe(script.dialogs(), smr_);
    corvane::importer::doall(fe, opts_);
    QCOMPARE(script.pick_calls, 1);
    QVERIFY(script.forms_shown.empty());
    QVERIFY(script.told.isEmpty());
    QVERIFY(!fs::exists(opts_.root));
  }

  void onePassWritesWhileTheBusyNoticeShowsThenEnds() {
    const EdfBuilder edf = OneSignal();
    Script script;
    script.picks = {{WriteEdf("a.edf", edf)}};
    script.form_actions = {Ok({{"ucode", "  C42 "},
                               {"uname", "Jane Doe"},
                               {"usex", "F"},
                               {"comment", " first session "}})};
    WatchedFrontEnd fe(script.dialogs(), smr_);
    corvane::importer::doall(fe, opts_);

    QCOMPARE(script.pick_calls, 2);  // back to the dialog after the write, then Cancel
    QCOMPARE(script.told, QStringList());
    QCOMPARE(script.forms_shown.size(), std::size_t{1});
    const auto& shown = script.forms_shown[0];
    QCOMPARE(shown.at("ucode"), QStringLiteral("IMPORT"));
    QCOMPARE(shown.at("uname"), QStringLiteral("IMPORT"));
    QCOMPARE(shown.at("ubdate"), QStringLiteral("5/6/2004"));
    QCOMPARE(shown.at("usex"), QStringLiteral("M"));
    QCOMPARE(shown.at("comment"), QStringLiteral("09/16/2015 20:35:00"));
    const fs::path dest = shown.at("filename").toStdString();
    QCOMPARE(P(dest.parent_path()), P(smr_));
    QVERIFY(dest.filename().string().starts_with("IMPORT"));

    // The notice was up, with its message, from before the write until after it.
    QCOMPARE(fe.shown, 1);
    QVERIFY(fe.visible_when_shown);
    QCOMPARE(fe.text, QStringLiteral("Creating data file"));
    QCOMPARE(fe.files_when_shown, 0);
    QVERIFY(fe.visible_when_closed);
    QCOMPARE(fe.files_when_closed, 1);
    QVERIFY(fe.busy_notice() == nullptr);

    const auto raw = ParseRaw(dest);
    QVERIFY(raw.has_value());
    QCOMPARE(raw->version, std::uint16_t{106});
    QCOMPARE(Q(raw->code), QStringLiteral("C42"));
    QCOMPARE(Q(raw->name), QStringLiteral("Jane Doe"));
    QCOMPARE(Q(raw->comment), QStringLiteral("first session"));
    QCOMPARE(raw->channels.size(), std::size_t{2});
    QVERIFY(raw->channels[0] == edf.SamplesOf(0));
    QVERIFY(raw->channels[1] == std::vector<std::int16_t>(edf.SamplesOf(0).size(), 0));
  }

  void passesRepeatUntilTheDialogIsCancelled() {
    Script script;
    script.picks = {{WriteEdf("a.edf", OneSignal())}, {WriteEdf("b.edf", OneSignal(3))}};
    script.form_actions = {Ok(), Ok()};
    WatchedFrontEnd fe(script.dialogs(), smr_);
    corvane::importer::doall(fe, opts_);
    QCOMPARE(script.pick_calls, 3);
    QCOMPARE(fe.RawFiles(), 2);
    QCOMPARE(script.forms_shown.size(), std::size_t{2});
    // The second pass is offered the next free name.
    QVERIFY(script.forms_shown[0].at("filename") != script.forms_shown[1].at("filename"));
  }

  void badDateShowsTheFormAgainWithTheTypedBirthdate() {
    Script script;
    script.picks = {{WriteEdf("a.edf", OneSignal())}};
    script.form_actions = {
        Ok({{"ubdate", " 31/31/2004 "},
            {"uname", "Edited"},
            {"ucode", "E1"},
            {"comment", "edited"},
            {"usex", "F"}}),
        Ok({{"ubdate", "1/2/1990"}}),
    };
    WatchedFrontEnd fe(script.dialogs(), smr_);
    corvane::importer::doall(fe, opts_);

    QCOMPARE(script.forms_shown.size(), std::size_t{2});
    const auto& first = script.forms_shown[0];
    const auto& again = script.forms_shown[1];
    QCOMPARE(again.at("ubdate"), QStringLiteral("31/31/2004"));  // kept, stripped
    QCOMPARE(again.at("usex"), QStringLiteral("F"));
    QCOMPARE(again.at("uname"), QStringLiteral("IMPORT"));  // the other edits are gone
    QCOMPARE(again.at("ucode"), QStringLiteral("IMPORT"));
    QCOMPARE(again.at("comment"), first.at("comment"));
    QCOMPARE(again.at("filename"), first.at("filename"));
    QCOMPARE(fe.RawFiles(), 1);
    const auto raw = ParseRaw(again.at("filename").toStdString());
    QVERIFY(raw.has_value());
    QCOMPARE(Q(raw->name), QStringLiteral("IMPORT"));
    QVERIFY(raw->jdob != 0);
  }

  void emptyDestinationShowsTheFormAgain() {
    Script script;
    script.picks = {{WriteEdf("a.edf", OneSignal())}};
    script.form_actions = {Ok({{"filename", "   "}, {"uname", "Edited"}}), Cancel()};
    WatchedFrontEnd fe(script.dialogs(), smr_);
    corvane::importer::doall(fe, opts_);
    QCOMPARE(script.forms_shown.size(), std::size_t{2});
    QVERIFY(!script.forms_shown[1].at("filename").isEmpty());  // named afresh
    QCOMPARE(script.forms_shown[1].at("uname"), QStringLiteral("IMPORT"));
    QCOMPARE(script.pick_calls, 2);  // Cancel went back to the dialog
    QCOMPARE(fe.RawFiles(), 0);
    QCOMPARE(fe.shown, 0);
    // The refusal was told before the form came back.
    QCOMPARE(script.told_when_shown, (std::vector<int>{0, 1}));
    QVERIFY2(script.told[0].startsWith("no filename"), qPrintable(script.told[0]));
  }

  // Whether an existing destination is replaced is the pass's table
  // (PassDetailsTest.ExistingDestinationIsReplacedOnlyWhenAllowed); the desktop converter adds
  // the question, which names the destination, and takes its answer.
  void existingDestinationIsReplacedOnlyWhenConfirmed() {
    const QString a = WriteEdf("a.edf", OneSignal());
    Script script;
    script.picks = {{a}, {a}, {a}};
    QString first_dest;
    script.form_actions = {
        [&first_dest](QWidget* form) {
          first_dest = Entry(form, "filename")->text();
          Ok({{"comment", "one"}})(form);
        },
        // Second pass: type the first recording's name, decline, then cancel the form.
        [&first_dest](QWidget* form) {
          Ok({{"filename", first_dest}, {"comment", "two"}})(form);
        },
        Cancel(),
        // Third pass: type it again and confirm.
        [&first_dest](QWidget* form) {
          Ok({{"filename", first_dest}, {"comment", "three"}})(form);
        },
    };
    script.answers = {false, true};
    WatchedFrontEnd fe(script.dialogs(), smr_);
    corvane::importer::doall(fe, opts_);

    QCOMPARE(script.asked.size(), 2);
    QVERIFY(script.asked[0].contains(first_dest));
    const auto raw = ParseRaw(first_dest.toStdString());
    QVERIFY(raw.has_value());
    QCOMPARE(Q(raw->comment), QStringLiteral("three"));
  }

  // A failure the loop does not print: a message box, nothing written, and back to the dialog.
  void failureShowsAMessageAndReturnsToTheDialog_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("missing file") << 0;
    QTest::newRow("ends before its declared data") << 1;
    QTest::newRow("start date cannot be read") << 2;
    QTest::newRow("store cannot be created") << 3;
  }
  void failureShowsAMessageAndReturnsToTheDialog() {
    QFETCH(int, kind);
    QString file = P(tmp_->path() / "in" / "x.edf");
    if (kind == 1) {
      EdfBuilder b = OneSignal(4);
      corvane::Bytes bytes = b.Build();
      bytes.resize(bytes.size() - 512 - 100);  // ends inside record 3 of 4
      corvane::testing::WriteFile(file.toStdString(), bytes);
    } else if (kind == 2) {
      EdfBuilder b = OneSignal();
      b.start_date = "99.99.99";
      b.recording = "Startdate X X X X";
      WriteEdf("x.edf", b);
    } else if (kind == 3) {
      WriteEdf("x.edf", OneSignal());
      corvane::testing::WriteFile(tmp_->path() / "root", "a file where a folder must go");
    }
    Script script;
    script.picks = {{file}};
    WatchedFrontEnd fe(script.dialogs(), smr_);
    corvane::importer::doall(fe, opts_);

    QCOMPARE(script.told.size(), 1);
    if (kind != 3) QVERIFY2(script.told[0].contains("x.edf"), qPrintable(script.told[0]));
    QVERIFY(script.told[0].contains("\n\n"));  // what happened, then what to do
    QCOMPARE(script.pick_calls, 2);
    QCOMPARE(fe.shown, 0);
    QCOMPARE(fe.RawFiles(), 0);
  }

  // OK at once writes what a plain command-line import of the same file writes.
  void okAtOnceWritesWhatTheCommandLineWrites() {
    const QString file = Montage();
    Script script;
    script.picks = {{file}};
    script.form_actions = {Ok()};
    WatchedFrontEnd fe(script.dialogs(), smr_);
    corvane::importer::doall(fe, opts_);
    QCOMPARE(fe.RawFiles(), 1);
    const fs::path gui = script.forms_shown[0].at("filename").toStdString();

    const fs::path cli = tmp_->path() / "cli.raw";
    QProcess corvane;
    corvane.start(QStringLiteral(CORVANE_BIN_DIR "/corvane"),
                  {"import", "--root", P(tmp_->path() / "cli-root"), "--out", P(cli), file});
    QVERIFY(corvane.waitForFinished(60000));
    QCOMPARE(corvane.exitCode(), 0);
    QVERIFY(corvane::testing::ReadFile(gui) == corvane::testing::ReadFile(cli));
  }

  // A site chosen in a row is what the recording holds, under that site, and the box of the
  // recording written names it with its signals, the path and the length.
  void choosingASiteChangesTheWrittenRecording() {
    const QString file = Montage();
    Script script;
    script.picks = {{file}};
    script.form_actions = {[](QWidget* form) {
      form->findChild<QComboBox*>("channel1")->setCurrentText("C4-A2");
      form->findChild<QComboBox*>("channel2")->setCurrentText("Cz");
      Press(form, kOkButtonName);
    }};
    WatchedFrontEnd fe(script.dialogs(), smr_);
    corvane::importer::doall(fe, opts_);
    QCOMPARE(script.told, QStringList());
    const fs::path dest = script.forms_shown[0].at("filename").toStdString();
    const auto raw = ParseRaw(dest);
    QVERIFY(raw.has_value());
    QCOMPARE(raw->labels, (std::vector<std::string>{"C4-A2", "Cz"}));
    std::vector<std::int16_t> c4_a2(montage_.SamplesOf(1).size());
    for (std::size_t i = 0; i < c4_a2.size(); ++i)
      c4_a2[i] = std::int16_t(montage_.SamplesOf(1)[i] - montage_.SamplesOf(3)[i]);
    QVERIFY(raw->channels[0] == c4_a2);
    QVERIFY(raw->channels[1] == montage_.SamplesOf(4));

    QCOMPARE(script.informed.size(), 1);
    const QString box = script.informed[0];
    QVERIFY2(box.contains(P(dest)), qPrintable(box));
    QVERIFY2(box.contains("C4-A2: EEG C4-REF - EEG A2-REF of montage.edf"), qPrintable(box));
    QVERIFY2(box.contains("Cz: EEG CZ-REF of montage.edf"), qPrintable(box));
    QVERIFY2(box.contains("0:00:02"), qPrintable(box));
    QCOMPARE(script.pick_calls, 2);  // the box, then the next file dialog
  }

  // Every outcome that writes nothing says so in a box, with what to do next.
  void eachFailureHasAMessageBox_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("five files") << "five" << QStringList{"wrong structure 5", "1 to 4"};
    QTest::newRow("bad date") << "date" << QStringList{"31/31/2004", "MM/DD/YYYY"};
    QTest::newRow("channel gone") << "channel" << QStringList{"C3-A1", "=LABEL"};
    QTest::newRow("failed write") << "write" << QStringList{"no-such-folder", "folder"};
    QTest::newRow("no EDF file") << "none" << QStringList{"EDF"};
  }
  void eachFailureHasAMessageBox() {
    QFETCH(QString, kind);
    QFETCH(QStringList, said);
    Script script;
    if (kind == "five") {
      QStringList five;
      for (int i = 0; i < 5; ++i) five << WriteEdf("f" + std::to_string(i) + ".edf", OneSignal());
      script.picks = {five};
      script.form_actions = {Ok()};
    } else if (kind == "date") {
      script.picks = {{WriteEdf("a.edf", OneSignal())}};
      script.form_actions = {Ok({{"ubdate", "31/31/2004"}}), Cancel()};
    } else if (kind == "channel") {
      // The file is replaced by one without A1 between the choice and OK.
      const QString file = Montage();
      script.picks = {{file}};
      script.form_actions = {[file](QWidget* form) {
        form->findChild<QComboBox*>("channel1")->setCurrentText("C3-A1");
        EdfBuilder other = OneSignal();
        other.signals[0].label = "EEG C3-REF";
        other.Write(file.toStdString());
        Press(form, kOkButtonName);
      }};
    } else if (kind == "write") {
      script.picks = {{WriteEdf("a.edf", OneSignal())}};
      script.form_actions = {Ok({{"filename", P(tmp_->path() / "no-such-folder" / "x.raw")}})};
    } else {
      corvane::testing::WriteFile(tmp_->path() / "notes.txt", "not an EDF file");
      script.picks = {{P(tmp_->path() / "notes.txt")}};
    }
    WatchedFrontEnd fe(script.dialogs(), smr_);
    corvane::importer::doall(fe, opts_);

    QCOMPARE(script.told.size(), 1);
    const QString box = script.told[0];
    for (const QString& s : said) QVERIFY2(box.contains(s), qPrintable(box));
    QVERIFY(box.contains("\n\n"));  // what happened, then what to do
    QCOMPARE(script.informed, QStringList());
    QCOMPARE(fe.RawFiles(), 0);
    QCOMPARE(script.pick_calls, 2);
    if (kind == "date") {
      // Told before the form came back.
      QCOMPARE(script.told_when_shown, (std::vector<int>{0, 1}));
    }
  }

  // A selection longer than one recording keeps the user on the form: the reason beside the
  // length names the length and both ways out, OK waits, and a shorter Duration lets it go.
  void tooLongStaysOnTheFormUntilAShorterDuration() {
    EdfBuilder b;
    b.records = 9 * 3600;
    corvane::testing::EdfSignalSpec s;
    s.samples_per_record = 1;
    b.AddSignal(s);
    Script script;
    script.picks = {{WriteEdf("long.edf", b)}};
    bool ok_waited = false, ok_after = false;
    QString reason, reason_after;
    script.form_actions = {[&](QWidget* form) {
      auto* ok = form->findChild<QPushButton*>(Q(kOkButtonName));
      ok_waited = !ok->isEnabled();
      reason = form->findChild<QLabel*>(kTooLongName)->text();
      Press(form, kOkButtonName);  // ignored: the form stays
      form->findChild<QLineEdit*>(kDurationName)->setText("1:00:00");
      reason_after = form->findChild<QLabel*>(kTooLongName)->text();
      ok_after = ok->isEnabled();
      Press(form, kOkButtonName);
    }};
    WatchedFrontEnd fe(script.dialogs(), smr_);
    corvane::importer::doall(fe, opts_);

    QVERIFY(ok_waited);
    for (const char* said : {"9:00:00", "Duration", "Split into 90-minute"})
      QVERIFY2(reason.contains(said), qPrintable(reason));
    QCOMPARE(reason_after, QString());
    QVERIFY(ok_after);
    QCOMPARE(script.told, QStringList());
    QCOMPARE(script.forms_shown.size(), std::size_t{1});
    QCOMPARE(script.informed.size(), 1);
    QVERIFY2(script.informed[0].contains("1:00:00"), qPrintable(script.informed[0]));
    QCOMPARE(fe.RawFiles(), 1);
    QCOMPARE(script.pick_calls, 2);
  }

  // A four-site import of a two-hour 200 Hz recording in mV whose labels name the mastoid
  // reference ("EEG C3-M1"), split: its warnings are on the form in the user's words, and the
  // one box of the import repeats each of them once.
  void fourSiteImportOfALongFileShowsOneBox() {
    EdfBuilder b;
    b.records = 2 * 3600;
    for (const char* label : {"EEG C3-M1", "EEG C4-M2", "EEG P3-M1", "EEG P4-M2", "EEG O1-M2"}) {
      corvane::testing::EdfSignalSpec s;
      s.label = label;
      s.unit = "mV";
      s.phys_min = "-5";
      s.phys_max = "5";
      s.samples_per_record = 200;
      b.AddSignal(s);
    }
    corvane::testing::EdfSignalSpec notes;
    notes.label = "EDF Annotations";
    notes.samples_per_record = 30;
    b.AddSignal(notes);
    Script script;
    script.picks = {{WriteEdf("two-hours.edf", b)}};
    QString listed;
    QString makeup;
    script.form_actions = {[&](QWidget* form) {
      const char* rows[] = {"C3-A1", "C4-A2", "P3-A1", "P4-A2"};
      for (int r = 0; r < 4; ++r)
        form->findChild<QComboBox*>(QString::fromLatin1(kChannelName) + QString::number(r + 1))
            ->setCurrentText(rows[r]);
      listed = form->findChild<QLabel*>(kWarningsName)->text();
      makeup = form->findChild<QLabel*>(QString::fromLatin1(kMakeupName) + "1")->text();
      form->findChild<QCheckBox*>(kSplitName)->setChecked(true);
      Press(form, kOkButtonName);
    }};
    WatchedFrontEnd fe(script.dialogs(), smr_);
    corvane::importer::doall(fe, opts_);

    // One box for the whole import, and two recordings.
    QCOMPARE(script.told.size() + script.informed.size() + script.asked.size(), 1);
    QCOMPARE(script.informed.size(), 1);
    QCOMPARE(fe.RawFiles(), 2);
    QCOMPARE(makeup, QStringLiteral("C3-A1 = EEG C3-M1, 200 Hz, resampled to 256 Hz"));
    // The form's list is in the user's words.
    const QStringList form_lines = listed.split('\n');
    QVERIFY2(form_lines.size() >= 2, qPrintable(listed));
    for (const char* jargon : {"physMax", "digMax", "per count", "signal 1"})
      QVERIFY2(!listed.contains(jargon), qPrintable(listed));
    QVERIFY2(listed.contains("mV"), qPrintable(listed));
    QVERIFY2(listed.contains("mastoid"), qPrintable(listed));
    // The box repeats each of them, once, and no warning twice.
    const QString box = script.informed[0];
    QVERIFY2(box.contains("Warnings:"), qPrintable(box));
    for (const QString& line : form_lines) QCOMPARE(box.count(line), 1);
    QStringList box_lines = box.split('\n');
    box_lines.removeAll(QString());
    QCOMPARE(box_lines.removeDuplicates(), 0);
    QVERIFY2(box.contains("annotation"), qPrintable(box));  // the pass's own, not foreseen
    QVERIFY2(!box.contains("physMax"), qPrintable(box));
  }

  // The Comment follows Start while its default is kept, and the recording stores the
  // window's start.
  void commentFollowsStart() {
    Script script;
    script.picks = {{WriteEdf("a.edf", OneSignal(4))}};
    QString shown;
    script.form_actions = {[&](QWidget* form) {
      form->findChild<QLineEdit*>(kStartName)->setText("2");
      shown = Entry(form, "comment")->text();
      Press(form, kOkButtonName);
    }};
    WatchedFrontEnd fe(script.dialogs(), smr_);
    corvane::importer::doall(fe, opts_);
    QCOMPARE(shown, QStringLiteral("09/16/2015 20:35:02"));
    const auto raw = ParseRaw(script.forms_shown[0].at("filename").toStdString());
    QVERIFY(raw.has_value());
    QCOMPARE(Q(raw->comment), QStringLiteral("09/16/2015 20:35:02"));
  }

  // The open dialog starts in the folder of the last pick, in the same run and (through the
  // user's settings) the next.
  void openDialogStartsInTheFolderOfTheLastPick() {
    TempDir dir;
    corvane::testing::WriteFile(dir / "a.edf", "x");
    int stuck = 0;
    WhenModal<QFileDialog>(
        [&](QFileDialog* dialog) {
          dialog->setDirectory(P(dir.path()));
          if (auto* typed = dialog->findChild<QLineEdit*>("fileNameEdit"))
            typed->setText(QStringLiteral("a.edf"));
          static_cast<QDialog*>(dialog)->accept();
        },
        &stuck);
    QCOMPARE(ShowOpenDialog(), QStringList{P(dir / "a.edf")});
    QString opened_in;
    WhenModal<QFileDialog>(
        [&](QFileDialog* dialog) {
          opened_in = dialog->directory().absolutePath();
          static_cast<QDialog*>(dialog)->reject();
        },
        &stuck);
    QCOMPARE(ShowOpenDialog(), QStringList());
    QCOMPARE(stuck, 0);
    QCOMPARE(opened_in, QDir(P(dir.path())).absolutePath());
    // The next run reads it from the settings file, kept under the test's own location.
    QSettings next_run(QSettings::IniFormat, QSettings::UserScope, kSettingsOrganization,
                       kSettingsApplication);
    QCOMPARE(QDir(next_run.value(kLastFolderKey).toString()).absolutePath(), opened_in);
    QVERIFY2(next_run.fileName().startsWith(P(settings_.path())), qPrintable(next_run.fileName()));
  }

  // The box of a recording written is closed by Enter, under the failure boxes' title.
  void writtenBoxClosesWithEnter() {
    int stuck = 0;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModal<QMessageBox>(
        [&](QMessageBox* box) {
          title = box->windowTitle();
          icon = box->icon();
          QTest::keyClick(box, Qt::Key_Return);
        },
        &stuck);
    ShowInformation("The recording was written.");
    QCOMPARE(stuck, 0);
    QCOMPARE(title, QStringLiteral("Corvane import"));
    QCOMPARE(icon, QMessageBox::Information);
  }

  void openDialogHasTitleFiltersAndMultipleSelection() {
    TempDir dir;
    for (const char* name : {"a.edf", "b.EDF", "c.Edf", "d.txt", "e.edf.bak"})
      corvane::testing::WriteFile(dir / name, "x");
    QString title;
    QStringList filters;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QStringList listed;
    int stuck = 0;
    WhenModal<QFileDialog>(
        [&](QFileDialog* dialog) {
          title = dialog->windowTitle();
          filters = dialog->nameFilters();
          mode = dialog->fileMode();
          dialog->setDirectory(P(dir.path()));
          auto* view = dialog->findChild<QAbstractItemView*>("listView");
          if (view != nullptr) {
            // Wait for the directory to be read, then collect what the EDF filter lets through.
            QTRY_VERIFY_WITH_TIMEOUT(view->model()->rowCount(view->rootIndex()) >= 3, 5000);
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
              listed << view->model()->index(r, 0, view->rootIndex()).data().toString();
          }
          // Two files typed as the dialog itself writes a multiple selection.
          if (auto* typed = dialog->findChild<QLineEdit*>("fileNameEdit"))
            typed->setText(QStringLiteral("\"a.edf\" \"b.EDF\""));
          static_cast<QDialog*>(dialog)->accept();  // public in QDialog
        },
        &stuck);
    const QStringList picked = ShowOpenDialog();
    QCOMPARE(title, QStringLiteral("Get a single EDF file (or paired files)"));
    QCOMPARE(filters, (QStringList{"EDF files (*.edf *.EDF)", "All files (*.*)"}));
    QCOMPARE(mode, QFileDialog::ExistingFiles);
    listed.sort(Qt::CaseInsensitive);
    QCOMPARE(listed, (QStringList{"a.edf", "b.EDF", "c.Edf"}));
    QCOMPARE(picked, (QStringList{P(dir / "a.edf"), P(dir / "b.EDF")}));
    QCOMPARE(stuck, 0);
  }

  void openDialogCancelledGivesNoFiles() {
    int stuck = 0;
    WhenModal<QFileDialog>([](QFileDialog* dialog) { static_cast<QDialog*>(dialog)->reject(); },
                           &stuck);
    QCOMPARE(ShowOpenDialog(), QStringList());
    QCOMPARE(stuck, 0);
  }

  void overwriteQuestionDefaultsToNo_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("answer");
    QTest::newRow("Enter takes the default") << int(Qt::Key_Return) << false;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    QTest::newRow("Yes button") << int(Qt::Key_Y) << true;
  }
  void overwriteQuestionDefaultsToNo() {
    QFETCH(int, key);
    QFETCH(bool, answer);
    int stuck = 0;
    WhenModal<QMessageBox>(
        [key](QMessageBox* box) {
          if (key == Qt::Key_Y) {
            box->button(QMessageBox::Yes)->click();
          } else {
            QTest::keyClick(box, Qt::Key(key));
          }
        },
        &stuck);
    QCOMPARE(AskYesNo("Replace it?"), answer);
    QCOMPARE(stuck, 0);
  }
};

QTEST_MAIN(PassTest)
#include "pass_test.moc"

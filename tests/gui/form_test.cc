// The details form and the busy notice on Qt's offscreen platform.
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <optional>
#include <string>

#include "gui/busy_notice.h"
#include "gui/details_form.h"
#include "importer/userinfo.h"

using corvane::importer::UserInfo;
using namespace corvane::gui;

namespace {

// Passes the length along because a string_view need not end in a null character.
QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The record the conversion pass hands to the form after setting its defaults.
UserInfo PassDefaults() {
  UserInfo u;
  u.filename = "/store/IMPORT/SMR/IMPORTF91F.raw";
  u.ucode = "IMPORT";
  u.uname = "IMPORT";
  u.ubdate = "5/6/2004";
  u.usex = "M";
  u.comment = "09/16/2015 20:35:00";
  // The form has no entries for the four fields from here on. They are filled in so that a
  // comparison of whole records shows whether they come back untouched; bdate and bsex differ from
  // ubdate and usex so that a mix-up would show.
  u.startdate = "09/16/2015";
  u.starttime = "20:35:00";
  u.bdate = "01/02/1970";
  u.bsex = "F";
  return u;
}

// Searches top-level windows only, so a form placed inside a host widget is not found. Returns
// null when no visible window has the name, which the tests also use to prove that a form is gone.
QWidget* VisibleTopLevel(std::string_view name) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == Q(name) && w->isVisible()) return w;
  }
  return nullptr;
}

QLineEdit* Entry(QWidget* form, std::string_view field) {
  return form->findChild<QLineEdit*>(Q(field));
}

// Set when a form had to be closed by RunForm's safety timer: the script did not end it.
bool g_form_timed_out = false;

// Runs GetUserInfo on `uinfo` and, once the form is up, `script` on its window (or on the
// frame's parent when `root` is given). A form the script leaves open is closed after a few
// seconds so a faulty form fails the test instead of hanging it.
std::optional<UserInfo> RunForm(const UserInfo& uinfo, const std::function<void(QWidget*)>& script,
                                QWidget* root = nullptr, bool* script_ran = nullptr) {
  // The zero timer cannot fire before an event loop runs, so the script starts inside GetUserInfo,
  // with the form already up. The lambda may capture by reference because this function does not
  // return until GetUserInfo does.
  QTimer::singleShot(0, [&] {
    QWidget* form = root ? root : VisibleTopLevel(kFormWindowName);
    // Without a form the script is skipped silently. Callers that pass script_ran check it
    // afterwards, so checks inside the script cannot pass merely by never running.
    if (form == nullptr) return;
    if (script_ran) *script_ran = true;
    script(form);
  });
  QTimer safety;
  safety.setSingleShot(true);
  // A script may delete the root while the form is running. The guarded pointer then turns null,
  // where the plain `root` would dangle when the timer fires.
  QPointer<QWidget> root_alive(root);
  QObject::connect(&safety, &QTimer::timeout, [root_alive] {
    g_form_timed_out = true;
    if (root_alive) root_alive->close();
    if (QWidget* form = VisibleTopLevel(kFormWindowName)) form->close();
  });
  safety.start(5000);
  // The safety timer lives on this stack frame, so it stops when the form has ended and cannot
  // close a form opened by a later test.
  return GetUserInfo(root, uinfo);
}

// A failed QVERIFY returns from this helper only: the test is marked as failed but the script goes
// on. If the missing button was to end the form, the safety timer closes it.
void Click(QWidget* form, std::string_view button) {
  QPushButton* b = form->findChild<QPushButton*>(Q(button));
  QVERIFY(b != nullptr);
  QTest::mouseClick(b, Qt::LeftButton);
}

}  // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each data row; a slot
// ending in _data supplies the rows for the slot of the same name. Form tests go through RunForm,
// which blocks in GetUserInfo while the script acts as the user. The timed-out flag is shared by
// all of them and is therefore cleared before and checked after each row.
class FormTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { g_form_timed_out = false; }
  void cleanup() { QVERIFY2(!g_form_timed_out, "the form did not end when the script ended it"); }

  void udoneSetsTheMarkForAnyCodeButOk_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("OK") << "OK" << false;
    QTest::newRow("CANX") << "CANX" << true;
    QTest::newRow("lower-case ok") << "ok" << true;
    QTest::newRow("empty") << "" << true;
  }
  void udoneSetsTheMarkForAnyCodeButOk() {
    QFETCH(QString, code);
    QFETCH(bool, cancelled);
    QEventLoop loop;
    FormMarks marks;
    const std::string code_text = code.toStdString();
    // Posted rather than called directly, because ending a loop that is not yet running has no
    // effect: exec() would then wait for the safety timer.
    QTimer::singleShot(0, [&] { udone(code_text, &loop, &marks); });
    QTimer safety;
    // Exits with 7 so that the comparison with 0 below can tell a timeout from an end by udone.
    QObject::connect(&safety, &QTimer::timeout, &loop, [&loop] { loop.exit(7); });
    safety.start(5000);
    QCOMPARE(loop.exec(), 0);  // ended by udone, not by the safety timer
    QCOMPARE(marks.cancelled, cancelled);
  }

  void rowsShowLabelsDefaultsAndWidths() {
    const UserInfo given = PassDefaults();
    QStringList labels;
    QList<int> entry_widths;
    // Measurements are collected while the form is up and compared after RunForm returns. A failed
    // check inside the script would leave the lambda before Cancel is clicked, and the form would
    // stay open until the safety timer.
    int label_min = 0, zero = 0, ok_min = 0, cancel_min = 0;
    bool ok_default = false;
    QStringList shown;
    bool ran = false;
    RunForm(
        given,
        [&](QWidget* form) {
          // The width of "0" in the form's own font is the unit for the character widths checked
          // below, so the test does not depend on the platform's font.
          zero = form->fontMetrics().horizontalAdvance(QLatin1Char('0'));
          for (const FormRow& row : kFormRows) {
            QLineEdit* e = Entry(form, row.object_name);
            // A missing entry is skipped here and reported by the count of entry_widths below.
            if (e == nullptr) continue;
            shown << e->text();
            entry_widths << e->width();
          }
          // Labels in reading order, top to bottom.
          QList<QLabel*> found = form->findChildren<QLabel*>();
          // findChildren returns the order of the object tree, which need not be the order on
          // screen, so the labels are sorted by their global height.
          std::sort(found.begin(), found.end(), [](QLabel* a, QLabel* b) {
            return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
          });
          for (QLabel* l : found) {
            labels << l->text();
            label_min = l->minimumWidth();
          }
          auto* ok = form->findChild<QPushButton*>(Q(kOkButtonName));
          auto* cancel = form->findChild<QPushButton*>(Q(kCancelButtonName));
          if (ok && cancel) {
            ok_min = ok->minimumWidth();
            cancel_min = cancel->minimumWidth();
            ok_default = ok->isDefault();
            QCOMPARE(ok->text(), QStringLiteral("OK"));
            QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
            QVERIFY(ok->mapToGlobal(QPoint()).x() < cancel->mapToGlobal(QPoint()).x());
          }
          Click(form, kCancelButtonName);
        },
        nullptr, &ran);
    QVERIFY(ran);
    QCOMPARE(labels, (QStringList{"Destination filename", "User code ID", "User fullname",
                                  "Birthdate (MM/DD/YYYY)", "Biological sex (M/F)", "Comment"}));
    QCOMPARE(shown, (QStringList{Q(given.filename), "IMPORT", "IMPORT", "5/6/2004", "M",
                                 "09/16/2015 20:35:00"}));
    // QCOMPARE returns on a mismatch, so the loop below indexes six existing widths. They were
    // appended in the order of kFormRows, which keeps both indexes in step.
    QCOMPARE(entry_widths.size(), 6);
    for (int i = 0; i < 6; ++i) {
      // Each entry is its row's number of characters wide, plus frame, and not much more.
      QVERIFY2(entry_widths[i] >= kFormRows[i].width_chars * zero, qPrintable(QString::number(i)));
      // The frame may add up to four zeros: if "0" is 8 pixels wide, an entry of 10 characters
      // must be between 80 and 112 pixels.
      QVERIFY2(entry_widths[i] <= kFormRows[i].width_chars * zero + 4 * zero,
               qPrintable(QString::number(i)));
    }
    QCOMPARE(label_min, kLabelWidthChars * zero);
    QCOMPARE(ok_min, kButtonWidthChars * zero);
    QCOMPARE(cancel_min, kButtonWidthChars * zero);
    QVERIFY(ok_default);
  }

  void okAtOnceReturnsTheGivenRecord() {
    const UserInfo given = PassDefaults();
    const auto got = RunForm(given, [](QWidget* form) { Click(form, kOkButtonName); });
    QVERIFY(got.has_value());
    QVERIFY(*got == given);  // includes the fields the form does not show
  }

  void valuesAreStripped_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown_from");  // the record's value
    QTest::addColumn<QString>("typed");       // then typed over it; empty: nothing typed
    QTest::addColumn<QString>("expected");
    QTest::newRow("given filename") << "filename"
                                    << "  /s/IMPORTF91F.raw \t"
                                    << ""
                                    << "/s/IMPORTF91F.raw";
    QTest::newRow("typed code") << "ucode"
                                << "IMPORT"
                                << "  ABC123  "
                                << "ABC123";
    QTest::newRow("typed name") << "uname"
                                << "IMPORT"
                                << "\tJane Doe "
                                << "Jane Doe";
    QTest::newRow("typed birthdate") << "ubdate"
                                     << "5/6/2004"
                                     << " 1/2/1990"
                                     << "1/2/1990";
    QTest::newRow("typed sex") << "usex"
                               << "M"
                               << " F "
                               << "F";
    QTest::newRow("inner spaces kept") << "comment"
                                       << ""
                                       << "  a  b  "
                                       << "a  b";
    QTest::newRow("only spaces") << "comment"
                                 << "x"
                                 << "    "
                                 << "";
    QTest::newRow("non-ASCII") << "uname"
                               << ""
                               << " Zoë Ørsted "
                               << "Zoë Ørsted";
  }
  void valuesAreStripped() {
    QFETCH(QString, field);
    QFETCH(QString, shown_from);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    // The row gives both the entry's object name and the pointer to the record field behind it, so
    // one data row can set, type into and read back the same field.
    const FormRow* row = nullptr;
    for (const FormRow& r : kFormRows) {
      if (Q(r.object_name) == field) row = &r;
    }
    QVERIFY(row != nullptr);
    UserInfo given = PassDefaults();
    given.*row->field = shown_from.toStdString();
    QString shown;
    const auto got = RunForm(given, [&](QWidget* form) {
      QLineEdit* e = Entry(form, row->object_name);
      QVERIFY(e != nullptr);
      shown = e->text();
      if (!typed.isEmpty()) {
        // Selects the shown text so that the typed text replaces it rather than being added to it.
        e->selectAll();
        bool ascii = true;
        for (QChar c : typed) ascii = ascii && c.unicode() < 0x80;
        if (ascii) {
          QTest::keyClicks(e, typed);
        } else {
          e->insert(typed);  // the test keyboard only types ASCII
        }
      }
      Click(form, kOkButtonName);
    });
    // Stripping happens twice: the given value is already stripped when it is shown, and the
    // entry's text is stripped again when the record is returned. The "given filename" row types
    // nothing, so it covers the first on its own.
    QCOMPARE(shown, shown_from.trimmed());
    QVERIFY(got.has_value());
    QCOMPARE(Q((*got).*row->field), expected);
  }

  // Every way out of the form: which ones confirm, with the typed text.
  void endings_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("OK button") << "ok" << true;
    for (const FormRow& r : kFormRows) {
      QTest::newRow(qPrintable("Enter in " + Q(r.object_name)))
          << "enter:" + Q(r.object_name) << true;
    }
    QTest::newRow("Return on OK") << "return-on-ok" << true;
    QTest::newRow("Cancel button") << "cancel" << false;
    QTest::newRow("Escape in entry") << "escape" << false;
    QTest::newRow("window closed") << "close" << false;
  }
  void endings() {
    QFETCH(QString, how);
    QFETCH(bool, confirmed);
    // The form may be hidden or deleted once GetUserInfo returns; the guarded pointer lets the
    // check below accept either.
    QPointer<QWidget> seen;
    const auto got = RunForm(PassDefaults(), [&](QWidget* form) {
      seen = form;
      QLineEdit* name = Entry(form, "uname");
      name->selectAll();
      QTest::keyClicks(name, "Typed Name");
      if (how == "ok") {
        Click(form, kOkButtonName);
      } else if (how.startsWith("enter:")) {
        // Drops the six characters of "enter:", so "enter:uname" presses Return in the entry named
        // "uname".
        QTest::keyClick(Entry(form, how.mid(6).toStdString()), Qt::Key_Return);
      } else if (how == "return-on-ok") {
        auto* ok = form->findChild<QPushButton*>(Q(kOkButtonName));
        ok->setFocus();
        QTest::keyClick(ok, Qt::Key_Return);
      } else if (how == "cancel") {
        Click(form, kCancelButtonName);
      } else if (how == "escape") {
        QTest::keyClick(Entry(form, "ucode"), Qt::Key_Escape);
      } else if (how == "close") {
        // close() returns false when the window refuses the close event, so this also checks that
        // the form lets itself be closed.
        QVERIFY(form->close());
      }
    });
    QCOMPARE(got.has_value(), confirmed);
    if (confirmed) QCOMPARE(Q(got->uname), QStringLiteral("Typed Name"));
    QVERIFY(seen.isNull() || !seen->isVisible());  // the form is gone either way
    QVERIFY(VisibleTopLevel(kFormWindowName) == nullptr);
  }

  void formInARootIsRemovedAfterwards() {
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    layout->addWidget(new QLabel("host"));
    root.show();
    // QLabel derives from QFrame, so the host label is counted and the number is 1, not 0. A form
    // frame left behind would make it 2.
    const int children_before = root.findChildren<QFrame*>(Qt::FindDirectChildrenOnly).size();
    bool ran = false;
    const auto got = RunForm(
        PassDefaults(),
        [&](QWidget* host) {
          QVERIFY(Entry(host, "filename") != nullptr);
          QVERIFY(VisibleTopLevel(kFormWindowName) == nullptr);  // no window of its own
          Click(host, kOkButtonName);
        },
        &root, &ran);
    QVERIFY(ran);
    QVERIFY(got.has_value());
    QVERIFY(Entry(&root, "filename") == nullptr);
    QCOMPARE(root.findChildren<QFrame*>(Qt::FindDirectChildrenOnly).size(), children_before);
  }

  void entriesDestroyedWithTheirWindowCountAsCancel() {
    // Allocated on the heap because the script deletes it, and with it the form's entries, while
    // GetUserInfo is still running. The call must then return no record instead of reading the
    // destroyed entries.
    auto* root = new QWidget;
    root->show();
    QPointer<QWidget> alive(root);
    bool ran = false;
    const auto got = RunForm(
        PassDefaults(), [&](QWidget* host) { delete host; }, root, &ran);
    QVERIFY(ran);
    QVERIFY(alive.isNull());
    QVERIFY(!got.has_value());
  }

  void busyNoticeIsDrawnAtOnceAndClosedWhenDropped() {
    std::unique_ptr<QWidget> notice = TellBusy(nullptr, "Creating data file");
    QVERIFY(notice != nullptr);
    // Visible, mapped and showing the message without any event loop having run since.
    QVERIFY(notice->isVisible());
    QVERIFY(notice->windowHandle() != nullptr && notice->windowHandle()->isExposed());
    QCOMPARE(VisibleTopLevel(kBusyWindowName), notice.get());
    auto* label = notice->findChild<QLabel*>();
    QVERIFY(label != nullptr);
    QCOMPARE(label->text(), QStringLiteral("Creating data file"));
    // A QLabel is a QFrame too, so this lookup could also match the label; the shape and shadow
    // checks apply to the first match.
    auto* frame = notice->findChild<QFrame*>();
    QVERIFY(frame != nullptr);
    QCOMPARE(frame->frameShape(), QFrame::Box);
    QCOMPARE(frame->frameShadow(), QFrame::Raised);

    // The caller owns the notice, and dropping the pointer is what closes it. The window must be
    // gone at once, without an event loop running.
    notice.reset();
    QVERIFY(VisibleTopLevel(kBusyWindowName) == nullptr);
  }
};

QTEST_MAIN(FormTest)
#include "form_test.moc"

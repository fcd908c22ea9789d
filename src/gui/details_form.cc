#include "gui/details_form.h"

#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

#include "form/form.h"
#include "gui/command.h"
#include "gui/import_panel.h"
#include "importer/form_fields.h"
#include "util/text.h"

namespace corvane::gui {

namespace {

QString ToQString(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Runs `on_cancel` when the watched window is closed or Escape reaches the watched frame (a
// line edit passes Escape on to its parent). The close itself goes ahead.
class CancelWatcher : public QObject {
 public:
  CancelWatcher(QWidget* window, QWidget* frame, std::function<void()> on_cancel)
      : window_(window), frame_(frame), on_cancel_(std::move(on_cancel)) {
    window_->installEventFilter(this);
    if (frame_ != window_) frame_->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Close) {
      on_cancel_();
      return false;
    }
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      on_cancel_();
      return true;
    }
    return false;
  }

 private:
  QPointer<QWidget> window_;
  QPointer<QWidget> frame_;
  std::function<void()> on_cancel_;
};

}  // namespace

void udone(std::string_view code, QEventLoop* form, FormMarks* marks) {
  if (code != "OK" && marks != nullptr) marks->cancelled = true;
  if (form != nullptr) form->quit();
}

int CharsWidth(const QWidget& widget, int chars) {
  return widget.fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars;
}

namespace {

// Where the form stands: a top-level window of its own, or a frame in the caller's root.
struct Container {
  std::unique_ptr<QWidget> own_window;  // null when the frame is in the caller's root
  QFrame* frame = nullptr;
  QWidget* window = nullptr;  // the window the frame is shown in
};

Container MakeContainer(QWidget* root) {
  Container c;
  if (root == nullptr) {
    c.own_window = std::make_unique<QWidget>(nullptr, Qt::Window);
    c.own_window->setObjectName(ToQString(kFormWindowName));
    c.own_window->setWindowTitle(QObject::tr(kFormTitle));
    c.frame = new QFrame(c.own_window.get());
    auto* outer = new QVBoxLayout(c.own_window.get());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(c.frame);
    c.window = c.own_window.get();
  } else {
    c.frame = new QFrame(root);
    if (root->layout() != nullptr) root->layout()->addWidget(c.frame);
    c.window = root->window();
  }
  return c;
}

using Entries = std::array<QPointer<QLineEdit>, kFormRows.size()>;
// OK and Cancel: udone with their code, the form's loop and its mark.
using FormCommand = Command<decltype(&udone), const char*, QEventLoop*, FormMarks*>;

// The rows in a frame of `parent`: label in column 0, entry in column 1 (pre-filled from `uinfo`,
// stripped), both kept to the west. Enter in an entry calls `submit`.
QFrame* MakeRows(QFrame* parent, const importer::UserInfo& uinfo,
                 const std::function<void()>& submit, Entries* entries) {
  auto* grid_frame = new QFrame(parent);
  auto* grid = new QGridLayout(grid_frame);
  for (std::size_t r = 0; r < kFormRows.size(); ++r) {
    const FormRow& row = kFormRows[r];
    // The labels are the converter's texts (null-terminated literals), shown translated.
    auto* label = new QLabel(QObject::tr(row.label.data()), grid_frame);
    label->setMinimumWidth(CharsWidth(*label, kLabelWidthChars));
    auto* entry = new QLineEdit(ToQString(uinfo.*row.field).trimmed(), grid_frame);
    entry->setObjectName(ToQString(row.object_name));
    const int frame_px = 2 * entry->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    entry->setFixedWidth(CharsWidth(*entry, row.width_chars) + frame_px + 4);
    grid->addWidget(label, static_cast<int>(r), 0, Qt::AlignLeft);
    grid->addWidget(entry, static_cast<int>(r), 1, Qt::AlignLeft);
    QObject::connect(entry, &QLineEdit::returnPressed, submit);
    (*entries)[r] = entry;
  }
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(static_cast<int>(kFormRows.size()), 1);
  return grid_frame;
}

// The buttons in a frame of `parent`, OK then Cancel, from the left; *ok_button is OK.
QFrame* MakeButtons(QFrame* parent, const FormCommand& ok, const FormCommand& cancel,
                    QPushButton** ok_button) {
  auto* button_frame = new QFrame(parent);
  auto* buttons = new QHBoxLayout(button_frame);
  auto* ok_b = new QPushButton(QObject::tr(form::texts::kOk), button_frame);
  ok_b->setObjectName(ToQString(kOkButtonName));
  ok_b->setDefault(true);
  auto* cancel_b = new QPushButton(QObject::tr(form::texts::kCancel), button_frame);
  cancel_b->setObjectName(ToQString(kCancelButtonName));
  for (QPushButton* b : {ok_b, cancel_b}) {
    b->setMinimumWidth(CharsWidth(*b, kButtonWidthChars));
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  QObject::connect(ok_b, &QPushButton::clicked, [&ok] { ok(); });
  QObject::connect(cancel_b, &QPushButton::clicked, [&cancel] { cancel(); });
  *ok_button = ok_b;
  return button_frame;
}

// Shows the form and puts the cursor at the end of the first entry.
void ShowForm(const Container& c, const Entries& entries) {
  c.frame->show();
  if (c.own_window) {
    c.own_window->show();
    c.own_window->raise();
    c.own_window->activateWindow();
  }
  if (entries[0]) {
    entries[0]->setFocus();
    entries[0]->end(false);
  }
}

// `uinfo` with each row's field set to its entry's stripped text; nullopt when an entry went with
// its window (as for Cancel).
std::optional<importer::UserInfo> ReadEntries(const importer::UserInfo& uinfo,
                                              const Entries& entries) {
  importer::UserInfo result = uinfo;
  for (std::size_t r = 0; r < kFormRows.size(); ++r) {
    if (!entries[r]) return std::nullopt;
    result.*kFormRows[r].field = entries[r]->text().trimmed().toStdString();
  }
  return result;
}

constexpr std::size_t kBirthdateRow = importer::FormFieldIndex(&importer::UserInfo::ubdate);
constexpr std::size_t kSexRow = importer::FormFieldIndex(&importer::UserInfo::usex);
constexpr int kPatientGapChars = 4;
constexpr std::size_t kCommentRow = importer::FormFieldIndex(&importer::UserInfo::comment);

// Beside the birthdate and sex rows of `grid_frame`: what `patient` says of them, and a button
// that copies it into their entries. Nothing when the file says neither.
void AddFilePatient(QFrame* grid_frame, const form::FilePatient& patient, const Entries& entries) {
  auto* grid = qobject_cast<QGridLayout*>(grid_frame->layout());
  if (grid == nullptr || patient.empty()) return;
  auto* line = new QLabel(ToQString(form::PatientLine(patient)), grid_frame);
  line->setObjectName(ToQString(kFilePatientName));
  auto* use = new QPushButton(QObject::tr(form::texts::kUseThese), grid_frame);
  use->setObjectName(ToQString(kUseFilePatientName));
  use->setToolTip(QObject::tr(form::texts::kUseTheseTip));
  // In the entries' column, right of the birthdate entry (the widest of the two): a layout
  // only, so the entries beneath its margin still take the mouse.
  auto* beside = new QHBoxLayout;
  const FormRow& birthdate = kFormRows[kBirthdateRow];
  beside->addSpacing(CharsWidth(*line, birthdate.width_chars + kPatientGapChars));
  beside->addWidget(line);
  beside->addWidget(use);
  beside->addStretch(1);
  grid->addLayout(beside, static_cast<int>(kBirthdateRow), 1, 2, 1, Qt::AlignVCenter);
  QObject::connect(use, &QPushButton::clicked, grid_frame, [patient, entries] {
    if (entries[kBirthdateRow] && !patient.birthdate.empty())
      entries[kBirthdateRow]->setText(ToQString(patient.birthdate));
    if (entries[kSexRow] && !patient.sex.empty()) entries[kSexRow]->setText(ToQString(patient.sex));
  });
}

// The Comment the form proposes for the panel's Start; empty when it cannot be computed.
QString CommentForStart(const importer::UserInfo& uinfo, const ImportPanel& panel) {
  return ToQString(form::CommentAt(uinfo.startdate, uinfo.starttime, panel.startSeconds()));
}

// Hands the panel back to the caller without a parent, cut off from the form's OK button.
void ReleasePanel(ImportPanel* panel, QPushButton* ok_button) {
  panel->disconnect(ok_button);
  QObject::disconnect(panel, &ImportPanel::submitted, nullptr, nullptr);
  panel->hide();
  panel->setParent(nullptr);
}

}  // namespace

std::optional<importer::UserInfo> GetUserInfo(QWidget* root, const importer::UserInfo& uinfo,
                                              ImportPanel* import_panel) {
  // The loop and the mark outlive every widget and connection made below.
  QEventLoop loop;
  FormMarks marks;
  const FormCommand ok("udone", &udone, "OK", &loop, &marks);
  const FormCommand cancel("udone", &udone, "CANX", &loop, &marks);

  const Container container = MakeContainer(root);
  QFrame* frame = container.frame;
  QPointer<QFrame> frame_alive(frame);

  // OK, Enter in an entry, and Enter in the panel end the form only while OK is enabled.
  QPointer<QPushButton> ok_enabled;
  const std::function<void()> submit = [&ok, &ok_enabled] {
    if (ok_enabled && ok_enabled->isEnabled()) ok();
  };
  Entries entries;
  QFrame* grid_frame = MakeRows(frame, uinfo, submit, &entries);

  // The panel goes in before the buttons are made, so Tab reaches it after the entries and
  // before the buttons.
  QPointer<ImportPanel> panel(import_panel);
  if (panel) panel->setParent(frame);
  QPushButton* ok_button = nullptr;
  QFrame* button_frame = MakeButtons(frame, ok, cancel, &ok_button);
  ok_enabled = ok_button;

  // The Comment the form proposed, while the user leaves it so, follows the panel's Start.
  const bool comment_is_start =
      !uinfo.startdate.empty() && Strip(uinfo.comment) == uinfo.startdate + " " + uinfo.starttime;
  const QString proposed = entries[kCommentRow]->text();
  QString followed = proposed;
  if (panel) {
    AddFilePatient(grid_frame, panel->filePatient(), entries);
    if (comment_is_start) {
      const auto follow = [&uinfo, &entries, &followed, panel] {
        const QString next = panel ? CommentForStart(uinfo, *panel) : QString();
        if (next.isEmpty() || !entries[kCommentRow]) return;
        if (entries[kCommentRow]->text().trimmed() == followed) entries[kCommentRow]->setText(next);
        followed = next;
      };
      follow();
      QObject::connect(panel, &ImportPanel::startChanged, frame, follow);
    }
  }

  auto* column = new QVBoxLayout(frame);
  column->addWidget(grid_frame, 1);
  if (panel) {
    column->addWidget(panel, 0);
    ok_button->setEnabled(panel->isValid());
    QObject::connect(panel, &ImportPanel::validityChanged, ok_button, &QPushButton::setEnabled);
    QObject::connect(panel, &ImportPanel::submitted, submit);
  }
  column->addWidget(button_frame, 0);

  // Closing the window or pressing Escape counts as Cancel; so does losing the entries.
  CancelWatcher watcher(container.window, frame, [&cancel] { cancel(); });
  const QMetaObject::Connection lost =
      QObject::connect(frame, &QObject::destroyed, [&cancel] { cancel(); });
  ShowForm(container, entries);

  // Wait for OK, Enter, Cancel, Escape, the window closing or the entries going away; then
  // read the entries back (unless cancelled) and take the form down.
  loop.exec();
  std::optional<importer::UserInfo> result;
  if (!marks.cancelled) result = ReadEntries(uinfo, entries);
  if (result && comment_is_start && followed != proposed && ToQString(result->comment) == followed)
    result->comment = proposed.toStdString();

  QObject::disconnect(lost);
  if (panel) ReleasePanel(panel, ok_button);
  if (container.own_window) {
    container.own_window->hide();
  } else if (frame_alive) {
    delete frame_alive.data();
  }
  return result;
}

}  // namespace corvane::gui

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

#include "gui/command.h"
#include "gui/import_panel.h"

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

std::optional<importer::UserInfo> GetUserInfo(QWidget* root, const importer::UserInfo& uinfo,
                                              ImportPanel* import_panel) {
  // The loop and the mark outlive every widget and connection made below.
  QEventLoop loop;
  FormMarks marks;
  const Command ok("udone", &udone, "OK", &loop, &marks);
  const Command cancel("udone", &udone, "CANX", &loop, &marks);

  // The container: a top-level window of our own, or a frame in `root`.
  std::unique_ptr<QWidget> own_window;
  QFrame* frame = nullptr;
  if (root == nullptr) {
    own_window = std::make_unique<QWidget>(nullptr, Qt::Window);
    own_window->setObjectName(ToQString(kFormWindowName));
    own_window->setWindowTitle(QObject::tr(kFormTitle));
    frame = new QFrame(own_window.get());
    auto* outer = new QVBoxLayout(own_window.get());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
  } else {
    frame = new QFrame(root);
    if (root->layout() != nullptr) root->layout()->addWidget(frame);
  }
  QPointer<QFrame> frame_alive(frame);
  QWidget* window = own_window ? own_window.get() : root->window();

  // OK, Enter in an entry, and Enter in the panel end the form only while OK is enabled.
  QPointer<QPushButton> ok_enabled;
  const auto submit = [&ok, &ok_enabled] {
    if (ok_enabled && ok_enabled->isEnabled()) ok();
  };

  // The rows: label in column 0, entry in column 1, both kept to the west.
  auto* grid_frame = new QFrame(frame);
  auto* grid = new QGridLayout(grid_frame);
  std::array<QPointer<QLineEdit>, kFormRows.size()> entries;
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
    entries[r] = entry;
  }
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(static_cast<int>(kFormRows.size()), 1);

  // The panel goes in before the buttons are made, so Tab reaches it after the entries and
  // before the buttons.
  QPointer<ImportPanel> panel(import_panel);
  if (panel) panel->setParent(frame);

  // The buttons, OK then Cancel, from the left.
  auto* button_frame = new QFrame(frame);
  auto* buttons = new QHBoxLayout(button_frame);
  auto* ok_button = new QPushButton(QObject::tr("OK"), button_frame);
  ok_button->setObjectName(ToQString(kOkButtonName));
  ok_button->setDefault(true);
  ok_enabled = ok_button;
  auto* cancel_button = new QPushButton(QObject::tr("Cancel"), button_frame);
  cancel_button->setObjectName(ToQString(kCancelButtonName));
  for (QPushButton* b : {ok_button, cancel_button}) {
    b->setMinimumWidth(CharsWidth(*b, kButtonWidthChars));
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  QObject::connect(ok_button, &QPushButton::clicked, [&ok] { ok(); });
  QObject::connect(cancel_button, &QPushButton::clicked, [&cancel] { cancel(); });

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
  CancelWatcher watcher(window, frame, [&cancel] { cancel(); });
  const QMetaObject::Connection lost =
      QObject::connect(frame, &QObject::destroyed, [&cancel] { cancel(); });

  frame->show();
  if (own_window) {
    own_window->show();
    own_window->raise();
    own_window->activateWindow();
  }
  if (entries[0]) {
    entries[0]->setFocus();
    entries[0]->end(false);
  }

  // Wait for OK, Enter, Cancel, Escape, the window closing or the entries going away; then
  // read the entries back (unless cancelled) and take the form down.
  loop.exec();

  std::optional<importer::UserInfo> result;
  if (!marks.cancelled) {
    result = uinfo;
    for (std::size_t r = 0; r < kFormRows.size(); ++r) {
      if (!entries[r]) {  // the entry went with its window: as for Cancel
        result.reset();
        break;
      }
      (*result).*kFormRows[r].field = entries[r]->text().trimmed().toStdString();
    }
  }

  QObject::disconnect(lost);
  if (panel) {
    panel->disconnect(ok_button);
    QObject::disconnect(panel, &ImportPanel::submitted, nullptr, nullptr);
    panel->hide();
    panel->setParent(nullptr);
  }
  if (own_window) {
    own_window->hide();
  } else if (frame_alive) {
    delete frame_alive.data();
  }
  return result;
}

}  // namespace corvane::gui

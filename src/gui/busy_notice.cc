#include "gui/busy_notice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace corvane::gui {

namespace {

// How long TellBusy waits for the window system to map the notice before drawing it anyway.
constexpr int kExposeWaitMs = 500;

}  // namespace

std::unique_ptr<QWidget> TellBusy(QWidget* /*root*/, const QString& msg) {
  auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
  window->setObjectName(QString::fromLatin1(kBusyWindowName));

  auto* frame = new QFrame(window.get());
  frame->setFrameStyle(QFrame::Box | QFrame::Raised);  // Qt's ridge: a raised box
  frame->setLineWidth(1);
  frame->setMidLineWidth(1);
  auto* label = new QLabel(msg, frame);
  label->setAlignment(Qt::AlignCenter);
  label->setMargin(label->fontMetrics().height());

  auto* inner = new QVBoxLayout(frame);
  inner->addWidget(label, 1);
  auto* outer = new QVBoxLayout(window.get());
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame, 1);

  // Forced redraw: map the window, wait (briefly) until the window system exposes it, then
  // paint it now rather than at the next turn of an event loop that will not come.
  window->show();
  QElapsedTimer waited;
  waited.start();
  QWindow* handle = window->windowHandle();
  while (handle != nullptr && !handle->isExposed() && waited.elapsed() < kExposeWaitMs) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(2);
  }
  window->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QApplication::sync();
  return window;
}

}  // namespace corvane::gui

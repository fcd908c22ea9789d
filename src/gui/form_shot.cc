// corvane-form-shot: draws the import details form as corvane-import shows it for some EDF
// files into a PNG picture, for the README. It runs one real pass under the Corvane root of
// CORVANE_ROOT (or the built-in one) up to the form, sets the channel rows given, saves the
// picture of the form and cancels it, so nothing is written but the IMPORT client folders.
//
// Usage: corvane-form-shot OUT.png [--row TEXT]... FILE...
//   --row TEXT   the text of the next channel row, as typed in it (up to four)
// Runs on any Qt platform; QT_QPA_PLATFORM=offscreen needs no display.

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "gui/details_form.h"
#include "gui/import_panel.h"
#include "gui/qt_front_end.h"
#include "importer/pass.h"
#include "store/store.h"

namespace {

QWidget* VisibleForm() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String(corvane::gui::kFormWindowName.data()) && w->isVisible())
      return w;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments().mid(1);
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: corvane-form-shot OUT.png [--row TEXT]... FILE...\n");
    return 2;
  }
  const QString out = args[0];
  QStringList rows, files;
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--row") && i + 1 < args.size()) {
      rows << args[++i];
    } else {
      files << args[i];
    }
  }

  corvane::gui::Dialogs dialogs;
  dialogs.pick_files = [files, first = true]() mutable {
    if (!first) return QStringList();
    first = false;
    return files;
  };
  bool failed = false;
  dialogs.tell = [&failed](const QString& text, bool warning) {
    std::fprintf(stderr, "corvane-form-shot: %s\n", text.toLocal8Bit().constData());
    if (!warning) failed = true;
  };
  dialogs.ask = [](const QString&) { return false; };
  dialogs.inform = [](const QString&) {};
  corvane::gui::QtFrontEnd front_end(std::move(dialogs));

  bool saved = false;
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* form = VisibleForm();
    if (form == nullptr) return;
    poll.stop();
    for (int r = 0; r < rows.size(); ++r) {
      const QString name = QString::fromLatin1(corvane::gui::kChannelName) + QString::number(r + 1);
      if (auto* combo = form->findChild<QComboBox*>(name)) combo->setCurrentText(rows[r]);
    }
    form->adjustSize();
    QApplication::processEvents();
    saved = form->grab().save(out);
    if (auto* cancel =
            form->findChild<QPushButton*>(QLatin1String(corvane::gui::kCancelButtonName.data())))
      cancel->click();
  });
  poll.start();

  corvane::importer::PassOptions options;
  options.root = corvane::store::ResolveRoot(std::nullopt);
  corvane::importer::doall(front_end, options);
  if (!saved || failed) {
    std::fprintf(stderr, "corvane-form-shot: the form was not drawn\n");
    return 1;
  }
  std::printf("%s\n", QFile::encodeName(out).constData());
  return 0;
}

// corvane-import: the desktop converter. Shows the open-file dialog, converts the picked EDF
// files into a RAW recording in the client store, and asks again until the dialog is
// cancelled.
//
// Arguments: "DEBUG" anywhere turns on the diagnostic lines on standard output. The store root
// comes from CORVANE_ROOT, as for the command line. A debugging aid, "--pick FILE...", takes
// the files of the first pass from the arguments instead of the dialog; later passes ask as
// usual. "--help" and "--version" print their text and end before any window opens.

#include <QApplication>
#include <QFile>
#include <QObject>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/arguments.h"
#include "gui/qt_front_end.h"
#include "importer/pass.h"
#include "store/store.h"
#include "util/diagnostics.h"
#include "util/warning.h"

int main(int argc, char** argv) {
  std::vector<std::string> raw_args;
  for (int i = 1; i < argc; ++i) raw_args.emplace_back(argv[i]);
  const corvane::gui::ProgramArguments args = corvane::gui::ParseArguments(raw_args);
  if (args.help || args.version) {
    std::fputs(args.help ? corvane::gui::kUsage : "corvane-import " CORVANE_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  QApplication app(argc, argv);

  // The libraries' warnings on standard error; with DEBUG, their diagnostic lines on standard
  // output beside the converter's own.
  corvane::SetWarningHandler([](std::string_view text) {
    std::fprintf(stderr, "corvane: warning: %.*s\n", static_cast<int>(text.size()), text.data());
  });
  if (args.debug) {
    corvane::SetDiagnosticSink([](std::string_view line) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    });
  }

  corvane::gui::Dialogs dialogs = corvane::gui::NativeDialogs();
  if (!args.picks.empty()) {
    QStringList preset;
    for (const std::string& p : args.picks)
      preset << QFile::decodeName(QByteArray::fromStdString(p));
    dialogs.pick_files = [preset, first = true]() mutable {
      if (!first) return corvane::gui::ShowOpenDialog();
      first = false;
      return preset;
    };
  }
  corvane::gui::QtFrontEnd front_end(std::move(dialogs));

  corvane::importer::PassOptions options;
  options.debug = args.debug;
  options.root = corvane::store::ResolveRoot(std::nullopt);
  try {
    corvane::importer::doall(front_end, options);
  } catch (const std::bad_alloc&) {
    corvane::gui::ShowMessage(
        QStringLiteral("The computer ran out of memory during the conversion; nothing was "
                       "written.\n\nClose other programs, then start the converter again."),
        /*warning=*/false);
    return 71;
  } catch (const std::exception& e) {
    corvane::gui::ShowMessage(
        QObject::tr("The converter stopped after an unexpected error: %1\n\n"
                    "Start it again; if the error comes back, report it together with "
                    "the files you picked.")
            .arg(QString::fromLocal8Bit(e.what())),
        /*warning=*/false);
    return 1;
  }
  return 0;
}

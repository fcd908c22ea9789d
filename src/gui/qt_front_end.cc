#include "gui/qt_front_end.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include <cstdio>
#include <utility>

#include "gui/busy_notice.h"
#include "gui/details_form.h"

namespace corvane::gui {

namespace {

constexpr char kMessageTitle[] = QT_TR_NOOP("Corvane import");

QString ToQString(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A text the conversion pass hands over, through the translator (unchanged without one).
QString Translated(std::string_view s) {
  return QObject::tr(std::string(s).c_str());
}

QString FromPath(const std::filesystem::path& p) {
#ifdef _WIN32
  return QString::fromStdWString(p.wstring());
#else
  return QFile::decodeName(QByteArray::fromStdString(p.string()));
#endif
}

}  // namespace

std::filesystem::path ToPath(const QString& name) {
#ifdef _WIN32
  return std::filesystem::path(name.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(name).toStdString());
#endif
}

QStringList ShowOpenDialog() {
  QFileDialog dialog(nullptr, QObject::tr(kOpenDialogTitle));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters({QObject::tr(kEdfFilter), QObject::tr(kAllFilter)});
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

void ShowMessage(const QString& text, bool warning) {
  QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Critical,
                  QObject::tr(kMessageTitle), text, QMessageBox::Ok);
  box.exec();
}

bool AskYesNo(const QString& question) {
  QMessageBox box(QMessageBox::Question, QObject::tr(kMessageTitle), question,
                  QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

Dialogs NativeDialogs() {
  return Dialogs{&ShowOpenDialog, &ShowMessage, &AskYesNo};
}

QtFrontEnd::QtFrontEnd(Dialogs dialogs) : dialogs_(std::move(dialogs)) {}

QtFrontEnd::~QtFrontEnd() = default;

std::vector<std::filesystem::path> QtFrontEnd::PickFiles() {
  std::vector<std::filesystem::path> paths;
  for (const QString& name : dialogs_.pick_files()) {
    if (!name.isEmpty()) paths.push_back(ToPath(name));
  }
  return paths;
}

std::optional<converter::UserInfo> QtFrontEnd::EditDetails(const converter::UserInfo& defaults) {
  return GetUserInfo(nullptr, defaults);
}

void QtFrontEnd::ShowBusy(std::string_view message) {
  busy_ = TellBusy(nullptr, Translated(message));
}

void QtFrontEnd::CloseBusy() {
  busy_.reset();
}

void QtFrontEnd::Print(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void QtFrontEnd::ReportFailure(std::string_view what, std::string_view next_step) {
  CloseBusy();  // a failure ends the pass: no notice stays behind the message
  QString text = ToQString(what);
  if (!next_step.empty()) text += QStringLiteral("\n\n") + ToQString(next_step);
  dialogs_.tell(text, /*warning=*/false);
}

void QtFrontEnd::ReportWarning(std::string_view what) {
  dialogs_.tell(ToQString(what), /*warning=*/true);
}

bool QtFrontEnd::ConfirmOverwrite(const std::filesystem::path& path) {
  return dialogs_.ask(
      QObject::tr("The recording %1 already exists.\n\nReplace it?").arg(FromPath(path)));
}

}  // namespace corvane::gui

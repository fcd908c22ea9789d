/*
 * Connects the conversion pass to the user: it asks for files and details through dialogs and
 * turns the outcome into messages. PickFiles begins a pass and clears what the previous one left.
 * EditDetails shows the form and keeps both the confirmed choice and the texts for showing it
 * again. Print, ReportWarning and Written collect material while the pass runs, and PassEnded or
 * Tell puts it into words. Picking, messages and questions go through the functions in dialogs_,
 * so a caller can replace them, while the details form and the busy notice are opened directly.
 */
#include "gui/qt_front_end.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>

#include <cstdio>
#include <utility>

#include "form/form.h"
#include "gui/busy_notice.h"
#include "gui/details_form.h"
#include "gui/import_panel.h"
#include "importer/window.h"

namespace corvane::gui {

namespace {

constexpr const auto& kMessageTitle = form::texts::kTitle;

QString ToQString(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A text the conversion pass hands over, through the translator (unchanged without one).
QString Translated(std::string_view s) {
  // The copy into a std::string adds the terminating null that tr needs and a string_view does not
  // promise.
  return QObject::tr(std::string(s).c_str());
}

// Converts by the platform's own file name encoding rather than assuming UTF-8, so names with
// accents display correctly. ToPath is the opposite direction.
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

// Returns an empty list when the user cancels, and leaves the remembered folder unchanged in that
// case.
QStringList ShowOpenDialog() {
  QFileDialog dialog(nullptr, QObject::tr(kOpenDialogTitle));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters({QObject::tr(kEdfFilter), QObject::tr(kAllFilter)});
  QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                     QString::fromLatin1(kSettingsOrganization),
                     QString::fromLatin1(kSettingsApplication));
  const QString last = settings.value(QString::fromLatin1(kLastFolderKey)).toString();
  // The remembered folder may have been removed or be on a drive that is no longer attached; the
  // dialog then keeps its default.
  if (!last.isEmpty() && QDir(last).exists()) dialog.setDirectory(last);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList picked = dialog.selectedFiles();
  if (!picked.isEmpty()) {
    settings.setValue(QString::fromLatin1(kLastFolderKey),
                      QFileInfo(picked.front()).absolutePath());
  }
  return picked;
}

void ShowMessage(const QString& text, bool warning) {
  QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Critical,
                  QObject::tr(kMessageTitle), text, QMessageBox::Ok);
  box.exec();
}

void ShowInformation(const QString& text) {
  QMessageBox box(QMessageBox::Information, QObject::tr(kMessageTitle), text, QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
}

// No is both the default and the Escape button, so pressing Enter at once or closing the box
// declines. Only an explicit Yes returns true.
bool AskYesNo(const QString& question) {
  QMessageBox box(QMessageBox::Question, QObject::tr(kMessageTitle), question,
                  QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

Dialogs NativeDialogs() {
  // The values are positional: pick_files, tell, ask, inform. A change in the order of the fields
  // has to be followed here.
  return Dialogs{&ShowOpenDialog, &ShowMessage, &AskYesNo, &ShowInformation};
}

QtFrontEnd::QtFrontEnd(Dialogs dialogs) : dialogs_(std::move(dialogs)) {}

QtFrontEnd::~QtFrontEnd() = default;

// Empty names are dropped, so a cancelled dialog gives an empty vector. The paths are also kept in
// picked_, which EditDetails describes later.
std::vector<std::filesystem::path> QtFrontEnd::PickFiles() {
  std::vector<std::filesystem::path> paths;
  for (const QString& name : dialogs_.pick_files()) {
    if (!name.isEmpty()) paths.push_back(ToPath(name));
  }
  // A new pass: the form starts at the defaults again.
  picked_ = paths;
  row_texts_.clear();
  start_text_.clear();
  duration_text_.clear();
  split_checked_ = false;
  choice_ = {};
  channel_lines_.clear();
  file_lines_.clear();
  // PassEnded reports from these lists, so anything left in them would show up again in the next
  // pass's message.
  written_.clear();
  last_line_.clear();
  shown_warnings_.clear();
  told_warnings_.clear();
  return paths;
}

// Returns nullopt when the form is not confirmed. It can run several times in a pass, each time
// starting from the texts saved by the previous run.
std::optional<importer::UserInfo> QtFrontEnd::EditDetails(const importer::UserInfo& defaults) {
  // The panel shows what the picked files hold; a form shown again in the same pass keeps the
  // rows and window the user left. The pass has read these headers already, so describing
  // them fails only when a file changed meanwhile: then the form has no panel, and the import
  // takes the channels without a choice.
  auto described = form::DescribePicked(picked_);
  // A QPointer becomes null if the panel is destroyed along with a form that owned it, so the code
  // after the form neither reads nor deletes a dead panel.
  QPointer<ImportPanel> panel;
  if (described) {
    // Filled before the move below, which empties described. The lines are needed again for the
    // size failure in PassEnded.
    file_lines_.clear();
    for (const form::PickedFile& f : described->files) file_lines_ << ToQString(form::FileLine(f));
    panel = new ImportPanel(*std::move(described));
    if (!row_texts_.empty()) panel->setRowTexts(row_texts_);
    panel->setWindowTexts(start_text_, duration_text_, split_checked_);
  }
  std::optional<importer::UserInfo> confirmed = GetUserInfo(nullptr, defaults, panel.data());
  // Reset first, so that a cancelled form or a missing panel leaves an empty choice instead of the
  // one from an earlier showing.
  choice_ = {};
  channel_lines_.clear();
  if (panel) {
    if (confirmed) {
      choice_ = panel->choice();
      channel_lines_ = panel->channelLines();
      shown_warnings_ = panel->warnings();
    }
    // Saved after a cancel as well as after OK.
    row_texts_ = panel->rowTexts();
    start_text_ = panel->startText();
    duration_text_ = panel->durationText();
    // Taken from choice() rather than from the check box, so a mark on a disabled split box is not
    // carried into the next form.
    split_checked_ = panel->choice().split;
    // The panel was created without a parent, so it is deleted here once its state has been
    // copied.
    delete panel.data();
  }
  return confirmed;
}

// The notice lives as long as busy_ holds it: until CloseBusy, which Tell also calls.
void QtFrontEnd::ShowBusy(std::string_view message) {
  busy_ = TellBusy(nullptr, Translated(message));
}

void QtFrontEnd::CloseBusy() {
  busy_.reset();
}

// The last line is kept because PassEnded quotes it for a wrong file structure. Printing anything
// more between that diagnosis and PassEnded would replace the quoted text. The flush makes lines
// appear at once even when the output is piped.
void QtFrontEnd::Print(std::string_view line) {
  last_line_ = line;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void QtFrontEnd::Tell(const QString& what, const QString& next_step) {
  CloseBusy();  // a failure ends the pass: no notice stays behind the message
  QString text = what;
  if (!next_step.isEmpty()) text += QStringLiteral("\n\n") + next_step;
  dialogs_.tell(text, /*warning=*/false);
}

// Nothing is shown yet; the text waits for the message that closes the pass.
void QtFrontEnd::ReportWarning(std::string_view what) {
  told_warnings_.emplace_back(what);
}

// Empty without warnings, and otherwise starting with its own blank line, so callers append it
// without a check.
QString QtFrontEnd::WarningsText() const {
  const std::vector<std::string> all = form::GatherWarnings(shown_warnings_, told_warnings_);
  if (all.empty()) return {};
  QString text = QStringLiteral("\n\n") + QObject::tr(form::texts::kWarningsHeading);
  for (const std::string& w : all) text += QStringLiteral("\n\u2022 ") + ToQString(w);
  return text;
}

bool QtFrontEnd::ConfirmOverwrite(const std::filesystem::path& path) {
  return dialogs_.ask(QObject::tr(form::texts::kReplaceQuestion).arg(FromPath(path)));
}

}  // namespace corvane::gui

namespace corvane::gui {

void QtFrontEnd::Written(const std::filesystem::path& path) {
  written_.push_back(path);
}

// Covers refusals the user can correct in the form. Other kinds show nothing here.
void QtFrontEnd::DetailsRefused(importer::FailureKind why, const importer::UserInfo& confirmed) {
  if (why == importer::FailureKind::kBadDate) {
    Tell(QObject::tr(form::texts::kBadDate).arg(ToQString(confirmed.ubdate)),
         QObject::tr(form::texts::kBadDateNext));
  } else if (why == importer::FailureKind::kNoFilename) {
    Tell(QObject::tr(form::texts::kNoFilename), QObject::tr(form::texts::kNoFilenameNext));
  }
}

void QtFrontEnd::PassEnded(const importer::PassResult& outcome) {
  if (outcome) {
    // The count goes to tr as its number argument, so a translation can choose the right plural:
    // three files pass 3. One file takes the singular text.
    QString text = written_.size() > 1 ? QObject::tr(form::texts::kRecordingsWritten, nullptr,
                                                     static_cast<int>(written_.size()))
                                       : QObject::tr(form::texts::kRecordingWritten);
    for (const std::filesystem::path& p : written_) {
      auto seconds = form::WrittenSeconds(p);
      text += QStringLiteral("\n") + FromPath(p);
      // If the length cannot be determined, the path is still listed, just without it.
      if (seconds) {
        text += QObject::tr(form::texts::kWrittenLength)
                    .arg(ToQString(importer::DurationText(*seconds)));
      }
    }
    if (!channel_lines_.isEmpty()) {
      text += QStringLiteral("\n\n") + QObject::tr(form::texts::kChannelsHeading);
      for (const QString& line : channel_lines_) text += QStringLiteral("\n  ") + line;
    }
    text += WarningsText();
    text += QStringLiteral("\n\n") + QObject::tr(form::texts::kNextFiles);
    // inform is optional: without it the success text goes through tell, marked as a warning so
    // that it is not taken for a failure.
    if (dialogs_.inform) {
      dialogs_.inform(text);
    } else {
      dialogs_.tell(text, /*warning=*/true);
    }
    return;
  }
  // A failure the pass words itself is shown as it is; the others in the form's words.
  const importer::Failure& failure = outcome.error();
  if (!failure.message.empty()) {
    Tell(ToQString(failure.message), ToQString(failure.hint) + WarningsText());
    return;
  }
  switch (failure.kind) {
    case importer::FailureKind::kWrongStructure:
      Tell(QObject::tr(form::texts::kWrongStructure).arg(ToQString(last_line_)),
           QObject::tr(form::texts::kWrongStructureNext) + WarningsText());
      break;
    case importer::FailureKind::kSize:
      // Both values go into one arg call. With two chained calls, a "%2" inside a file name would
      // be replaced by the rate.
      Tell(QObject::tr(form::texts::kSize)
               .arg(file_lines_.join(QStringLiteral("\n")), QString::number(importer::kRawRate)),
           QObject::tr(form::texts::kSizeNext).arg(QObject::tr(kSplitText)) + WarningsText());
      break;
    case importer::FailureKind::kNoEdf:
      Tell(QObject::tr(form::texts::kNoEdf), QObject::tr(form::texts::kNoEdfNext) + WarningsText());
      break;
    default:
      break;  // the user's own choice (Cancel, keep an existing file)
  }
}

}  // namespace corvane::gui

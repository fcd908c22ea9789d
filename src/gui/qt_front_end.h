// The desktop front end of the conversion loop: Qt dialogs for picking files, the details
// form, the busy notice and message boxes. Every dialog that waits for the user is a
// replaceable function, so a test can script whole passes.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "form/form.h"
#include "form/texts.h"
#include "importer/front_end.h"
#include "importer/pass.h"

class QWidget;

namespace corvane::gui {

// The texts below are shown through QObject::tr (QT_TR_NOOP marks them for translation).
inline constexpr const auto& kOpenDialogTitle = form::texts::kOpenDialogTitle;
// The open dialog's filters, in this order. The EDF filter matches ".EDF" in any case.
inline constexpr char kEdfFilter[] = QT_TR_NOOP("EDF files (*.edf *.EDF)");
inline constexpr char kAllFilter[] = QT_TR_NOOP("All files (*.*)");

// Where the open dialog keeps the folder of the last pick, for the next dialog of this run and
// of the next run: an INI file in the user's settings (QSettings, IniFormat, UserScope).
inline constexpr char kSettingsOrganization[] = "Corvane";
inline constexpr char kSettingsApplication[] = "corvane-import";
inline constexpr char kLastFolderKey[] = "open/last_folder";

// The dialogs the front end waits on.
struct Dialogs {
  // The multiple-selection open-file dialog; the chosen paths in selection order, or an empty
  // list for Cancel.
  std::function<QStringList()> pick_files;
  // A message box with `text` and an OK button; `warning` is false for a failure.
  std::function<void(const QString& text, bool warning)> tell;
  // A Yes/No question, No being the default; true for Yes.
  std::function<bool(const QString& question)> ask;
  // A message box with `text` and an OK button that Enter closes, for a recording written;
  // when not set, `tell` shows it as a warning.
  std::function<void(const QString& text)> inform = {};
};

// The dialogs as the program shows them. The open dialog starts in the folder of the last pick
// (kLastFolderKey) while that folder exists.
QStringList ShowOpenDialog();
void ShowMessage(const QString& text, bool warning);
bool AskYesNo(const QString& question);
void ShowInformation(const QString& text);
Dialogs NativeDialogs();

// A path from a file name as Qt hands it over.
std::filesystem::path ToPath(const QString& name);

class QtFrontEnd : public importer::FrontEnd {
 public:
  explicit QtFrontEnd(Dialogs dialogs = NativeDialogs());
  ~QtFrontEnd() override;

  std::vector<std::filesystem::path> PickFiles() override;
  std::optional<importer::UserInfo> EditDetails(const importer::UserInfo& defaults) override;
  void ShowBusy(std::string_view message) override;
  void CloseBusy() override;
  void Print(std::string_view line) override;
  void ReportWarning(std::string_view what) override;
  bool ConfirmOverwrite(const std::filesystem::path& path) override;
  void Written(const std::filesystem::path& path) override;
  importer::ImportChoice* import_choice() override { return &choice_; }
  void DetailsRefused(importer::FailureKind why, const importer::UserInfo& confirmed) override;
  void PassEnded(const importer::PassResult& outcome) override;

  // The busy notice while it is open, else null.
  QWidget* busy_notice() const { return busy_.get(); }

 private:
  void Tell(const QString& what, const QString& next_step);
  // "Warnings:" and the pass's warnings, after a blank line; empty when there are none.
  QString WarningsText() const;

  Dialogs dialogs_;
  std::unique_ptr<QWidget> busy_;

  // One pass's state: the files picked, what the form last showed and confirmed, what was
  // written and told.
  std::vector<std::filesystem::path> picked_;
  std::vector<std::string> row_texts_;  // empty: the rows' defaults
  QString start_text_;
  QString duration_text_;
  bool split_checked_ = false;
  importer::ImportChoice choice_;
  QStringList channel_lines_;
  QStringList file_lines_;
  std::vector<std::filesystem::path> written_;
  std::string last_line_;
  // The warnings of the pass: those the form showed for the rows confirmed, and the pass's own.
  // Shown together, each once, in the box that ends the pass.
  std::vector<form::FormWarning> shown_warnings_;
  std::vector<std::string> told_warnings_;
};

}  // namespace corvane::gui

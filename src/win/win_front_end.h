// The Windows desktop front end of the conversion loop: the native open-file dialog, the
// details form, the busy notice and message boxes. Every dialog that waits for the user is a
// replaceable function.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "form/form.h"
#include "importer/front_end.h"
#include "importer/pass.h"

namespace corvane::win {

class BusyNotice;

// The dialogs the front end waits on.
struct Dialogs {
  // The multiple-selection open-file dialog; the chosen paths in selection order, or none for
  // Cancel.
  std::function<std::vector<std::filesystem::path>()> pick_files;
  // A message box with `text` and an OK button; `warning` is false for a failure.
  std::function<void(std::string_view text, bool warning)> tell;
  // A Yes/No question, No being the default; true for Yes.
  std::function<bool(std::string_view question)> ask;
  // A message box with `text` and an OK button that Enter closes, for a recording written.
  std::function<void(std::string_view text)> inform;
};

// The dialogs as the program shows them.
Dialogs NativeDialogs();

class WinFrontEnd : public importer::FrontEnd {
 public:
  explicit WinFrontEnd(Dialogs dialogs = NativeDialogs());
  ~WinFrontEnd() override;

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

 private:
  void Tell(std::string_view what, std::string_view next_step);
  void TellWritten();
  // "Warnings:" and the pass's warnings, after a blank line; empty when there are none.
  std::string WarningsText() const;

  Dialogs dialogs_;
  std::unique_ptr<BusyNotice> busy_;

  // One pass's state: the files picked, what the form last showed and confirmed, what was
  // written and told.
  std::vector<std::filesystem::path> picked_;
  std::vector<std::string> row_texts_;  // empty: the rows' defaults
  std::string start_text_;
  std::string duration_text_;
  bool split_checked_ = false;
  importer::ImportChoice choice_;
  std::vector<std::string> channel_lines_;
  std::vector<std::string> file_lines_;
  std::vector<std::filesystem::path> written_;
  std::string last_line_;
  // The warnings of the pass: those the form showed for the rows confirmed, and the pass's own.
  // Shown together, each once, in the box that ends the pass.
  std::vector<form::FormWarning> shown_warnings_;
  std::vector<std::string> told_warnings_;
};

}  // namespace corvane::win

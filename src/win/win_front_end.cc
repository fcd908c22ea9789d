/*
 * Carries one conversion pass through its dialogs and remembers what the closing box needs.
 * PickFiles starts a pass and clears the state of the one before; EditDetails fills in the choice,
 * the channel lines and the form's warnings; Print, Written and ReportWarning add to it while the
 * pass runs. PassEnded then turns that state into one message, for success or for failure. The
 * modal boxes and the file dialog go through dialogs_, while the details form and the busy notice
 * are called directly.
 */
#include "win/win_front_end.h"

#include <cstdio>
#include <utility>

#include "form/form.h"
#include "form/texts.h"
#include "importer/window.h"
#include "util/path_text.h"
#include "win/boxes.h"
#include "win/busy_notice.h"
#include "win/details_form.h"
#include "win/import_panel.h"
#include "win/open_dialog.h"

namespace corvane::win {

namespace texts = form::texts;

Dialogs NativeDialogs() {
  // The order is that of the fields in Dialogs: pick_files, tell, ask, inform.
  return Dialogs{&ShowOpenDialog, &ShowMessage, &AskYesNo, &ShowInformation};
}

WinFrontEnd::WinFrontEnd(Dialogs dialogs) : dialogs_(std::move(dialogs)) {}

// Defined here because the header only declares BusyNotice, and deleting it through the unique_ptr
// needs the full type.
WinFrontEnd::~WinFrontEnd() = default;

std::vector<std::filesystem::path> WinFrontEnd::PickFiles() {
  std::vector<std::filesystem::path> paths;
  for (std::filesystem::path& p : dialogs_.pick_files()) {
    // Empty paths are dropped, so a dialog that returns nothing else counts as cancelled.
    if (!p.empty()) paths.push_back(std::move(p));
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
  written_.clear();
  last_line_.clear();
  shown_warnings_.clear();
  told_warnings_.clear();
  return paths;
}

std::optional<importer::UserInfo> WinFrontEnd::EditDetails(const importer::UserInfo& defaults) {
  // The panel shows what the picked files hold; a form shown again in the same pass keeps the
  // rows and window the user left. The pass has read these headers already, so describing
  // them fails only when a file changed meanwhile: then the form has no panel, and the import
  // takes the channels without a choice.
  auto described = form::DescribePicked(picked_);
  // Lives until the end of the function, because the choice and the texts are read from it after
  // the form has closed. It stays null when the files could not be described, and GetUserInfo then
  // gets a null panel.
  std::unique_ptr<ImportPanel> panel;
  if (described) {
    file_lines_.clear();
    for (const form::PickedFile& f : described->files) file_lines_.push_back(form::FileLine(f));
    panel = std::make_unique<ImportPanel>(*std::move(described));
    // Empty row texts mean that no form with a panel has been shown in this pass, so the panel
    // keeps its own defaults.
    if (!row_texts_.empty()) panel->SetRowTexts(row_texts_);
    panel->SetWindowTexts(start_text_, duration_text_, split_checked_);
  }
  std::optional<importer::UserInfo> confirmed = GetUserInfo(defaults, panel.get());
  // Cleared first, so a cancelled form or one without a panel leaves the default choice.
  // import_choice() hands out this member's address, so it is assigned in place.
  choice_ = {};
  channel_lines_.clear();
  if (panel) {
    if (confirmed) {
      choice_ = panel->choice();
      channel_lines_ = panel->ChannelLines();
      shown_warnings_ = panel->warnings();
    }
    // Kept after Cancel too, so that a form shown again in this pass opens as the user left it.
    row_texts_ = panel->RowTexts();
    start_text_ = panel->StartText();
    duration_text_ = panel->DurationText();
    split_checked_ = panel->choice().split;
  }
  return confirmed;
}

void WinFrontEnd::ShowBusy(std::string_view message) {
  // Closes the old notice before the new one is built; assignment alone would build the new one
  // while the old was still up.
  busy_.reset();
  busy_ = std::make_unique<BusyNotice>(message);
}

void WinFrontEnd::CloseBusy() {
  busy_.reset();
}

void WinFrontEnd::Print(std::string_view line) {
  // Kept because PassEnded quotes the last printed line when the structure is wrong.
  last_line_ = line;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void WinFrontEnd::Tell(std::string_view what, std::string_view next_step) {
  CloseBusy();  // a failure ends the pass: no notice stays behind the message
  std::string text(what);
  if (!next_step.empty()) text += "\n\n" + std::string(next_step);
  dialogs_.tell(text, /*warning=*/false);
}

void WinFrontEnd::ReportWarning(std::string_view what) {
  // Only stored here; WarningsText shows it in the box that ends the pass, so a warning does not
  // interrupt the conversion.
  told_warnings_.emplace_back(what);
}

std::string WinFrontEnd::WarningsText() const {
  const std::vector<std::string> all = form::GatherWarnings(shown_warnings_, told_warnings_);
  if (all.empty()) return {};
  // Starts with its own blank line, so callers can append the result to any text; without warnings
  // it adds nothing.
  std::string text = "\n\n" + std::string(texts::kWarningsHeading);
  for (const std::string& w : all) text += "\n\u2022 " + w;
  return text;
}

bool WinFrontEnd::ConfirmOverwrite(const std::filesystem::path& path) {
  return dialogs_.ask(texts::Filled(texts::kReplaceQuestion, {PathToUtf8(path)}));
}

void WinFrontEnd::Written(const std::filesystem::path& path) {
  written_.push_back(path);
}

void WinFrontEnd::DetailsRefused(importer::FailureKind why, const importer::UserInfo& confirmed) {
  // Only these two kinds get a message here; for another kind the call does nothing.
  if (why == importer::FailureKind::kBadDate) {
    Tell(texts::Filled(texts::kBadDate, {confirmed.ubdate}), texts::kBadDateNext);
  } else if (why == importer::FailureKind::kNoFilename) {
    Tell(texts::kNoFilename, texts::kNoFilenameNext);
  }
}

void WinFrontEnd::TellWritten() {
  // One recording gets a fixed sentence, several get their count: three paths in written_ fill in
  // "3".
  std::string text = written_.size() > 1 ? texts::Filled(texts::kRecordingsWritten, {},
                                                         std::to_string(written_.size()))
                                         : std::string(texts::kRecordingWritten);
  for (const std::filesystem::path& p : written_) {
    auto seconds = form::WrittenSeconds(p);
    text += '\n';
    text += PathToUtf8(p);
    // The length is left out when it cannot be had from the written file; the path is listed
    // either way.
    if (seconds) text += texts::Filled(texts::kWrittenLength, {importer::DurationText(*seconds)});
  }
  if (!channel_lines_.empty()) {
    text += "\n\n" + std::string(texts::kChannelsHeading);
    for (const std::string& line : channel_lines_) {
      text += "\n  ";
      text += line;
    }
  }
  text += WarningsText();
  text += "\n\n" + std::string(texts::kNextFiles);
  dialogs_.inform(text);
}

void WinFrontEnd::PassEnded(const importer::PassResult& outcome) {
  if (outcome) {
    TellWritten();
    return;
  }
  // A failure the pass words itself is shown as it is; the others in the form's words.
  const importer::Failure& failure = outcome.error();
  // An empty message means that the pass left the wording to the switch below.
  if (!failure.message.empty()) {
    Tell(failure.message, failure.hint + WarningsText());
    return;
  }
  switch (failure.kind) {
    case importer::FailureKind::kWrongStructure:
      Tell(texts::Filled(texts::kWrongStructure, {last_line_}),
           texts::kWrongStructureNext + WarningsText());
      break;
    case importer::FailureKind::kSize: {
      std::string files;
      // Joins the lines EditDetails kept for the picked files, with a line break before each one
      // but the first.
      for (const std::string& line : file_lines_) files += (files.empty() ? "" : "\n") + line;
      Tell(texts::Filled(texts::kSize, {files, std::to_string(importer::kRawRate)}),
           texts::Filled(texts::kSizeNext, {texts::kSplitText}) + WarningsText());
      break;
    }
    case importer::FailureKind::kNoEdf:
      Tell(texts::kNoEdf, texts::kNoEdfNext + WarningsText());
      break;
    default:
      break;  // the user's own choice (Cancel, keep an existing file)
  }
}

}  // namespace corvane::win

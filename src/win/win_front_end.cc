#include "win/win_front_end.h"

#include <cstdio>
#include <utility>

#include "form/form.h"
#include "importer/window.h"
#include "util/path_text.h"
#include "win/boxes.h"
#include "win/busy_notice.h"
#include "win/details_form.h"
#include "win/import_panel.h"
#include "win/open_dialog.h"
#include "win/texts.h"

namespace corvane::win {

Dialogs NativeDialogs() {
  return Dialogs{&ShowOpenDialog, &ShowMessage, &AskYesNo, &ShowInformation};
}

WinFrontEnd::WinFrontEnd(Dialogs dialogs) : dialogs_(std::move(dialogs)) {}

WinFrontEnd::~WinFrontEnd() = default;

std::vector<std::filesystem::path> WinFrontEnd::PickFiles() {
  std::vector<std::filesystem::path> paths;
  for (std::filesystem::path& p : dialogs_.pick_files()) {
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
  return paths;
}

std::optional<importer::UserInfo> WinFrontEnd::EditDetails(const importer::UserInfo& defaults) {
  // The panel shows what the picked files hold; a form shown again in the same pass keeps the
  // rows and window the user left. The pass has read these headers already, so describing
  // them fails only when a file changed meanwhile: then the form has no panel, and the import
  // takes the channels without a choice.
  auto described = form::DescribePicked(picked_);
  std::unique_ptr<ImportPanel> panel;
  if (described) {
    file_lines_.clear();
    for (const form::PickedFile& f : described->files) file_lines_.push_back(form::FileLine(f));
    panel = std::make_unique<ImportPanel>(*std::move(described));
    if (!row_texts_.empty()) panel->SetRowTexts(row_texts_);
    panel->SetWindowTexts(start_text_, duration_text_, split_checked_);
  }
  std::optional<importer::UserInfo> confirmed = GetUserInfo(defaults, panel.get());
  choice_ = {};
  channel_lines_.clear();
  if (panel) {
    if (confirmed) {
      choice_ = panel->choice();
      channel_lines_ = panel->ChannelLines();
    }
    row_texts_ = panel->RowTexts();
    start_text_ = panel->StartText();
    duration_text_ = panel->DurationText();
    split_checked_ = panel->choice().split;
  }
  return confirmed;
}

void WinFrontEnd::ShowBusy(std::string_view message) {
  busy_.reset();
  busy_ = std::make_unique<BusyNotice>(message);
}

void WinFrontEnd::CloseBusy() {
  busy_.reset();
}

void WinFrontEnd::Print(std::string_view line) {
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
  dialogs_.tell(what, /*warning=*/true);
}

bool WinFrontEnd::ConfirmOverwrite(const std::filesystem::path& path) {
  return dialogs_.ask("The recording " + PathToUtf8(path) + " already exists.\n\nReplace it?");
}

void WinFrontEnd::Written(const std::filesystem::path& path) {
  written_.push_back(path);
}

void WinFrontEnd::DetailsRefused(importer::FailureKind why, const importer::UserInfo& confirmed) {
  if (why == importer::FailureKind::kBadDate) {
    Tell("bad date: the birthdate \"" + confirmed.ubdate + "\" cannot be read as a date.",
         "Type the birthdate as MM/DD/YYYY, for example 5/6/2004, or leave it empty; the form "
         "comes back for it.");
  } else if (why == importer::FailureKind::kNoFilename) {
    Tell("no filename: the destination is empty.",
         "Type the path of the recording to write; the form comes back with the proposed one.");
  }
}

void WinFrontEnd::TellWritten() {
  std::string text = written_.size() > 1
                         ? std::to_string(written_.size()) + " recordings were written:"
                         : std::string("The recording was written:");
  for (const std::filesystem::path& p : written_) {
    auto seconds = form::WrittenSeconds(p);
    text += '\n';
    text += PathToUtf8(p);
    if (seconds) text += " (length " + importer::DurationText(*seconds) + ")";
  }
  if (!channel_lines_.empty()) {
    text += "\n\nChannels (site: signal of file):";
    for (const std::string& line : channel_lines_) {
      text += "\n  ";
      text += line;
    }
  }
  text += "\n\nPress Enter to pick the next files.";
  dialogs_.inform(text);
}

void WinFrontEnd::PassEnded(const importer::PassResult& outcome) {
  if (outcome) {
    TellWritten();
    return;
  }
  // A failure the pass words itself is shown as it is; the others in the form's words.
  const importer::Failure& failure = outcome.error();
  if (!failure.message.empty()) {
    Tell(failure.message, failure.hint);
    return;
  }
  switch (failure.kind) {
    case importer::FailureKind::kWrongStructure:
      Tell(last_line_ +
               ": a recording takes 1 to 4 channels, one from each EDF file when the channels "
               "are left at their defaults.",
           "Pick 1 to 4 EDF files, or choose up to four channels on the form.");
      break;
    case importer::FailureKind::kSize: {
      std::string files;
      for (const std::string& line : file_lines_) files += (files.empty() ? "" : "\n") + line;
      Tell(
          "size too big or too small: the first channel holds no samples, or more than "
          "1,382,400 (90 minutes at " +
              std::to_string(importer::kRawRate) + " per second).\n" + files,
          std::string("Pick a recording that holds data (its data record count is not -1 or "
                      "0); import a part of a longer one with Start and Duration, or all of it "
                      "with \"") +
              kSplitText + "\".");
      break;
    }
    case importer::FailureKind::kNoEdf:
      Tell(
          "None of the picked files is an EDF file (their version field is not \"0\"); "
          "nothing was written.",
          "Pick EDF recordings (.edf).");
      break;
    default:
      break;  // the user's own choice (Cancel, keep an existing file)
  }
}

}  // namespace corvane::win

// The part of the details form that shows what will be imported and lets the user choose it:
// a line per picked file, four channel rows (an editable choice, a preview, and beside it what
// the channel is made of or the reason the choice does not resolve), the warnings of the chosen
// rows, the Start and Duration of the window with the lengths, the reason a window is too long
// for one recording, and the split. Every resolution is the form model's (form/form.h); the
// panel only shows it.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "form/form.h"
#include "importer/front_end.h"
#include "sites/sites.h"
#include "win/metrics.h"

namespace corvane::win {

// The seconds of a preview.
inline constexpr std::int64_t kPreviewSeconds = 10;

// Reads `seconds` of a resolved channel from `start_s` seconds for its preview.
using PreviewReader = std::function<Result<form::Trace>(
    const sites::ResolvedChannel& channel, std::int64_t start_s, std::int64_t seconds)>;

class ImportPanel {
 public:
  // `reader` null: the converter's ReadPreview on `picked`.
  explicit ImportPanel(form::PickedFiles picked, PreviewReader reader = {});
  ImportPanel(const ImportPanel&) = delete;
  ImportPanel& operator=(const ImportPanel&) = delete;

  // Makes the controls as children of `parent`, after its own in Tab order, with ids from
  // `first_id` on. The panel's texts survive the window: the values are read back when the
  // form closes (Detach).
  void Create(HWND parent, int first_id);
  // Reads the controls' texts back and forgets them, before their window goes.
  void Detach();

  // Places the controls in `width` pixels from (x, y); the height taken. `*right` is raised to
  // the right edge of the widest line when that line needs more than `width`.
  int Layout(int x, int y, int width, const Metrics& m, int* right);
  // True when what the panel shows takes another height than Layout last gave it (the warnings'
  // lines, the too-long reason), so the form is laid out again.
  bool NeedsLayout() const;

  // A control of the panel whose text shows a reason (drawn in red).
  bool IsReason(HWND control) const;
  // Whether WM_COMMAND `code` from the panel's control `control` changes what the panel shows.
  bool ChangesChoice(HWND control, WORD code) const;

  // Resolves the rows and the window again and shows the outcome.
  void Refresh();

  // True when every row resolves and the window can be taken.
  bool valid() const { return valid_; }
  // What the pass imports: the import without a choice (an empty ImportChoice) while every row
  // is at its default and the window and split are left alone.
  importer::ImportChoice choice() const;
  // The rows that give a channel, as "SITE: LABEL of FILE".
  std::vector<std::string> ChannelLines() const;
  // The warnings shown for the chosen rows.
  const std::vector<form::FormWarning>& warnings() const { return warnings_; }
  // What each row shows beside its preview when it resolves: what the channel is made of.
  std::vector<std::string> Makeups() const;
  // Why the window waits for the split or a shorter Duration; empty when it does not.
  const std::string& too_long() const { return too_long_text_; }
  // The patient's sex and birthdate as the first file gives them.
  const form::FilePatient& file_patient() const { return file_patient_; }
  // The window's start as typed, in seconds; nullopt when none is (or it is not a time).
  std::optional<std::int64_t> start_seconds() const { return window_.start_s; }

  // The rows' and window's texts, to show a later form as this one was left.
  std::vector<std::string> RowTexts() const;
  void SetRowTexts(const std::vector<std::string>& texts);
  std::string StartText() const;
  std::string DurationText() const;
  bool SplitChecked() const;
  void SetWindowTexts(const std::string& start, const std::string& duration, bool split);

 private:
  struct Row {
    HWND name = nullptr;
    HWND combo = nullptr;
    HWND preview = nullptr;
    HWND reason = nullptr;
    HWND makeup = nullptr;
    HWND combo_entry = nullptr;  // the combo box's own entry, where the mouse rests
    std::string drawn;           // what the preview shows
  };

  void CreateChannelRow(HWND parent, std::size_t row, int id);
  void CreateWindowRow(HWND parent, int id);
  void ShowPreview(std::size_t row, const form::RowChoice& r, std::int64_t from);
  // The tooltip over `control`: `text`, or none when empty.
  void AddTip(HWND control);
  void SetTip(HWND control, const std::string& text);
  void ShowLength(std::optional<std::int64_t> length);
  void ShowNotes(std::size_t row, const form::RowChoice& r);
  void ShowWarnings();
  // What decides the panel's height: the warnings' text and whether the too-long reason shows.
  std::string LayoutKey() const;

  form::PickedFiles picked_;
  PreviewReader reader_;
  HWND tips_ = nullptr;  // the tooltips: whole reasons, the time format
  std::vector<HWND> file_lines_;
  std::array<Row, form::kChannelRows> rows_{};
  HWND start_label_ = nullptr;
  HWND start_ = nullptr;
  HWND duration_label_ = nullptr;
  HWND duration_ = nullptr;
  HWND length_ = nullptr;
  HWND too_long_ = nullptr;
  HWND warnings_label_ = nullptr;
  HWND split_ = nullptr;
  HWND window_reason_ = nullptr;

  // The texts and state read back from the controls, and the last resolution.
  std::vector<std::string> row_texts_;
  std::string start_text_;
  std::string duration_text_;
  bool split_checked_ = false;
  bool split_enabled_ = false;
  std::vector<form::RowChoice> resolved_;
  form::WindowChoice window_;
  std::vector<form::FormWarning> warnings_;
  std::string too_long_text_;
  form::FilePatient file_patient_;
  std::string laid_out_;  // LayoutKey when Layout last ran
  bool valid_ = false;
};

}  // namespace corvane::win

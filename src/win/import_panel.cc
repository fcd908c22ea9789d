/*
 * Holds the choice of channels and time window as texts and resolves them anew on each Refresh.
 * Refresh reads the controls back into the stored texts, has the form model resolve them, and sets
 * from the result the notes, previews, lengths and valid flag that the accessors report. With no
 * controls it works from the stored texts alone, so the panel can be asked before Create and after
 * Detach. A form calls Create, then Layout, then Refresh on changes, with a new Layout when
 * NeedsLayout says so, and Detach while its window still exists.
 */
#include "win/import_panel.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <utility>

#include "form/texts.h"
#include "importer/window.h"
#include "win/trace_view.h"
#include "win/wide.h"

namespace corvane::win {

namespace {

namespace texts = form::texts;

constexpr int kNameWidthChars = 10;
constexpr int kComboWidthChars = 30;
constexpr int kReasonWidthChars = 36;
constexpr int kTimeWidthChars = 10;
constexpr int kLengthWidthChars = 40;
constexpr int kTooLongWidthChars = 44;
constexpr int kComboListLines = 20;

HWND Child(HWND parent, const wchar_t* window_class, std::string_view text, DWORD style, int id,
           DWORD ex_style = 0) {
  return CreateWindowExW(ex_style, window_class, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                         0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// Leaves the z-order alone because Tab follows it: the order in which Create made the controls
// must survive each Layout.
void Place(HWND control, int x, int y, int w, int h) {
  SetWindowPos(control, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sets a static's text and shows it only when there is one.
void ShowText(HWND control, const std::string& text) {
  // A control that does not exist is passed over, so Refresh can call this with or without a
  // window.
  if (control == nullptr) return;
  SetWindowText(control, text);
  ShowWindow(control, text.empty() ? SW_HIDE : SW_SHOWNA);
}

// "• warning" lines.
std::string Bulleted(const std::vector<form::FormWarning>& warnings) {
  std::string text;
  for (const form::FormWarning& w : warnings) {
    if (!text.empty()) text += "\r\n";
    text += "\u2022 ";
    text += w.text;
  }
  return text;
}

}  // namespace

// row_texts_ is filled before Refresh, which resolves those texts and so lets valid() and choice()
// answer before there is a window. The default reader captures this, so the panel must outlive its
// use.
ImportPanel::ImportPanel(form::PickedFiles picked, PreviewReader reader)
    : picked_(std::move(picked)), reader_(std::move(reader)) {
  if (!reader_) {
    reader_ = [this](const sites::ResolvedChannel& c, std::int64_t start_s, std::int64_t seconds) {
      return form::ReadPreview(picked_, c, start_s, seconds);
    };
  }
  file_patient_ = form::PatientOfFile(picked_);
  for (std::size_t row = 0; row < form::kChannelRows; ++row)
    row_texts_.push_back(form::DefaultText(picked_, row));
  Refresh();
}

// Ids run on from first_id: one for each file, four for each channel row, one for the warnings and
// eight for the window row. With two files and first_id 100 the files take 100 and 101, four rows
// 102 to 117, the warnings 118 and the window row 119 to 126. The controls are made in Tab order.
void ImportPanel::Create(HWND parent, int first_id) {
  tips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent,
                          nullptr, GetModuleHandleW(nullptr), nullptr);
  // Long enough for a reason of several lines.
  if (tips_ != nullptr) SendMessageW(tips_, TTM_SETMAXTIPWIDTH, 0, 600);
  int id = first_id;
  for (const form::PickedFile& f : picked_.files)
    file_lines_.push_back(Child(parent, L"STATIC", form::FileLine(f), SS_LEFT | SS_NOPREFIX, id++));
  for (std::size_t row = 0; row < form::kChannelRows; ++row) {
    CreateChannelRow(parent, row, id);
    id += 4;
  }
  warnings_label_ = Child(parent, L"STATIC", "", SS_LEFT | SS_NOPREFIX, id++);
  CreateWindowRow(parent, id);
  // The new preview windows are blank, so no old key may make ShowPreview skip them.
  for (Row& r : rows_) r.drawn.clear();
  Refresh();
}

// The default comes first in the list and the "no channel" item last, unless it is the default
// itself. The row's stored text then replaces the selected item, so the row shows what was left in
// it, even a text that no list item has.
void ImportPanel::CreateChannelRow(HWND parent, std::size_t row, int id) {
  Row& r = rows_[row];
  r.name = Child(parent, L"STATIC", texts::Filled(texts::kChannelLabel, {std::to_string(row + 1)}),
                 SS_LEFT, id);
  r.combo = Child(parent, L"COMBOBOX", "", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP,
                  id + 1);
  const std::string default_text = form::DefaultText(picked_, row);
  std::vector<std::string> items{default_text};
  items.insert(items.end(), picked_.by_label.begin(), picked_.by_label.end());
  items.insert(items.end(), picked_.sites.begin(), picked_.sites.end());
  if (default_text != form::kNoChannel) items.emplace_back(form::kNoChannel);
  for (const std::string& item : items)
    SendMessageW(r.combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
  SendMessageW(r.combo, CB_SETCURSEL, 0, 0);
  if (row < row_texts_.size()) SetWindowText(r.combo, row_texts_[row]);
  r.preview = CreateTraceView(parent);
  r.makeup = Child(parent, L"STATIC", "", SS_LEFT | SS_NOPREFIX, id + 2);
  // SS_NOTIFY lets the static receive the mouse; without it the tooltip over a reason would not
  // appear.
  r.reason = Child(parent, L"STATIC", "", SS_LEFT | SS_NOPREFIX | SS_NOTIFY, id + 3);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  // The mouse over the combo box is mostly over its inner edit window, so the tooltip has to hang
  // on that one.
  if (GetComboBoxInfo(r.combo, &info)) r.combo_entry = info.hwndItem;
  AddTip(r.reason);
  if (r.combo_entry != nullptr) AddTip(r.combo_entry);
}

void ImportPanel::AddTip(HWND control) {
  if (tips_ == nullptr) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // TTF_IDISHWND makes uId a window handle, and TTF_SUBCLASS lets the tooltip watch that window's
  // mouse messages itself, so the form need not relay them. The empty text shows no tip until
  // SetTip gives one.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = const_cast<wchar_t*>(L"");
  SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void ImportPanel::SetTip(HWND control, const std::string& text) {
  if (tips_ == nullptr || control == nullptr) return;
  const std::wstring wide = Wide(text);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // hwnd and uId must be the pair that AddTip registered, or the tooltip control finds no tool to
  // change.
  tool.hwnd = GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = const_cast<wchar_t*>(wide.c_str());
  SendMessageW(tips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void ImportPanel::CreateWindowRow(HWND parent, int id) {
  start_label_ = Child(parent, L"STATIC", texts::kStartLabel, SS_LEFT, id);
  start_ =
      Child(parent, L"EDIT", start_text_, ES_AUTOHSCROLL | WS_TABSTOP, id + 1, WS_EX_CLIENTEDGE);
  duration_label_ = Child(parent, L"STATIC", texts::kDurationLabel, SS_LEFT, id + 2);
  duration_ =
      Child(parent, L"EDIT", duration_text_, ES_AUTOHSCROLL | WS_TABSTOP, id + 3, WS_EX_CLIENTEDGE);
  const std::wstring start_cue = Wide(texts::kStartCue);
  const std::wstring duration_cue = Wide(texts::kDurationCue);
  SendMessageW(start_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(start_cue.c_str()));
  SendMessageW(duration_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(duration_cue.c_str()));
  for (HWND entry : {start_, duration_}) {
    AddTip(entry);
    SetTip(entry, texts::kTimeTip);
  }
  length_ = Child(parent, L"STATIC", "", SS_LEFT | SS_NOPREFIX, id + 4);
  too_long_ = Child(parent, L"STATIC", "", SS_LEFT | SS_NOPREFIX, id + 7);
  split_ = Child(parent, L"BUTTON", texts::kSplitText, BS_AUTOCHECKBOX | WS_TABSTOP, id + 5);
  Button_SetCheck(split_, split_checked_ ? BST_CHECKED : BST_UNCHECKED);
  window_reason_ = Child(parent, L"STATIC", "", SS_LEFT | SS_NOPREFIX, id + 6);
}

// Refresh runs first, as the last chance to read the controls; the texts it stores serve the next
// Create. The handles are then cleared so that later calls work from those texts: a null start_ is
// what tells Refresh that there is no window.
void ImportPanel::Detach() {
  Refresh();
  file_lines_.clear();
  for (Row& r : rows_) r = Row{};
  start_label_ = start_ = duration_label_ = duration_ = nullptr;
  if (tips_ != nullptr) DestroyWindow(tips_);
  tips_ = nullptr;
  length_ = too_long_ = warnings_label_ = split_ = window_reason_ = nullptr;
  laid_out_.clear();
}

// Works downwards with y as the top of the next block. The warnings and the too-long reason are
// measured from the text they show now, so Refresh has to run before.
int ImportPanel::Layout(int x, int y0, int width, const Metrics& m, int* right) {
  int y = y0;
  for (HWND line : file_lines_) {
    Place(line, x, y, width, m.line_h);
    y += m.line_h;
  }
  y += m.gap;

  // A row is four text lines high, or one entry if that is taller, and the label and combo box are
  // centred in it. With line_h 16 and entry_h 24 a row is 64 high, the label starts 24 and the
  // combo box 20 below its top.
  const int row_h = std::max(m.entry_h, 4 * m.line_h);
  const int name_w = m.Chars(kNameWidthChars);
  const int combo_w = m.Chars(kComboWidthChars);
  const int reason_w = m.Chars(kReasonWidthChars);
  const int combo_x = x + name_w + m.gap;
  const int preview_x = combo_x + combo_w + m.gap;
  const int reason_x = x + width - reason_w;
  for (const Row& r : rows_) {
    const int entry_y = y + (row_h - m.entry_h) / 2;
    Place(r.name, x, y + (row_h - m.line_h) / 2, name_w, m.line_h);
    // The height given to a drop-down combo box includes its open list: with line_h 16 and entry_h
    // 24 that is 24 + 20 * 16 = 344, of which only the entry shows while it is closed.
    Place(r.combo, combo_x, entry_y, combo_w, m.entry_h + kComboListLines * m.line_h);
    Place(r.preview, preview_x, y, std::max(reason_x - m.gap - preview_x, m.Chars(10)), row_h);
    // The makeup and the reason share the place beside the preview: one shows at a time.
    Place(r.makeup, reason_x, y, reason_w, row_h);
    Place(r.reason, reason_x, y, reason_w, row_h);
    y += row_h + m.gap;
  }

  // The warnings of the chosen rows, as many lines as they take.
  const int warnings_h = warnings_label_ != nullptr ? TextHeight(warnings_label_, width) : 0;
  Place(warnings_label_, x, y, width, warnings_h);
  if (warnings_h > 0) y += warnings_h + m.gap;

  // Start, Duration, the lengths, the too-long reason and the split on one line.
  const bool too_long = !too_long_text_.empty();
  const int too_long_w = m.Chars(kTooLongWidthChars);
  const int too_long_h =
      too_long && too_long_ != nullptr ? TextHeight(too_long_, too_long_w) : m.line_h;
  const int line_h = std::max(m.entry_h, too_long ? too_long_h : 0);
  int cx = x;
  const int entry_y = y + (line_h - m.entry_h) / 2;
  const int label_y = y + (line_h - m.line_h) / 2;
  for (auto [label, entry] : {std::pair{start_label_, start_}, {duration_label_, duration_}}) {
    const int label_w = TextWidth(label) + 2;
    Place(label, cx, label_y, label_w, m.line_h);
    cx += label_w + m.gap;
    Place(entry, cx, entry_y, m.Chars(kTimeWidthChars) + 8, m.entry_h);
    cx += m.Chars(kTimeWidthChars) + 8 + m.Chars(2);
  }
  // Beside a too-long reason the length shrinks to its text, so that the reason follows closely.
  // Otherwise it keeps its full width, because a new length text alone does not call for a new
  // Layout.
  const int length_w = too_long ? std::min(TextWidth(length_) + 2, m.Chars(kLengthWidthChars))
                                : m.Chars(kLengthWidthChars);
  Place(length_, cx, label_y, length_w, m.line_h);
  cx += length_w + m.Chars(2);
  if (too_long) {
    Place(too_long_, cx, y + (line_h - too_long_h) / 2, too_long_w, too_long_h);
    cx += too_long_w + m.Chars(2);
  }
  const int split_w = TextWidth(split_) + 2 * m.line_h;
  Place(split_, cx, entry_y, split_w, m.entry_h);
  if (right != nullptr) *right = std::max(*right, cx + split_w);
  y += line_h + m.gap;
  Place(window_reason_, x, y, width, 2 * m.line_h);
  y += 2 * m.line_h;
  laid_out_ = LayoutKey();
  return y - y0;
}

std::string ImportPanel::LayoutKey() const {
  std::string key = Bulleted(warnings_);
  key += too_long_text_.empty() ? '-' : '+';
  return key;
}

bool ImportPanel::NeedsLayout() const {
  return warnings_label_ != nullptr && LayoutKey() != laid_out_;
}

bool ImportPanel::IsReason(HWND control) const {
  // Handles of controls that do not exist are null, so a null control would match them.
  if (control == nullptr) return false;
  if (control == window_reason_ || control == too_long_) return true;
  return std::any_of(rows_.begin(), rows_.end(),
                     [control](const Row& r) { return r.reason == control; });
}

bool ImportPanel::ChangesChoice(HWND control, WORD code) const {
  if (control == nullptr) return false;
  if (control == start_ || control == duration_) return code == EN_CHANGE;
  if (control == split_) return code == BN_CLICKED;
  for (const Row& r : rows_) {
    if (control == r.combo) return code == CBN_EDITCHANGE || code == CBN_SELCHANGE;
  }
  return false;
}

void ImportPanel::Refresh() {
  // start_ stands for all the controls here. While they exist their contents count, and the stored
  // texts are overwritten from them.
  if (start_ != nullptr) {
    for (std::size_t row = 0; row < rows_.size(); ++row)
      row_texts_[row] = WindowText(rows_[row].combo);
    start_text_ = WindowText(start_);
    duration_text_ = WindowText(duration_);
    split_checked_ = Button_GetCheck(split_) == BST_CHECKED;
  }
  resolved_ = form::ResolveRows(picked_, row_texts_);
  const std::optional<std::int64_t> length = form::RowsLength(picked_, resolved_);
  window_ = form::CheckWindow(start_text_, duration_text_, length);
  const std::int64_t from = window_.start_s.value_or(0);

  bool valid = window_.reason.empty();
  for (std::size_t row = 0; row < resolved_.size(); ++row) {
    const form::RowChoice& r = resolved_[row];
    valid = valid && r.ok();
    ShowNotes(row, r);
    ShowPreview(row, r, from);
  }
  warnings_ = form::RowWarnings(picked_, resolved_);
  ShowWarnings();
  ShowLength(length);

  // The split where the recording would be longer than one holds; a window longer than one
  // recording waits for the split or a shorter Duration.
  split_enabled_ =
      form::LongerThanOneRecording(window_.reason.empty() && length ? window_.seconds : 0);
  // Disabling does not clear the check, so the check counts only together with split_enabled_,
  // here and in choice().
  if (split_ != nullptr) EnableWindow(split_, split_enabled_);
  too_long_text_ = length ? form::TooLongReason(window_, split_enabled_ && split_checked_) : "";
  ShowText(too_long_, too_long_text_);
  valid = valid && too_long_text_.empty();
  // Every row left at "(none)" asks for nothing; the import without a choice (every row at its
  // default) goes ahead.
  std::string window_reason = window_.reason;
  const bool all_default = std::all_of(resolved_.begin(), resolved_.end(),
                                       [](const form::RowChoice& r) { return r.at_default; });
  // Where the defaults are channels, setting every row to "(none)" leaves no length and no row at
  // its default, so the panel is not valid and this message replaces the window's own reason.
  if (!length && !all_default) {
    valid = false;
    window_reason = texts::kChooseAChannel;
  }
  // Set even when empty and not hidden: Layout keeps two lines for it in any case, so it has no
  // part in LayoutKey.
  if (window_reason_ != nullptr) SetWindowText(window_reason_, window_reason);
  valid_ = valid;
}

void ImportPanel::ShowNotes(std::size_t row, const form::RowChoice& r) {
  const Row& view = rows_[row];
  ShowText(view.reason, FirstLine(r.reason));
  ShowText(view.makeup, r.ok() ? r.makeup : std::string());
  SetTip(view.reason, r.reason);
  SetTip(view.combo_entry, r.reason);
}

void ImportPanel::ShowWarnings() {
  ShowText(warnings_label_, Bulleted(warnings_));
}

std::vector<std::string> ImportPanel::Makeups() const {
  std::vector<std::string> lines;
  for (const form::RowChoice& r : resolved_) lines.push_back(r.ok() ? r.makeup : std::string());
  return lines;
}

void ImportPanel::ShowPreview(std::size_t row, const form::RowChoice& r, std::int64_t from) {
  Row& view = rows_[row];
  if (view.preview == nullptr) return;
  // Redrawn only when the channel or the start changes.
  const std::string key = r.source ? r.spec + "@" + std::to_string(from) : "-" + r.reason;
  if (key == view.drawn) return;
  // Stored before the read, so a failed read is not tried again at each keystroke but only when
  // the key changes.
  view.drawn = key;
  if (!r.source) {
    ClearTrace(view.preview, r.ok() ? texts::kPreviewNoChannel : texts::kPreviewUnresolved);
    return;
  }
  auto trace = reader_(*r.source, from, kPreviewSeconds);
  if (trace) {
    SetTrace(view.preview, std::move(trace->values), trace->rate,
             static_cast<double>(kPreviewSeconds));
  } else {
    ClearTrace(view.preview, FirstLine(trace.error().message));
  }
}

void ImportPanel::ShowLength(std::optional<std::int64_t> length) {
  if (length_ == nullptr) return;
  if (!length) {
    SetWindowText(length_, texts::kNoChannelChosen);
  } else if (window_.reason.empty() && (window_.start_s || window_.duration_s)) {
    SetWindowText(length_, texts::Filled(texts::kTotalAndImported,
                                         {importer::DurationText(*length),
                                          importer::DurationText(window_.seconds)}));
  } else {
    SetWindowText(length_, texts::Filled(texts::kTotalLength, {importer::DurationText(*length)}));
  }
}

// Answers from the last Refresh, so that must have run since the user's last change.
importer::ImportChoice ImportPanel::choice() const {
  importer::ImportChoice c;
  c.channels = form::ChannelsForRows(resolved_);
  c.start_s = window_.start_s;
  c.duration_s = window_.duration_s;
  c.split = split_enabled_ && split_checked_;
  return c;
}

std::vector<std::string> ImportPanel::ChannelLines() const {
  std::vector<std::string> lines;
  for (const form::RowChoice& r : resolved_) {
    if (r.source) lines.push_back(r.description);
  }
  return lines;
}

std::vector<std::string> ImportPanel::RowTexts() const {
  return row_texts_;
}

// A shorter list leaves the rows beyond it as they are. The combo boxes are set too, because
// Refresh reads them back over row_texts_.
void ImportPanel::SetRowTexts(const std::vector<std::string>& texts) {
  for (std::size_t row = 0; row < row_texts_.size() && row < texts.size(); ++row) {
    row_texts_[row] = texts[row];
    if (rows_[row].combo != nullptr) SetWindowText(rows_[row].combo, texts[row]);
  }
  Refresh();
}

std::string ImportPanel::StartText() const {
  return start_text_;
}

std::string ImportPanel::DurationText() const {
  return duration_text_;
}

bool ImportPanel::SplitChecked() const {
  return split_checked_;
}

void ImportPanel::SetWindowTexts(const std::string& start, const std::string& duration,
                                 bool split) {
  start_text_ = start;
  duration_text_ = duration;
  split_checked_ = split;
  // The controls have to be set as well, or Refresh would read their old contents back over the
  // members. The parameters are written, as the members could change if the parent answers
  // EN_CHANGE with a Refresh in between.
  if (start_ != nullptr) {
    SetWindowText(start_, start);
    SetWindowText(duration_, duration);
    Button_SetCheck(split_, split ? BST_CHECKED : BST_UNCHECKED);
  }
  Refresh();
}

}  // namespace corvane::win

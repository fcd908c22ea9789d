#include "win/import_panel.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <utility>

#include "importer/window.h"
#include "win/texts.h"
#include "win/trace_view.h"
#include "win/wide.h"

namespace corvane::win {

namespace {

constexpr int kNameWidthChars = 10;
constexpr int kComboWidthChars = 30;
constexpr int kReasonWidthChars = 36;
constexpr int kTimeWidthChars = 10;
constexpr int kLengthWidthChars = 40;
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

void Place(HWND control, int x, int y, int w, int h) {
  SetWindowPos(control, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

ImportPanel::ImportPanel(form::PickedFiles picked, PreviewReader reader)
    : picked_(std::move(picked)), reader_(std::move(reader)) {
  if (!reader_) {
    reader_ = [this](const sites::ResolvedChannel& c, std::int64_t start_s, std::int64_t seconds) {
      return form::ReadPreview(picked_, c, start_s, seconds);
    };
  }
  for (std::size_t row = 0; row < form::kChannelRows; ++row)
    row_texts_.push_back(form::DefaultText(picked_, row));
  Refresh();
}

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
  CreateWindowRow(parent, id);
  for (Row& r : rows_) r.drawn.clear();
  Refresh();
}

void ImportPanel::CreateChannelRow(HWND parent, std::size_t row, int id) {
  Row& r = rows_[row];
  r.name = Child(parent, L"STATIC", "Channel " + std::to_string(row + 1), SS_LEFT, id);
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
  r.reason = Child(parent, L"STATIC", "", SS_LEFT | SS_NOPREFIX | SS_NOTIFY, id + 3);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (GetComboBoxInfo(r.combo, &info)) r.combo_entry = info.hwndItem;
  AddTip(r.reason);
  if (r.combo_entry != nullptr) AddTip(r.combo_entry);
}

void ImportPanel::AddTip(HWND control) {
  if (tips_ == nullptr) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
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
  tool.hwnd = GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = const_cast<wchar_t*>(wide.c_str());
  SendMessageW(tips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void ImportPanel::CreateWindowRow(HWND parent, int id) {
  start_label_ = Child(parent, L"STATIC", "Start", SS_LEFT, id);
  start_ =
      Child(parent, L"EDIT", start_text_, ES_AUTOHSCROLL | WS_TABSTOP, id + 1, WS_EX_CLIENTEDGE);
  duration_label_ = Child(parent, L"STATIC", "Duration", SS_LEFT, id + 2);
  duration_ =
      Child(parent, L"EDIT", duration_text_, ES_AUTOHSCROLL | WS_TABSTOP, id + 3, WS_EX_CLIENTEDGE);
  SendMessageW(start_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"0"));
  SendMessageW(duration_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"to the end"));
  for (HWND entry : {start_, duration_}) {
    AddTip(entry);
    SetTip(entry, kTimeTip);
  }
  length_ = Child(parent, L"STATIC", "", SS_LEFT | SS_NOPREFIX, id + 4);
  split_ = Child(parent, L"BUTTON", kSplitText, BS_AUTOCHECKBOX | WS_TABSTOP, id + 5);
  Button_SetCheck(split_, split_checked_ ? BST_CHECKED : BST_UNCHECKED);
  window_reason_ = Child(parent, L"STATIC", "", SS_LEFT | SS_NOPREFIX, id + 6);
}

void ImportPanel::Detach() {
  Refresh();
  file_lines_.clear();
  for (Row& r : rows_) r = Row{};
  start_label_ = start_ = duration_label_ = duration_ = nullptr;
  if (tips_ != nullptr) DestroyWindow(tips_);
  tips_ = nullptr;
  length_ = split_ = window_reason_ = nullptr;
}

int ImportPanel::Layout(int x, int y0, int width, const Metrics& m) {
  int y = y0;
  for (HWND line : file_lines_) {
    Place(line, x, y, width, m.line_h);
    y += m.line_h;
  }
  y += m.gap;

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
    Place(r.combo, combo_x, entry_y, combo_w, m.entry_h + kComboListLines * m.line_h);
    Place(r.preview, preview_x, y, std::max(reason_x - m.gap - preview_x, m.Chars(10)), row_h);
    Place(r.reason, reason_x, y, reason_w, row_h);
    y += row_h + m.gap;
  }

  // Start, Duration, the lengths and the split on one line.
  int cx = x;
  const int label_y = y + (m.entry_h - m.line_h) / 2;
  for (auto [label, entry] : {std::pair{start_label_, start_}, {duration_label_, duration_}}) {
    const int label_w = TextWidth(label) + 2;
    Place(label, cx, label_y, label_w, m.line_h);
    cx += label_w + m.gap;
    Place(entry, cx, y, m.Chars(kTimeWidthChars) + 8, m.entry_h);
    cx += m.Chars(kTimeWidthChars) + 8 + m.Chars(2);
  }
  Place(length_, cx, label_y, m.Chars(kLengthWidthChars), m.line_h);
  cx += m.Chars(kLengthWidthChars) + m.Chars(2);
  Place(split_, cx, y, TextWidth(split_) + 2 * m.line_h, m.entry_h);
  y += m.entry_h + m.gap;
  Place(window_reason_, x, y, width, 2 * m.line_h);
  y += 2 * m.line_h;
  return y - y0;
}

bool ImportPanel::IsReason(HWND control) const {
  if (control == window_reason_) return control != nullptr;
  return std::any_of(rows_.begin(), rows_.end(), [control](const Row& r) {
    return r.reason != nullptr && r.reason == control;
  });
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
    if (rows_[row].reason != nullptr) SetWindowText(rows_[row].reason, FirstLine(r.reason));
    SetTip(rows_[row].reason, r.reason);
    SetTip(rows_[row].combo_entry, r.reason);
    ShowPreview(row, r, from);
  }
  ShowLength(length);

  // The split where the recording would be longer than one holds.
  split_enabled_ =
      form::LongerThanOneRecording(window_.reason.empty() && length ? window_.seconds : 0);
  if (split_ != nullptr) EnableWindow(split_, split_enabled_);
  // Every row left at "(none)" asks for nothing; the import without a choice (every row at its
  // default) goes ahead.
  std::string window_reason = window_.reason;
  const bool all_default = std::all_of(resolved_.begin(), resolved_.end(),
                                       [](const form::RowChoice& r) { return r.at_default; });
  if (!length && !all_default) {
    valid = false;
    window_reason = "Choose at least one channel.";
  }
  if (window_reason_ != nullptr) SetWindowText(window_reason_, window_reason);
  valid_ = valid;
}

void ImportPanel::ShowPreview(std::size_t row, const form::RowChoice& r, std::int64_t from) {
  Row& view = rows_[row];
  if (view.preview == nullptr) return;
  // Redrawn only when the channel or the start changes.
  const std::string key = r.source ? r.spec + "@" + std::to_string(from) : "-" + r.reason;
  if (key == view.drawn) return;
  view.drawn = key;
  if (!r.source) {
    ClearTrace(view.preview, r.ok() ? "no channel" : "does not resolve");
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
    SetWindowText(length_, "No channel chosen");
  } else if (window_.reason.empty() && (window_.start_s || window_.duration_s)) {
    SetWindowText(length_, "Total length " + importer::DurationText(*length) + ", imported " +
                               importer::DurationText(window_.seconds));
  } else {
    SetWindowText(length_, "Total length " + importer::DurationText(*length));
  }
}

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
  if (start_ != nullptr) {
    SetWindowText(start_, start);
    SetWindowText(duration_, duration);
    Button_SetCheck(split_, split ? BST_CHECKED : BST_UNCHECKED);
  }
  Refresh();
}

}  // namespace corvane::win

#include "win/details_form.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <string>

#include "form/form.h"
#include "form/texts.h"
#include "importer/form_fields.h"
#include "util/text.h"
#include "win/events.h"
#include "win/import_panel.h"
#include "win/metrics.h"
#include "win/wide.h"

namespace corvane::win {

namespace {

constexpr wchar_t kClassName[] = L"CorvaneDetailsForm";
constexpr int kFirstEntryId = 100;
constexpr int kFirstPanelId = 200;
constexpr int kUseFilePatientId = 150;
constexpr int kPatientGapChars = 4;
// Posted to the form to resolve the panel again once a control's new text is in place.
constexpr UINT kRefreshMessage = WM_APP + 1;
constexpr COLORREF kReasonColour = RGB(0xb0, 0x00, 0x20);

using importer::kFormFields;
namespace texts = form::texts;

constexpr std::size_t kBirthdateRow = importer::FormFieldIndex(&importer::UserInfo::ubdate);
constexpr std::size_t kSexRow = importer::FormFieldIndex(&importer::UserInfo::usex);
constexpr std::size_t kCommentRow = importer::FormFieldIndex(&importer::UserInfo::comment);

struct Form {
  HWND window = nullptr;
  HFONT font = nullptr;
  std::array<HWND, kFormFields.size()> labels{};
  std::array<HWND, kFormFields.size()> entries{};
  HWND ok = nullptr;
  HWND cancel = nullptr;
  // Beside the birthdate and sex: what the first file says of them, and the button that copies
  // it; none when the file says neither.
  HWND file_patient = nullptr;
  HWND use_file_patient = nullptr;
  ImportPanel* panel = nullptr;
  // The Comment proposed as the recording's start follows the panel's Start while left so.
  bool comment_is_start = false;
  std::string proposed_comment;
  std::string followed_comment;
  const importer::UserInfo* uinfo = nullptr;
  HWND focus = nullptr;  // the control to give the focus back to when the form is activated
  bool refresh_posted = false;
  bool done = false;
  bool confirmed = false;
};

HWND Child(HWND parent, const wchar_t* window_class, std::string_view text, DWORD style, int id,
           DWORD ex_style = 0) {
  return CreateWindowExW(ex_style, window_class, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                         0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

void Place(HWND control, int x, int y, int w, int h) {
  SetWindowPos(control, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Places every control for the form's font; the client size taken. Entries wider than the
// screen's work area are narrowed to fit.
SIZE Layout(Form& f, int max_client_w) {
  const Metrics m = MeasureFont(f.window, f.font);
  const int x = m.margin;
  int y = m.margin;
  const int label_w = m.Chars(kLabelWidthChars);
  const int entry_x = x + label_w + m.gap;
  int right = entry_x;
  for (std::size_t r = 0; r < kFormFields.size(); ++r) {
    const int entry_w =
        std::min(m.Chars(kFormFields[r].width_chars) + 8, max_client_w - m.margin - entry_x);
    Place(f.labels[r], x, y + (m.entry_h - m.line_h) / 2, label_w, m.line_h);
    Place(f.entries[r], entry_x, y, entry_w, m.entry_h);
    right = std::max(right, entry_x + entry_w);
    y += m.entry_h + m.gap;
  }
  if (f.file_patient != nullptr) {
    // Right of the birthdate entry (the wider of the two), between its row and the sex row.
    const int px = entry_x + m.Chars(kFormFields[kBirthdateRow].width_chars + kPatientGapChars) + 8;
    const int py =
        m.margin + static_cast<int>(kBirthdateRow) * (m.entry_h + m.gap) + (m.entry_h + m.gap) / 2;
    const int line_w = TextWidth(f.file_patient) + 2;
    Place(f.file_patient, px, py + (m.entry_h - m.line_h) / 2, line_w, m.line_h);
    const int use_w = TextWidth(f.use_file_patient) + 2 * m.Chars(2);
    Place(f.use_file_patient, px + line_w + m.gap, py, use_w, m.entry_h);
  }
  if (f.panel != nullptr) {
    y += m.gap;
    int panel_right = right;
    y += f.panel->Layout(x, y, right - x, m, &panel_right) + m.gap;
    right = std::max(right, panel_right);
  }
  const int button_w = m.Chars(kButtonWidthChars), button_h = m.entry_h + m.gap / 2;
  Place(f.ok, x, y, button_w, button_h);
  Place(f.cancel, x + button_w + m.gap, y, button_w, button_h);
  y += button_h + m.margin;
  return {right + m.margin, y};
}

// Lays the form out for its DPI and gives it the size the layout takes, within `work` (the
// screen's work area) and centred on it unless `keep_position`.
void Fit(Form& f, const RECT& work, bool keep_position) {
  const UINT dpi = WindowDpi(f.window);
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(f.window, GWL_STYLE));
  const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(f.window, GWL_EXSTYLE));
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectExForDpi(&frame, style, FALSE, ex_style, dpi);
  const int frame_w = frame.right - frame.left, frame_h = frame.bottom - frame.top;
  const SIZE client = Layout(f, (work.right - work.left) - frame_w);
  const int w = std::min<int>(client.cx + frame_w, work.right - work.left);
  const int h = std::min<int>(client.cy + frame_h, work.bottom - work.top);
  RECT now;
  GetWindowRect(f.window, &now);
  const int x = keep_position ? now.left : work.left + (work.right - work.left - w) / 2;
  const int y = keep_position ? now.top : work.top + (work.bottom - work.top - h) / 2;
  SetWindowPos(f.window, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT WorkArea(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
  return info.rcWork;
}

void SetFonts(Form& f, UINT dpi) {
  HFONT old = f.font;
  f.font = MessageFont(dpi);
  EnumChildWindows(
      f.window,
      [](HWND child, LPARAM font) -> BOOL {
        SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(f.font));
  if (old != nullptr) DeleteObject(old);
}

void UpdateOk(Form& f) {
  EnableWindow(f.ok, f.panel == nullptr || f.panel->valid());
}

// Copies what the file says of the patient into the birthdate and sex entries.
void UseFilePatient(const Form& f) {
  const form::FilePatient& p = f.panel->file_patient();
  if (!p.birthdate.empty()) SetWindowText(f.entries[kBirthdateRow], p.birthdate);
  if (!p.sex.empty()) SetWindowText(f.entries[kSexRow], p.sex);
}

// The Comment, while the user leaves it as the form last set it, moves to the panel's Start.
void FollowStart(Form& f) {
  if (!f.comment_is_start || f.panel == nullptr) return;
  const std::string next =
      form::CommentAt(f.uinfo->startdate, f.uinfo->starttime, f.panel->start_seconds());
  if (next.empty()) return;
  if (Strip(WindowText(f.entries[kCommentRow])) == f.followed_comment)
    SetWindowText(f.entries[kCommentRow], next);
  f.followed_comment = next;
}

// Resolves the panel again and shows it, laid out again when its height changes.
void RefreshPanel(Form& f) {
  f.panel->Refresh();
  FollowStart(f);
  if (f.panel->NeedsLayout()) Fit(f, WorkArea(f.window), /*keep_position=*/true);
  UpdateOk(f);
}

void Finish(Form& f, bool confirmed) {
  if (confirmed && !IsWindowEnabled(f.ok)) return;  // Enter waits while OK is disabled
  f.confirmed = confirmed;
  f.done = true;
}

void OnCommand(Form& f, WORD id, WORD code, HWND control) {
  if (id == IDOK) {
    if (f.refresh_posted && f.panel != nullptr) RefreshPanel(f);  // the last keystroke counts
    Finish(f, true);
  } else if (id == IDCANCEL) {
    Finish(f, false);
  } else if (id == kUseFilePatientId && code == BN_CLICKED && f.panel != nullptr) {
    UseFilePatient(f);
  } else if (f.panel != nullptr && f.panel->ChangesChoice(control, code) && !f.refresh_posted) {
    f.refresh_posted = true;
    PostMessageW(f.window, kRefreshMessage, 0, 0);
  }
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  Form* f = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (f == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_COMMAND:
      OnCommand(*f, LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
      return 0;
    case DM_GETDEFID:
      return MAKELRESULT(IDOK, DC_HASDEFID);
    case kRefreshMessage:
      f->refresh_posted = false;
      if (f->panel != nullptr) {
        RefreshPanel(*f);
      } else {
        UpdateOk(*f);
      }
      return 0;
    case WM_CTLCOLORSTATIC:
      if (f->panel != nullptr && f->panel->IsReason(reinterpret_cast<HWND>(lparam))) {
        HDC dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, kReasonColour);
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        f->focus = GetFocus();
      } else if (f->focus != nullptr && IsChild(window, f->focus)) {
        SetFocus(f->focus);
        return 0;
      }
      break;
    case WM_DPICHANGED: {
      SetFonts(*f, HIWORD(wparam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      Fit(*f, WorkArea(window), /*keep_position=*/true);
      return 0;
    }
    case WM_CLOSE:
      Finish(*f, false);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void RegisterOnce() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = FormProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kClassName;
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
}

// The form's controls, in Tab order: the entries, the panel, the file's patient, OK and Cancel.
void CreateControls(Form& f, const importer::UserInfo& uinfo) {
  for (std::size_t r = 0; r < kFormFields.size(); ++r) {
    f.labels[r] = Child(f.window, L"STATIC", kFormFields[r].label, SS_LEFT | SS_NOPREFIX, 0);
    f.entries[r] =
        Child(f.window, L"EDIT", Strip(uinfo.*kFormFields[r].field), ES_AUTOHSCROLL | WS_TABSTOP,
              kFirstEntryId + static_cast<int>(r), WS_EX_CLIENTEDGE);
  }
  if (f.panel != nullptr) f.panel->Create(f.window, kFirstPanelId);
  // The file's patient after the panel in Tab order, as the Qt form has it: Tab from the
  // entries reaches the channel rows first.
  if (f.panel != nullptr && !f.panel->file_patient().empty()) {
    f.file_patient = Child(f.window, L"STATIC", form::PatientLine(f.panel->file_patient()),
                           SS_LEFT | SS_NOPREFIX, 0);
    f.use_file_patient =
        Child(f.window, L"BUTTON", texts::kUseThese, BS_PUSHBUTTON | WS_TABSTOP, kUseFilePatientId);
  }
  f.ok = Child(f.window, L"BUTTON", texts::kOk, BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK);
  f.cancel = Child(f.window, L"BUTTON", texts::kCancel, BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL);
  UpdateOk(f);
}

// Runs the form's messages until it is done; a WM_QUIT ends it as Cancel and is posted again
// for the caller's loop.
void RunLoop(Form& f) {
  MSG msg;
  while (!f.done) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      f.confirmed = false;
      break;
    }
    if (!IsDialogMessageW(f.window, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

importer::UserInfo ReadEntries(const Form& f, const importer::UserInfo& uinfo) {
  importer::UserInfo result = uinfo;
  for (std::size_t r = 0; r < kFormFields.size(); ++r)
    result.*kFormFields[r].field = std::string(Strip(WindowText(f.entries[r])));
  return result;
}

}  // namespace

std::optional<importer::UserInfo> GetUserInfo(const importer::UserInfo& uinfo,
                                              ImportPanel* import_panel) {
  RegisterOnce();
  Form f;
  f.panel = import_panel;
  f.uinfo = &uinfo;
  // A Comment proposed as the recording's start ("startdate starttime").
  f.proposed_comment = std::string(Strip(uinfo.comment));
  f.followed_comment = f.proposed_comment;
  f.comment_is_start =
      !uinfo.startdate.empty() && f.proposed_comment == uinfo.startdate + " " + uinfo.starttime;
  f.window = CreateWindowExW(
      WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME, kClassName, Wide(texts::kTitle).c_str(),
      WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT, CW_USEDEFAULT, 100,
      100, nullptr, nullptr, GetModuleHandleW(nullptr), &f);
  if (f.window == nullptr) return std::nullopt;
  CreateControls(f, uinfo);
  FollowStart(f);
  SetFonts(f, WindowDpi(f.window));
  Fit(f, WorkArea(f.window), /*keep_position=*/false);

  ShowWindow(f.window, SW_SHOW);
  SetForegroundWindow(f.window);
  SetFocus(f.entries[0]);
  const int end = GetWindowTextLengthW(f.entries[0]);
  SendMessageW(f.entries[0], EM_SETSEL, end, end);
  LogEvent("form", texts::kTitle);
  RunLoop(f);

  std::optional<importer::UserInfo> result;
  if (f.confirmed) result = ReadEntries(f, uinfo);
  // A Comment left following the Start goes back as proposed: the pass moves it to the
  // window's start itself.
  if (result && f.comment_is_start && f.followed_comment != f.proposed_comment &&
      result->comment == f.followed_comment)
    result->comment = f.proposed_comment;
  if (f.panel != nullptr) f.panel->Detach();
  DestroyWindow(f.window);
  if (f.font != nullptr) DeleteObject(f.font);
  LogEvent(f.confirmed ? "form confirmed" : "form cancelled");
  return result;
}

}  // namespace corvane::win

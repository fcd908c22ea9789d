/*
 * Shows a small window that is painted without a message loop. The constructor measures the
 * message, creates the window with a pointer to its State and forces the first paint, which
 * NoticeProc draws from that State. The State owns the text and font, so it must outlive the
 * window.
 */
#include "win/busy_notice.h"

#include <string>

#include "win/events.h"
#include "win/metrics.h"
#include "win/wide.h"

namespace corvane::win {

namespace {

constexpr wchar_t kClassName[] = L"CorvaneBusyNotice";

}  // namespace

struct BusyNotice::State {
  std::wstring text;
  HFONT font = nullptr;
  ~State() {
    if (font != nullptr) DeleteObject(font);
  }
};

namespace {

using NoticeState = BusyNotice::State;

LRESULT CALLBACK NoticeProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    // Ties the State to the window at its creation, for WM_PAINT to read back.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (message == WM_PAINT) {
    const auto* state =
        reinterpret_cast<const NoticeState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT r;
    GetClientRect(window, &r);
    // The window class has no background brush, so the whole area is filled here.
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    if (state != nullptr) {
      HGDIOBJ old = SelectObject(dc, state->font);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
      DrawTextW(dc, state->text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      // The font must not stay selected in a device context when ~State deletes it.
      SelectObject(dc, old);
    }
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void RegisterOnce() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = NoticeProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_WAIT);
    wc.lpszClassName = kClassName;
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
}

}  // namespace

BusyNotice::BusyNotice(std::string_view message) {
  RegisterOnce();
  LogEvent("busy", message);
  // Made before the window, since CreateWindowExW already sends WM_NCCREATE with this pointer.
  state_ = std::make_unique<State>();
  State& state = *state_;
  state.text = Wide(message);
  state.font = MessageFont(WindowDpi(nullptr));

  // A line of text with a margin of one line around it.
  const Metrics m = MeasureFont(nullptr, state.font);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, state.font);
  SIZE size{};
  GetTextExtentPoint32W(dc, state.text.c_str(), static_cast<int>(state.text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // The centred text shares the extra space between both sides: a line_h of 16 adds 64 pixels to
  // the width and 48 to the height.
  const int w = size.cx + 4 * m.line_h;
  const int h = size.cy + 3 * m.line_h;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;

  window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, state.text.c_str(), WS_POPUP, x, y, w, h,
                            nullptr, nullptr, GetModuleHandleW(nullptr), state_.get());
  // Without a window the caller's work still goes on, just with no notice.
  if (window_ == nullptr) return;
  // Drawn now: there is no message loop until the notice is closed.
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  // Sends WM_PAINT straight to NoticeProc instead of leaving it to a message loop.
  UpdateWindow(window_);
  // GDI may batch drawing calls; flushing puts them on screen before the caller gets busy.
  GdiFlush();
}

BusyNotice::~BusyNotice() {
  // Runs before the members are destroyed, so the State is still there while the window closes.
  if (window_ != nullptr) DestroyWindow(window_);
}

}  // namespace corvane::win

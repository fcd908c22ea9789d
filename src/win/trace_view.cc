/*
 * Implements a child window that plots samples, or a centred note when it has none. Each window
 * owns a Trace on the heap, reached through GWLP_USERDATA from WM_CREATE until WM_NCDESTROY.
 * SetTrace and ClearTrace only change that Trace and invalidate the window; the drawing happens
 * later, in WM_PAINT, which scales the samples to whatever size the window then has.
 */
#include "win/trace_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "win/wide.h"

namespace corvane::win {

namespace {

constexpr wchar_t kClassName[] = L"CorvaneTraceView";
constexpr COLORREF kTraceColour = RGB(0x1f, 0x4e, 0x9e);

// What one view shows. Paint draws the note when values is empty or rate is not positive;
// otherwise it draws the line and a scale bar worth bar_uv.
struct Trace {
  std::vector<float> values;
  double rate = 0;
  double seconds = 10;
  double bar_uv = 0;
  std::wstring note;
};

// Null before WM_CREATE has stored the Trace and after WM_NCDESTROY has freed it, so callers check
// for it.
Trace* TraceOf(HWND view) {
  return reinterpret_cast<Trace*>(GetWindowLongPtrW(view, GWLP_USERDATA));
}

// %g drops trailing zeros: 2000 gives "2 mV" and 500 gives "500 µV".
std::wstring MicrovoltText(double uv) {
  wchar_t text[32];
  if (uv >= 1000) {
    std::swprintf(text, 32, L"%g mV", uv / 1000);
  } else {
    std::swprintf(text, 32, L"%g \u00b5V", uv);
  }
  return text;
}

// The trace as a line through `area`, lowest value at the bottom, the full span of seconds
// across.
void DrawLine(HDC dc, const Trace& t, const RECT& area, double lo, double per_px_y) {
  // Pixels per sample. An area 400 wide with 10 s at 200 Hz gives 0.2, so sample 1000 lands 200
  // pixels in. Fewer samples than seconds * rate end the line before the right edge.
  const double per_px_x = (area.right - area.left) / (t.seconds * t.rate);
  std::vector<POINT> points;
  points.reserve(t.values.size());
  for (std::size_t i = 0; i < t.values.size(); ++i) {
    points.push_back({area.left + static_cast<LONG>(std::lround(static_cast<double>(i) * per_px_x)),
                      area.bottom - static_cast<LONG>(std::lround((t.values[i] - lo) / per_px_y))});
  }
  HPEN pen = CreatePen(PS_SOLID, 1, kTraceColour);
  HGDIOBJ old = SelectObject(dc, pen);
  Polyline(dc, points.data(), static_cast<int>(points.size()));
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The scale bar of `bar_px` pixels, centred on the area's middle at `x`, and its text left of it.
void DrawScaleBar(HDC dc, const Trace& t, const RECT& area, int x, int text_w, double bar_px) {
  const int mid = (area.top + area.bottom) / 2;
  // The bar extends half its length each way: with the middle at 50, 60 pixels run from 20 to 80.
  const int top = mid - static_cast<int>(bar_px / 2), bottom = mid + static_cast<int>(bar_px / 2);
  HPEN pen = CreatePen(PS_SOLID, 2, GetSysColor(COLOR_WINDOWTEXT));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x, top, nullptr);
  LineTo(dc, x, bottom);
  MoveToEx(dc, x - 3, top, nullptr);
  LineTo(dc, x + 4, top);
  MoveToEx(dc, x - 3, bottom, nullptr);
  LineTo(dc, x + 4, bottom);
  SelectObject(dc, old);
  DeleteObject(pen);
  RECT text{0, area.top, text_w - 4, area.bottom};
  const std::wstring label = MicrovoltText(t.bar_uv);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  DrawTextW(dc, label.c_str(), -1, &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
}

void Paint(HWND view, HDC dc, const RECT& r) {
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
  const Trace* t = TraceOf(view);
  if (t == nullptr) return;
  HGDIOBJ old_font =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(view, WM_GETFONT, 0, 0)));
  SetBkMode(dc, TRANSPARENT);
  // The rate check also keeps DrawLine from dividing by zero.
  if (t->values.empty() || t->rate <= 0) {
    RECT text = r;
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, t->note.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old_font);
    return;
  }
  // The trace area leaves room on the left for the scale bar and its text.
  SIZE widest{};
  // Measuring a fixed sample of 7 characters, not the actual label, keeps the trace's left edge in
  // place when the scale changes.
  GetTextExtentPoint32W(dc, L"5000 \u00b5V", 7, &widest);
  const int text_w = widest.cx + 8;
  // The bar stands at text_w + 2 with short ticks to both sides, so the trace starts at text_w +
  // 6, clear of them.
  const RECT area{r.left + text_w + 6, r.top + 4, r.right - 4, r.bottom - 4};
  const auto [lo_it, hi_it] = std::minmax_element(t->values.begin(), t->values.end());
  double lo = *lo_it, hi = *hi_it;
  if (hi - lo < 1e-6) {  // a flat line sits in the middle
    lo -= 1;
    hi += 1;
  }
  // Microvolts per pixel, with at least one pixel of height so that a tiny window does not divide
  // by zero. A span of 130 µV over 100 pixels gives 1.3, and a 50 µV bar is then about 38 pixels
  // long.
  const double per_px_y = (hi - lo) / std::max<LONG>(area.bottom - area.top, 1);
  DrawLine(dc, *t, area, lo, per_px_y);
  DrawScaleBar(dc, *t, area, text_w + 2, text_w, t->bar_uv / per_px_y);
  SelectObject(dc, old_font);
}

// Drawn off screen first, so a redraw does not flicker.
void PaintBuffered(HWND view) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(view, &ps);
  RECT r;
  GetClientRect(view, &r);
  HDC mem = CreateCompatibleDC(dc);
  // Made compatible with the window's context, not with mem: a new memory context holds a
  // monochrome bitmap, and the copy would lose its colours.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, r.right, r.bottom);
  HGDIOBJ old = SelectObject(mem, bitmap);
  Paint(view, mem, r);
  BitBlt(dc, 0, 0, r.right, r.bottom, mem, 0, 0, SRCCOPY);
  // The bitmap has to be out of the context before it can be deleted.
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  EndPaint(view, &ps);
}

LRESULT CALLBACK TraceProc(HWND view, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new Trace));
      return 0;
    case WM_NCDESTROY:
      // The font property is removed here because a window must drop its properties before it is
      // gone. The font itself is not deleted; it belongs to whoever sent WM_SETFONT and must
      // outlive its use here.
      RemovePropW(view, L"font");
      delete TraceOf(view);
      // Messages that still arrive find null instead of the freed Trace.
      SetWindowLongPtrW(view, GWLP_USERDATA, 0);
      break;
    case WM_SETFONT:
      SetPropW(view, L"font", reinterpret_cast<HANDLE>(wparam));
      if (LOWORD(lparam)) InvalidateRect(view, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(GetPropW(view, L"font"));
    case WM_ERASEBKGND:
      // Claims the background as erased, since Paint fills the whole client area; erasing first
      // would flicker.
      return 1;
    case WM_PAINT:
      PaintBuffered(view);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(view, message, wparam, lparam);
}

void RegisterOnce() {
  // The static's initialiser runs on the first call only, so later views reuse the registered
  // class.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = TraceProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
}

}  // namespace

double ScaleBarMicrovolts(double span) {
  // Raising the span to 2 keeps v at 1 or more, so a flat trace gets a 1 µV bar. A span of 130
  // gives v = 65 and p = 10; 5 * 10 fits, so the bar is 50.
  const double v = std::max(span, 2.0) / 2;
  const double p = std::pow(10.0, std::floor(std::log10(v)));
  for (double m : {5.0, 2.0, 1.0}) {
    if (m * p <= v) return m * p;
  }
  return p;
}

HWND CreateTraceView(HWND parent) {
  RegisterOnce();
  // The view starts with no size; the parent has to place it before anything shows.
  return CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

void SetTrace(HWND view, std::vector<float> values, double rate, double seconds) {
  Trace* t = TraceOf(view);
  if (t == nullptr) return;
  t->values = std::move(values);
  t->rate = rate;
  // DrawLine divides by the seconds, so a span that is not positive becomes 10.
  t->seconds = seconds > 0 ? seconds : 10;
  t->note.clear();
  t->bar_uv = 0;
  if (t->values.empty()) {
    t->note = L"no samples in this window";
  } else {
    const auto [lo, hi] = std::minmax_element(t->values.begin(), t->values.end());
    t->bar_uv = ScaleBarMicrovolts(double{*hi} - *lo);
  }
  InvalidateRect(view, nullptr, FALSE);
}

void ClearTrace(HWND view, std::string_view note) {
  Trace* t = TraceOf(view);
  if (t == nullptr) return;
  // Emptying the values is what makes Paint choose the note; rate and seconds may keep their old
  // numbers.
  t->values.clear();
  t->bar_uv = 0;
  t->note = Wide(note);
  InvalidateRect(view, nullptr, FALSE);
}

}  // namespace corvane::win

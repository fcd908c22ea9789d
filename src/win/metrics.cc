/*
 * Measures text with GDI so that windows can be laid out by their font. MessageFont makes the font
 * for a DPI, MeasureFont derives the spacing from it, and the two text functions measure a control
 * in the font it reports through WM_GETFONT. Each measurement borrows a device context and puts
 * the old font back before releasing it.
 */
#include "win/metrics.h"

#include <string>

namespace corvane::win {

HFONT MessageFont(UINT dpi) {
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof ncm;
  // The per-DPI call scales the font itself. When it fails, the height from the plain call is
  // scaled here: -12 at 144 DPI becomes -18.
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0, dpi)) {
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
    ncm.lfMessageFont.lfHeight = MulDiv(ncm.lfMessageFont.lfHeight, static_cast<int>(dpi), 96);
  }
  return CreateFontIndirectW(&ncm.lfMessageFont);
}

UINT WindowDpi(HWND window) {
  const UINT dpi = window != nullptr ? GetDpiForWindow(window) : GetDpiForSystem();
  return dpi != 0 ? dpi : 96;
}

Metrics MeasureFont(HWND window, HFONT font) {
  Metrics m;
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE zero{};
  GetTextExtentPoint32W(dc, L"0", 1, &zero);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  // A failed measurement leaves zeros, which the defaults replace. For a line of 16 pixels,
  // entry_h is 16 + 8 + 2 = 26, gap 6 and margin 12.
  m.char_w = zero.cx > 0 ? zero.cx : 7;
  m.line_h = tm.tmHeight > 0 ? tm.tmHeight : 15;
  m.entry_h = m.line_h + m.line_h / 2 + 2;
  m.gap = m.line_h / 3 + 1;
  m.margin = m.line_h * 3 / 4;
  return m;
}

int TextWidth(HWND control) {
  const int n = GetWindowTextLengthW(control);
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  GetWindowTextW(control, text.data(), n + 1);
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), n, &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size.cx;
}

int TextHeight(HWND control, int width) {
  const int n = GetWindowTextLengthW(control);
  if (n == 0) return 0;
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  GetWindowTextW(control, text.data(), n + 1);
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT box{0, 0, width, 0};
  // DT_CALCRECT only sizes the box and draws nothing; DT_NOPREFIX counts an ampersand as a visible
  // character.
  DrawTextW(dc, text.c_str(), n, &box, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return box.bottom - box.top;
}

}  // namespace corvane::win

// Sizes for laying out windows by their font, at the DPI of the monitor they are on.
#pragma once

#include <windows.h>

namespace corvane::win {

// The message font of the system at `dpi` (96 is 100 %); the caller deletes it.
HFONT MessageFont(UINT dpi);

// The DPI of the monitor a window is on, or of the system before it has a window.
UINT WindowDpi(HWND window);

struct Metrics {
  int char_w = 7;    // width of '0'
  int line_h = 15;   // height of a line of text
  int entry_h = 23;  // height of an entry, a button or a closed combo box
  int gap = 6;       // space between controls
  int margin = 11;   // space at the window's edges
  int Chars(int n) const { return n * char_w; }
};

// The sizes of `font` drawn in `window`.
Metrics MeasureFont(HWND window, HFONT font);

// The width of a control's text in its own font, in pixels.
int TextWidth(HWND control);

// The height of a control's text in its own font, wrapped at words within `width` pixels.
int TextHeight(HWND control, int width);

}  // namespace corvane::win

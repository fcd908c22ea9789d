// A channel's preview: a control that draws seconds of a trace with GDI, scaled to fit, with a
// µV scale bar on its left, or a note when there is nothing to draw.
#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

namespace corvane::win {

// Creates the control as a child of `parent`.
HWND CreateTraceView(HWND parent);

// Shows `values` (µV) sampled at `rate` over a span of `seconds`.
void SetTrace(HWND view, std::vector<float> values, double rate, double seconds);

// Shows `note` in place of a trace.
void ClearTrace(HWND view, std::string_view note);

// The scale bar's height in µV for a trace spanning `span` µV: the largest 1, 2 or 5 times a
// power of ten that is at most half the span (at least 1).
double ScaleBarMicrovolts(double span);

}  // namespace corvane::win

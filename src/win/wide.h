// Texts between the converter (UTF-8) and the Win32 wide-character API (UTF-16).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace corvane::win {

// The UTF-16 text of a UTF-8 text (invalid bytes become U+FFFD).
std::wstring Wide(std::string_view utf8);

// The UTF-8 text of a UTF-16 text.
std::string Utf8(std::wstring_view wide);

// The text of a window or control, as UTF-8.
std::string WindowText(HWND window);

// Sets the text of a window or control from UTF-8.
void SetWindowText(HWND window, std::string_view utf8);

}  // namespace corvane::win

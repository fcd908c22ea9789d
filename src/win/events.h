// A record of what the converter shows, for the tests that drive the program from outside:
// when CORVANE_IMPORT_EVENTS names a file, each dialog, form, notice and message box appends
// one line "KIND: TEXT" to it (UTF-8, line breaks of TEXT written as "\n"). Without the
// variable nothing is written.
#pragma once

#include <string_view>

namespace corvane::win {

void LogEvent(std::string_view kind, std::string_view text = {});

}  // namespace corvane::win

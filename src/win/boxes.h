// The message boxes of the converter, all titled form::texts::kTitle, each recorded by LogEvent.
#pragma once

#include <string_view>

namespace corvane::win {

// A box with `text` and OK: a warning icon when `warning`, else an error icon (a failure).
void ShowMessage(std::string_view text, bool warning);

// A box with `text` and OK, which Enter and Escape close: a recording written.
void ShowInformation(std::string_view text);

// A Yes/No question, No being the default button; true for Yes.
bool AskYesNo(std::string_view question);

}  // namespace corvane::win

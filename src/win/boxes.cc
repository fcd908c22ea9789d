/*
 * Shows modal message boxes through one helper, Box, which logs the text before the box opens, so
 * the event is recorded while the box still waits.
 */
#include "win/boxes.h"

#include <windows.h>

#include "form/texts.h"
#include "win/events.h"
#include "win/wide.h"

namespace corvane::win {

namespace {

int Box(std::string_view kind, std::string_view text, UINT type) {
  LogEvent(kind, text);
  return MessageBoxW(nullptr, Wide(text).c_str(), Wide(form::texts::kTitle).c_str(),
                     type | MB_SETFOREGROUND | MB_TASKMODAL);
}

}  // namespace

void ShowMessage(std::string_view text, bool warning) {
  if (warning) {
    Box("warning", text, MB_OK | MB_ICONWARNING);
  } else {
    Box("failure", text, MB_OK | MB_ICONERROR);
  }
}

void ShowInformation(std::string_view text) {
  Box("information", text, MB_OK | MB_ICONINFORMATION);
}

bool AskYesNo(std::string_view question) {
  // MessageBoxW returns 0 when it fails, which counts as No.
  return Box("question", question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

}  // namespace corvane::win

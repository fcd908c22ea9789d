/*
 * Runs the system's multiple-selection file dialog and turns its answer into full paths. The
 * remembered folder is read before the dialog opens and written only after a pick, so Cancel
 * leaves it as it was. The answer arrives in one buffer, which SplitSelection takes apart.
 */
#include "win/open_dialog.h"

#include <windows.h>

#include <commdlg.h>

#include <cwchar>
#include <string>

#include "form/texts.h"
#include "win/events.h"
#include "win/last_folder.h"
#include "win/wide.h"

namespace corvane::win {

namespace {

// Room for the names of many picked files.
constexpr std::size_t kSelectionChars = 64 * 1024;

// The two filters, each a display text and a pattern, ended by an empty text.
constexpr wchar_t kFilters[] = L"EDF files (*.edf)\0*.edf\0All files (*.*)\0*.*\0";

}  // namespace

std::vector<std::filesystem::path> SplitSelection(const wchar_t* buffer) {
  std::vector<std::filesystem::path> paths;
  const std::wstring first(buffer);
  if (first.empty()) return paths;
  const wchar_t* name = buffer + first.size() + 1;
  // A null right after the first text ends the list, so "C:\a\x.edf" alone is a full path. "C:\a",
  // "x.edf", "y.edf" gives C:\a\x.edf and C:\a\y.edf.
  if (*name == L'\0') {
    paths.emplace_back(first);
    return paths;
  }
  const std::filesystem::path folder(first);
  while (*name != L'\0') {
    const std::wstring n(name);
    paths.push_back(folder / n);
    name += n.size() + 1;
  }
  return paths;
}

std::vector<std::filesystem::path> ShowOpenDialog() {
  std::wstring buffer(kSelectionChars, L'\0');
  const std::wstring title = Wide(form::texts::kOpenDialogTitle);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = kFilters;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrTitle = title.c_str();
  const std::wstring last = ReadLastFolder().wstring();
  ofn.lpstrInitialDir = last.empty() ? nullptr : last.c_str();
  // OFN_EXPLORER makes the dialog separate the names by nulls, as SplitSelection expects, and not
  // by spaces.
  ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
              OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  LogEvent("open", form::texts::kOpenDialogTitle);
  if (!GetOpenFileNameW(&ofn)) return {};
  std::vector<std::filesystem::path> paths = SplitSelection(buffer.c_str());
  // The picks share one folder, so the first one's parent stands for them all.
  if (!paths.empty()) WriteLastFolder(paths.front().parent_path());
  return paths;
}

}  // namespace corvane::win

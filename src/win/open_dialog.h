// The open-file dialog of the conversion loop.
#pragma once

#include <filesystem>
#include <vector>

namespace corvane::win {

// The native multiple-selection open-file dialog, titled form::texts::kOpenDialogTitle, with the
// filters "EDF files (*.edf)" and "All files (*.*)". It opens in the folder of the last files
// picked, in this run or an earlier one (win/last_folder.h). The picked paths in selection order,
// or none for Cancel.
std::vector<std::filesystem::path> ShowOpenDialog();

// The paths a multiple-selection dialog hands back in `buffer`: one full path, or a folder and
// then the names in it, each ended by a null and the whole by a second null.
std::vector<std::filesystem::path> SplitSelection(const wchar_t* buffer);

}  // namespace corvane::win

// Where the open dialog keeps the folder of the last pick, for the next dialog of this run and
// of the next run: the INI file the Qt desktop converter keeps it in on Windows (its user
// settings, %APPDATA%\Corvane\corvane-import.ini, key last_folder of section [open]), so that
// both converters open where the clinician last picked.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::win {

// The folder the INI text `ini` keeps (UTF-8, forward slashes as written); empty when it keeps
// none.
std::string LastFolderOfIni(std::string_view ini);

// `ini` with the kept folder set to `folder` (UTF-8), every other line kept as it is.
std::string IniWithLastFolder(std::string_view ini, std::string_view folder);

// The settings file: the file CORVANE_IMPORT_SETTINGS names when it is set (so that a test run
// keeps its own), else the one under the user's application data folder (APPDATA); empty when
// the system names none.
std::filesystem::path LastFolderFile();

// The folder kept in the settings file; empty when there is none, or it no longer exists.
std::filesystem::path ReadLastFolder();

// Keeps `folder` in the settings file, making its folder when needed. A file that cannot be
// written is left alone: the dialog then starts where the system chooses.
void WriteLastFolder(const std::filesystem::path& folder);

}  // namespace corvane::win

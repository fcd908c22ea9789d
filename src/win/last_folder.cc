/*
 * Remembers one folder between runs in an INI file. LastFolderOfIni and IniWithLastFolder work on
 * the file's text alone, the one finding the entry and the other replacing or adding it;
 * ReadLastFolder and WriteLastFolder wrap them in file access. A write carries the other lines of
 * the file over, so other settings survive. Failures are not reported: a read then gives an empty
 * path.
 */
#include "win/last_folder.h"

#include <windows.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "util/path_text.h"
#include "util/text.h"
#include "win/wide.h"

namespace corvane::win {

namespace {

constexpr std::string_view kSection = "[open]";
constexpr std::string_view kKey = "last_folder";

// The views point into text, which must outlive them. A final line break adds no empty line:
// "a\nb\n" gives two lines, as "a\nb" does.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// True for a line "last_folder=VALUE", with `*value` its value stripped.
bool IsKeyLine(std::string_view line, std::string_view* value) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos || Strip(line.substr(0, eq)) != kKey) return false;
  *value = Strip(line.substr(eq + 1));
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A value as the INI file spells it: quoted or not, with \\, \" and \xHHHH escapes.
std::string Unescaped(std::string_view value) {
  // Collects \x units until something else comes, because a character beyond the 16-bit range
  // takes two of them: \xd83d\xde00 must reach Utf8 as one pair.
  std::wstring wide;
  std::string out;
  const auto flush = [&] {
    out += Utf8(wide);
    wide.clear();
  };
  bool quoted = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && i + 1 < value.size() && value[i + 1] == 'x') {
      std::size_t j = i + 2;
      unsigned unit = 0;
      for (; j < value.size() && j < i + 6 && HexDigit(value[j]) >= 0; ++j)
        unit = unit * 16 + static_cast<unsigned>(HexDigit(value[j]));
      wide += static_cast<wchar_t>(unit);
      i = j - 1;
    } else if (c == '\\' && i + 1 < value.size()) {
      flush();
      out += value[++i];
    } else if (!quoted && (c == ';' || c == ',')) {
      break;  // a comment, or a list the folder is not
    } else {
      flush();
      out += c;
    }
  }
  flush();
  return out;
}

// `folder` as a value: quoted when it holds a character the INI format gives a meaning to.
std::string Escaped(std::string_view folder) {
  std::string out;
  // Reading strips the value, so white space at either end survives only in quotes. A folder C:/a,
  // b is written as "C:/a, b"; without the quotes Unescaped would stop at the comma.
  bool quote = folder != Strip(folder);
  for (const char c : folder) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == ';' || c == ',' || c == '=') quote = true;
    out += c;
  }
  if (!quote) return out;
  out.insert(out.begin(), '"');
  out += '"';
  return out;
}

}  // namespace

std::string LastFolderOfIni(std::string_view ini) {
  bool in_section = false;
  for (std::string_view line : Lines(ini)) {
    line = Strip(line);
    if (line.starts_with('[')) {
      in_section = line == kSection;
      continue;
    }
    std::string_view value;
    if (in_section && IsKeyLine(line, &value)) return Unescaped(value);
  }
  return {};
}

std::string IniWithLastFolder(std::string_view ini, std::string_view folder) {
  const std::string entry = std::string(kKey) + "=" + Escaped(folder);
  std::string out;
  bool in_section = false, written = false;
  for (const std::string_view line : Lines(ini)) {
    const std::string_view stripped = Strip(line);
    if (stripped.starts_with('[')) {
      // The section ends without the key, so the entry goes in before the next header.
      if (in_section && !written) {
        out += entry + "\n";
        written = true;
      }
      in_section = stripped == kSection;
    }
    std::string_view value;
    if (in_section && IsKeyLine(stripped, &value)) {
      // The first entry is replaced and further ones are dropped, so one remains.
      if (!written) out += entry + "\n";
      written = true;
      continue;
    }
    out += std::string(line) + "\n";
  }
  if (!written) {
    // If the text ends inside the section the entry alone is enough; otherwise the section is
    // added, after a blank line when there is other text.
    if (!in_section) {
      if (!out.empty()) out += '\n';
      out += kSection;
      out += '\n';
    }
    out += entry + "\n";
  }
  return out;
}

namespace {

std::wstring Environment(const wchar_t* name) {
  // The first call counts the closing null, the second does not: for a value of 4 characters n is
  // 5 and resize cuts back to 4.
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), n));
  return value;
}

}  // namespace

std::filesystem::path LastFolderFile() {
  if (std::wstring file = Environment(L"CORVANE_IMPORT_SETTINGS"); !file.empty()) return file;
  // The roaming application data folder, where the Qt settings of the user scope live.
  const std::wstring appdata = Environment(L"APPDATA");
  if (appdata.empty()) return {};
  return std::filesystem::path(appdata) / L"Corvane" / L"corvane-import.ini";
}

namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that is not there reads as empty text, so the first write starts from nothing.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::filesystem::path ReadLastFolder() {
  const std::filesystem::path file = LastFolderFile();
  if (file.empty()) return {};
  const std::string folder = LastFolderOfIni(ReadAll(file));
  if (folder.empty()) return {};
  std::filesystem::path path = PathFromUtf8(folder);
  std::error_code ec;
  // A folder since removed counts as none; with ec the check does not throw.
  if (!std::filesystem::is_directory(path, ec)) return {};
  return path.make_preferred();
}

void WriteLastFolder(const std::filesystem::path& folder) {
  const std::filesystem::path file = LastFolderFile();
  if (file.empty() || folder.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // The old text must be read before the stream below opens, as trunc empties the file.
  const std::string ini = IniWithLastFolder(ReadAll(file), GenericPathToUtf8(folder));
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << ini;
}

}  // namespace corvane::win

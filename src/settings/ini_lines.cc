#include "settings/ini_lines.h"

#include "settings/ini.h"
#include "util/text.h"

namespace corvane::settings {

namespace {

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == '*' || c == ',' || c == '(' || c == ')' || c == '{' ||
         c == '}';
}

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool _iscommentline(std::string_view line) {
  if (Strip(line).empty()) return true;
  if (line[0] == '#' || line[0] == ';') return true;
  if (line[0] != 'r' && line[0] != 'R') return false;
  const std::vector<std::string_view> words = SplitWords(line);
  return ToLower(words.front()) == "rem";
}

std::optional<std::string_view> WriterSectionName(std::string_view line) {
  if (line.empty() || line[0] != '[') return std::nullopt;
  std::size_t i = 1;
  while (i < line.size() && (IsNameChar(line[i]) || line[i] == ' ')) ++i;
  if (i == 1 || i >= line.size() || line[i] != ']') return std::nullopt;
  return line.substr(1, i - 1);
}

std::optional<std::string_view> WriterOptionName(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsNameChar(line[i])) ++i;
  if (i == 0) return std::nullopt;
  std::size_t j = i;
  while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
  if (j >= line.size() || (line[j] != ':' && line[j] != '=')) return std::nullopt;
  return line.substr(0, i);
}

}  // namespace corvane::settings

#include "settings/ini_lines.h"

#include <algorithm>

#include "settings/ini.h"
#include "util/text.h"

namespace corvane::settings {

namespace {

constexpr std::size_t kFirstBytes = 48;
constexpr std::size_t kMaxWindow = std::size_t{64} << 10;

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == '*' || c == ',' || c == '(' || c == ')' || c == '{' ||
         c == '}';
}

}  // namespace

std::size_t NextLine(std::string_view text, std::size_t pos, std::string_view* line) {
  // The line ends at the first "\r" or "\n". Its first bytes are looked at one by one, which
  // for the short lines of a settings file is quicker than a search; a longer line is searched
  // in windows that grow, so that a long line takes few searches and a text without "\n" is not
  // searched to its end for each line.
  std::size_t end = pos;
  const std::size_t first = std::min(text.size(), pos + kFirstBytes);
  while (end < first && text[end] != '\n' && text[end] != '\r') ++end;
  if (end == first) {
    for (std::size_t window = 64; end < text.size(); window = std::min(2 * window, kMaxWindow)) {
      const std::string_view part = text.substr(end, window);
      const std::size_t lf = part.find('\n');
      const std::size_t cr = part.substr(0, lf).find('\r');
      if (cr != std::string_view::npos) {
        end += cr;
        break;
      }
      if (lf != std::string_view::npos) {
        end += lf;
        break;
      }
      end += part.size();
    }
  }
  *line = text.substr(pos, end - pos);
  if (end == text.size()) return end;
  if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
  return end + 1;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::string_view line;
  for (std::size_t pos = 0; pos < text.size();) {
    pos = NextLine(text, pos, &line);
    lines.push_back(line);
  }
  return lines;
}

bool _iscommentline(std::string_view line) {
  if (Strip(line).empty()) return true;
  if (line[0] == '#' || line[0] == ';') return true;
  if (line[0] != 'r' && line[0] != 'R') return false;
  // The first word, up to the first white space, is "rem" in any case.
  std::size_t end = 0;
  while (end < line.size() && !IsSpace(line[end])) ++end;
  if (end != 3) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return lower(line[1]) == 'e' && lower(line[2]) == 'm';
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

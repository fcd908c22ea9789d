// Line-level pieces of the INI dialect shared by the writer and the loader.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane::settings {

// Splits a text into lines at "\r\n", "\r" and "\n". A line end at the very end adds no empty
// line; an empty text has no lines.
std::vector<std::string_view> SplitLines(std::string_view text);

// The same one line at a time: the line that starts at `pos` (which must be before the end of
// `text`) goes to *line, and the result is where the next one starts, just past the line end.
// The lines run out when the result reaches text.size():
//   for (std::size_t pos = 0; pos < text.size();) pos = NextLine(text, pos, &line);
std::size_t NextLine(std::string_view text, std::size_t pos, std::string_view* line);

// True when the line starts with a space or a tab.
inline bool StartsWithBlank(std::string_view line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

// The writer's section line: "[" then one or more of letters, digits and "_-.*,(){} ", then
// "]", then anything. Returns the name between the brackets.
std::optional<std::string_view> WriterSectionName(std::string_view line);

// The writer's option line: from the first character one or more of letters, digits and
// "_-.*,(){}", then optional spaces or tabs, then ":" or "=". Returns the option name.
std::optional<std::string_view> WriterOptionName(std::string_view line);

}  // namespace corvane::settings

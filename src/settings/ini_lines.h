// Line-level pieces of the INI dialect shared by the writer and the loader.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace corvane::settings {

// Splits a text into lines at "\r\n", "\r" and "\n". A line end at the very end adds no empty
// line; an empty text has no lines.
std::vector<std::string_view> SplitLines(std::string_view text);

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

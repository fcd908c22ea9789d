// The catalogue of a client store: one line per RAW recording, client folder by client folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::raw {

// Two parallel lists: catalogue lines (UTF-8) and the listed files' paths with every "/"
// replaced by "\".
struct Catalogue {
  std::vector<std::string> lines;
  std::vector<std::string> paths;
};

// `rawlist` [product name]
// Lists the recordings of the client store `pathn`: its folders in lower-case name order
// (only the one whose name equals `pcode` regardless of case, when `pcode` is not empty), and
// in each the files named "*.RAW" in any case, in name order. A line reads
//   folder (lower case, at least 4 wide) " " date-time text, length text, " ", origin mark
//   ("*" when LCODE is 2), sites text (at least 16 wide), " ", first text, " ", and with
//   `showpath` "(" format string ":" file name ")".
// Files whose header, extended block or control chain cannot be read, or whose version is not
// valid, are left out. A store that cannot be listed gives empty lists.
Catalogue rawlist(const std::filesystem::path& pathn, std::string_view pcode, int why,
                  bool showpath);

// The catalogue as Corvane's users see a store: rawlist's, with each client folder's own
// files followed by those of its SMR subfolder (named "SMR" in any case), where imports and
// sessions are filed, listed under the client folder's name.
Catalogue ListStore(const std::filesystem::path& store, std::string_view pcode, int why,
                    bool showpath);

// The subfolder of a client folder that holds its sessions, in lower case.
inline constexpr std::string_view kSmrFolderName = "smr";

// A catalogue line (UTF-8) kept to one line for a terminal: a backslash becomes "\\", a line
// feed "\n", a carriage return "\r", a tab "\t", and every other control character (U+0000 to
// U+001F, U+007F, and U+0080 to U+009F, the C1 controls) "\xNN", NN being its code in two
// upper-case hexadecimal digits. Everything else is kept as it is.
std::string EscapeLine(std::string_view line);

// `text` (UTF-8) padded with spaces on the right to at least `width` characters.
std::string PadRight(std::string_view text, std::size_t width);

}  // namespace corvane::raw

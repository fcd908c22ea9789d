// IniAid: INI settings files as flat settings mappings.
//
// Loading (LoadConfig, LoadConfigString, LoadSingleConfig) turns an INI text into a Mapping of
// "section.option" keys. Writing (WriteConfigFD, WriteConfig) turns a Mapping back into INI
// text; when the mapping names the file it was loaded from ("__filename"), the writer merges
// into that file, keeping its comment lines, its text before the first section and the order of
// its sections and options; comments after a value on the same line are not kept.
//
// The dialect:
//   - "[name]" starts a section; the name runs up to the first "]" and is lowered in keys.
//     A section that occurs again continues the earlier one. "[DEFAULT]" holds options that
//     appear in every section.
//   - "name = value" or "name: value" is an option; names are lowered. In the value a ";"
//     that follows white space starts a comment. Values are stripped; '""' is the empty text.
//   - A line that starts with white space continues the previous option's value: the value
//     gains a "\n" and the stripped line.
//   - Empty and all-white-space lines, lines starting with "#" or ";", and lines whose first
//     word is "rem" (from the first column) are comments.
//   - "%(name)s" in a value is replaced by the option `name` of the same section or of DEFAULT,
//     up to 10 levels deep. Any other "%" stays as it is. The replacements of one load may
//     make at most 16 bytes per byte of text (at least 64 KiB, at most 64 MiB), counting every
//     byte each pass makes and each replacement at least as long as its "%(name)s"; beyond
//     that the load fails ("make the value too long").
//
// What round-trips: the writer writes every further line of a multi-line value as a
// continuation line (a tab, then the line), so no value can start a section or an option.
// Loading gives back the value exactly unless it (a) has white space at either end of the value
// or of any of its lines (it is stripped), (b) has empty or all-white-space lines after the
// first (they are dropped), (c) uses "\r\n" or "\r" as line breaks (they come back as "\n"),
// (d) holds "%(name)s" (it is replaced), (e) holds a ";" after white space on its first line
// (a comment), or (f) is exactly '""'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ini_sink.h"
#include "settings/mapping.h"
#include "util/error.h"

namespace corvane::settings {

#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

// ---- Writing ----

// `_iscommentline` [product name]
// True for a comment line: empty or all white space, first character "#" or ";", or first
// white-space-separated word "rem" (any case) starting at the first character.
bool _iscommentline(std::string_view line);

// `numsort` [product name]
// Compares two keys for the numeric-aware order: a key's sort value is its leading run of
// decimal digits as a number, or the whole key when it has none. Numbers sort before texts,
// numbers by value, texts by byte values. Returns -1, 0 or 1 ("10a" and "10b" compare equal).
int numsort(std::string_view a, std::string_view b);

using SectionGroups = std::map<std::string, std::vector<std::string>, std::less<>>;

// `MakesXdict` [product name]
// Section groups: for each key holding a ".", its group and member. Without `expected_dots`
// (or when it exceeds the number of parts) the group is all parts but the last and the member
// the last part ("a.b.c" -> group "a.b", member "c"); otherwise the group is the first
// expected_dots + 1 parts and the member the rest (possibly empty). Members keep the mapping's
// order. Keys without "." are ignored.
SectionGroups MakesXdict(const Mapping& mapping,
                         std::optional<std::size_t> expected_dots = std::nullopt);

// `WriteConfigFD` [product name]
// Appends the INI text of `mapping` to *out, with kLineEnd line ends. A null mapping counts as
// empty; the mapping is never changed. When it holds "__filename" and that file can be read,
// the text is a merge into that file (MergeConfig); otherwise every key is written as a new
// section. `sorted` orders the keys written as new sections: absent keeps the mapping's order,
// a text starting with "n" uses numsort, any other text plain byte order.
// Returns the misnamed count: the keys that are not written because they have no "." (other
// than "__filename"), an empty section or option part, or a line break (which would let the
// key add lines of its own).
int WriteConfigFD(std::string* out, const Mapping* mapping,
                  std::optional<std::string_view> sorted = std::nullopt);

// WriteConfigFD's merge into `old_text`, the text of the file the mapping was loaded from,
// which the caller has read (the file "__filename" names is not read again). An option that
// occurs more than once in the old text (also through a repeated section) gets the mapping's
// value at every occurrence, so no later occurrence can override it. The work and the memory
// are linear in the sizes of the old text and the mapping.
int MergeConfig(std::string* out, const Mapping& mapping, std::string_view old_text,
                std::optional<std::string_view> sorted = std::nullopt);
// The same into a sink, which can hand the text on in pieces (to a file) as it is made.
int MergeConfig(IniSink* out, const Mapping& mapping, std::string_view old_text,
                std::optional<std::string_view> sorted = std::nullopt);

// WriteConfig's failure codes, the Error's `code` (the success result is WriteConfigFD's
// misnamed count); the Error's message names the file and the reason.
inline constexpr int kNoTarget = -1;     // no "__filename" and no new name
inline constexpr int kCannotOpen = -3;   // the output cannot be created
inline constexpr int kWriteFailed = -4;  // writing or closing the output failed
inline constexpr int kSwapFailed = -5;   // the output could not be renamed over the target

// `WriteConfig` [product name]
// Writes `mapping` (without "__filename", so nothing is merged) to `newname`, or, when that is
// absent, to its own "__filename" target: first into target + "$$", then swapped into place
// through target + "X". If the final rename fails, the previous file stays under target + "X"
// and the new text under target + "$$", and the result is kSwapFailed.
Result<int> WriteConfig(const Mapping& mapping,
                        const std::optional<std::filesystem::path>& newname = std::nullopt,
                        std::optional<std::string_view> sorted = std::nullopt);

// ---- Reading a settings file ----

// ReadConfigFile's failure codes, the Error's `code`; the message names the file.
inline constexpr int kFileMissing = 1;     // no such file: "FILE: No such file or directory"
inline constexpr int kFileNotRegular = 2;  // a folder, FIFO, device or socket, named as such
inline constexpr int kFileReadError = 3;   // "FILE: read error: REASON", REASON the system's
                                           // ("Input/output error", "Permission denied")

// The bytes of a settings file, at most its first `max_bytes`. A file that cannot be opened
// for a cause other than its absence, or whose read fails or ends before the file's size, is a
// read error; a FIFO is refused without being waited on.
Result<std::string> ReadConfigFile(const std::filesystem::path& path,
                                   std::uint64_t max_bytes = UINT64_MAX);

// ---- Loading ----

// A load's result. A failed load's Error has the 1-based line of the file as its code (0 when
// the failure is not about one line, such as "no config file") and the message
// "file:line: message", or "file: message" when the code is 0; the file is "<text>" for a text.
using LoadResult = Result<Mapping>;

// LoadConfig's message for a file that is missing or is not a regular file.
inline constexpr std::string_view kNoConfigFile = "no config file";

// `LoadConfig` [product name]
// A copy of `config` plus one key per option of the file, and "__filename" = the path.
// Fails with kNoConfigFile when the file is missing or is not a regular file, with
// ReadConfigFile's "read error: REASON" when it cannot be opened or read, or with the parse
// error. The file is read once; loading is linear in its size.
LoadResult LoadConfig(const std::filesystem::path& singlefilename, const Mapping& config = {});

// A settings file as LoadConfig loads it, with the text it was loaded from: a merge back into
// the file (MergeConfig) then works on the very bytes the mapping came from, and nothing
// depends on a second read.
struct LoadedFile {
  std::string text;
  Mapping mapping;
};
// LoadConfig that keeps the text; it fails as LoadConfig does.
Result<LoadedFile> LoadConfigFile(const std::filesystem::path& singlefilename,
                                  const Mapping& config = {});

// `LoadConfigString` [product name]
// The same from a text, without "__filename".
LoadResult LoadConfigString(std::string_view text, const Mapping& config = {});
// `LoadSingleConfig` [product name]
// A copy of `config` plus, for each option of the file's first 100,000 bytes that comes before
// any section header (and each DEFAULT option, which appears in every section), the key option
// name (lower case, without a section). Options under a section header are ignored. A file
// that is missing or is not a regular file gives the copy unchanged; one that cannot be opened
// for another cause or cannot be read fails with ReadConfigFile's "read error: REASON", and a
// malformed line with the parse error.
LoadResult LoadSingleConfig(const std::filesystem::path& singlefilename,
                            const Mapping& config = {});

}  // namespace corvane::settings

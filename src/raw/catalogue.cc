/*
 * Builds the text listing of a store by opening the recordings in it. List picks the client
 * folders, AppendFolder filters a folder's files by extension, and CatalogueLine decodes one file
 * step by step: main header, version, extended block, common info, date, length. A step that fails
 * drops that file alone and the listing goes on. A line and its path are pushed together, so entry
 * i of one list belongs to entry i of the other. Lines are returned unescaped; EscapeLine is a
 * separate step for callers that print them.
 */
#include "raw/catalogue.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "raw/debugprint.h"
#include "raw/events.h"
#include "raw/layout.h"
#include "raw/length.h"
#include "util/file.h"
#include "util/path_text.h"
#include "util/text.h"

namespace corvane::raw {

namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kLCodeRemote = 2;

struct Entry {
  std::string key;  // name in lower case, the sort key
  fs::path path;
};

// Entries of `dir` that are folders (`folders`) or regular files, sorted by lower-case name.
std::vector<Entry> ListSorted(const fs::path& dir, bool folders) {
  std::vector<Entry> out;
  std::error_code ec;
  // The error_code form reports a missing or unreadable folder without throwing, and the list then
  // comes back empty.
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  for (const fs::directory_entry& e : it) {
    std::error_code tec;
    // Both tests follow symbolic links, so a link to a folder counts as a folder. An entry whose
    // type cannot be found out is skipped.
    const bool match = folders ? e.is_directory(tec) : e.is_regular_file(tec);
    if (!match || tec) continue;
    const std::string name = PathToUtf8(e.path().filename());
    out.push_back({ToLower(name), e.path()});
  }
  // Directory order is unspecified, so names that differ only in case, such as "ABC" and "abc",
  // share a key and are ordered by their real names to keep the result repeatable.
  std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.path.filename() < b.path.filename();
  });
  return out;
}

std::size_t CodePoints(std::string_view utf8) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9 and counts as
  // one.
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The catalogue line of one file, or nullopt when the file is left out.
std::optional<std::string> CatalogueLine(const fs::path& path, const std::string& folder, int why,
                                         bool showpath) {
  const std::string shown = GenericPathToUtf8(path);
  auto file = RandomAccessFile::Open(path);
  if (!file) {
    if (debugprint) DebugLine("failure reading header on", shown);
    return std::nullopt;
  }
  std::uint8_t hbuf[hgfmt::kSize];
  if (!file->ReadAt(0, hbuf)) {
    if (debugprint) DebugLine("failure reading header on", shown);
    return std::nullopt;
  }
  MainHeader h;
  if (!DecodeMainHeader(ByteSpan(hbuf), &h)) {
    if (debugprint) DebugLine("failure unpacking header");
    return std::nullopt;
  }
  if (!IsValidFormat(h.version)) {
    if (debugprint) DebugLine("not 104 or 106 or 108 or 110", h.version);
    return std::nullopt;
  }
  // Bytes of header seen so far, handed to _rawlength. It grows only for version 110, whose
  // extended block directly follows the main header; for 106 and 108 that block is read at
  // kExtended106 and `noted` stays as it is.
  std::uint64_t noted = hgfmt::kSize;
  std::string mark = " ";
  if (h.version >= 106) {
    const bool f110 = h.version == 110;
    const std::uint64_t at = f110 ? hgfmt::kSize : kExtended106;
    const std::uint32_t size = f110 ? hxtra110::kSize : hxtra::kSize;
    Bytes xbuf;
    ExtendedBlock x;
    if (!file->ReadAt(at, size, &xbuf) || !DecodeExtendedBlock(xbuf, size, &x)) {
      if (debugprint) DebugLine("failure reading extra header ", h.version);
      return std::nullopt;
    }
    if (f110) noted += hxtra110::kSize;
    if (x.lcode == kLCodeRemote) mark = "*";
  }
  std::optional<CommonInfo> info = _comn_info(*file, h, why);
  if (!info) {
    if (debugprint) DebugLine("final error", h.control_start, shown);
    return std::nullopt;
  }
  std::optional<std::string> when = DateTimeText(h);
  if (!when) {
    if (debugprint) DebugLine("failure unpacking header");
    return std::nullopt;
  }
  const std::string length = _rawlength(*file, h, noted, /*adjust=*/false, why);
  // Texts are converted to UTF-8 before padding because PadRight counts UTF-8 characters. Padding
  // does not cut, so a longer folder name or sites text pushes the later columns right.
  std::string line = PadRight(folder, 4) + " " + *when + length + " " + mark +
                     PadRight(Latin1ToUtf8(info->sites_text), 16) + " " +
                     Latin1ToUtf8(info->first_text) + " ";
  if (showpath)
    line += "(" + Latin1ToUtf8(cstring(h.formatstring, hgfmt::kFormatString.size)) + ":" +
            PathToUtf8(path.filename()) + ")";
  return line;
}

}  // namespace

std::string EscapeLine(std::string_view line) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(line.size());
  // `code` must be below 256, since its upper half indexes the 16 digits: 0x1B gives "\x1B".
  const auto hex = [&out](unsigned code) {
    out += "\\x";
    out += kHex[code >> 4];
    out += kHex[code & 15];
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Where plain char is signed, bytes from 0x80 up would be negative and pass the `c < 0x20`
    // test; the unsigned cast prevents that.
    const auto c = static_cast<unsigned char>(line[i]);
    const unsigned next = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : 0;
    // Doubling the backslash keeps a literal backslash followed by "n" distinct from an escaped
    // line feed.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      hex(c);
    } else if (c == 0xC2 && next >= 0x80 && next < 0xA0) {
      // The second byte of the pair equals the code point: U+0085 is C2 85 and becomes "\x85".
      // That byte must then be skipped, or it would be copied raw after the escape.
      hex(next);  // U+0080 to U+009F, two bytes in UTF-8
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string PadRight(std::string_view text, std::size_t width) {
  std::string out(text);
  const std::size_t n = CodePoints(text);
  if (n < width) out.append(width - n, ' ');
  return out;
}

namespace {

// Appends the "*.RAW" files of `dir` (any case), in name order, listed under `client`.
void AppendFolder(const fs::path& dir, const std::string& client, int why, bool showpath,
                  Catalogue* out) {
  for (const Entry& f : ListSorted(dir, /*folders=*/false)) {
    // A file named just ".raw" has no extension in std::filesystem terms and is passed over here.
    if (PathToUtf8(f.path.extension()).size() != 4 ||
        ToLower(PathToUtf8(f.path.extension())) != ".raw")
      continue;
    std::optional<std::string> line = CatalogueLine(f.path, client, why, showpath);
    if (!line) continue;
    std::string shown = GenericPathToUtf8(f.path);
    std::replace(shown.begin(), shown.end(), '/', '\\');
    out->lines.push_back(std::move(*line));
    out->paths.push_back(std::move(shown));
  }
}

Catalogue List(const fs::path& pathn, std::string_view pcode, int why, bool showpath,
               bool with_smr) {
  Catalogue out;
  // Folder keys are in lower case, so the wanted name must be too. Where the file system tells
  // case apart, "ABC" and "abc" both match.
  const std::string wanted = ToLower(pcode);
  for (const Entry& folder : ListSorted(pathn, /*folders=*/true)) {
    if (!pcode.empty() && folder.key != wanted) continue;
    AppendFolder(folder.path, folder.key, why, showpath, &out);
    if (!with_smr) continue;
    for (const Entry& sub : ListSorted(folder.path, /*folders=*/true)) {
      // The client's key is passed, not the subfolder's, so these lines carry the client's name.
      // The loop does not stop at the first match, so "SMR" and "smr" side by side are both
      // listed.
      if (sub.key == kSmrFolderName) AppendFolder(sub.path, folder.key, why, showpath, &out);
    }
  }
  return out;
}

}  // namespace

Catalogue rawlist(const fs::path& pathn, std::string_view pcode, int why, bool showpath) {
  return List(pathn, pcode, why, showpath, /*with_smr=*/false);
}

Catalogue ListStore(const fs::path& store, std::string_view pcode, int why, bool showpath) {
  return List(store, pcode, why, showpath, /*with_smr=*/true);
}

}  // namespace corvane::raw

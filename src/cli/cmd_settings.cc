// `corvane ini load|write|set`: INI settings files through the settings library. Every failure
// ends with a message on standard error and a non-zero status: 1 when a file cannot be read,
// parsed or written, 2 when the arguments are wrong.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "settings/ini.h"
#include "util/file.h"
#include "util/file_kind.h"
#include "util/file_lock.h"
#include "util/path_text.h"
#include "util/text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace corvane::cli {

namespace {

namespace fs = std::filesystem;
using settings::Mapping;

constexpr int kFailed = 1;
constexpr int kBadArguments = 2;

struct LoadArgs {
  bool single = false;
  std::string file;
};

struct WriteArgs {
  std::string merge_into;
  std::string sorted;
  std::vector<std::string> pairs;
};

struct SetArgs {
  std::string file;
  std::vector<std::string> pairs;
};

// Standard output takes the text exactly as written (no second CR before each LF on Windows).
void BinaryStdout() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

bool PrintText(std::string_view text) {
  BinaryStdout();
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// Standard output in pieces of about 64 KiB; a long text goes out as it is, without a copy.
class Output {
 public:
  Output() { BinaryStdout(); }

  void Put(std::string_view text) {
    if (text.size() >= kPiece) {
      Flush();
      Write(text);
      return;
    }
    buffer_.append(text);
    if (buffer_.size() >= kPiece) Flush();
  }
  // Puts `bytes` as a JSON string, as nlohmann's dump() writes it (no ASCII escapes), after
  // BytesToUtf8; printable ASCII without quotes or backslashes goes as it is.
  void PutJsonString(std::string_view bytes) {
    const bool plain = std::all_of(bytes.begin(), bytes.end(), [](char c) {
      return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    });
    if (!plain) return Put(nlohmann::json(BytesToUtf8(bytes)).dump());
    Put("\"");
    Put(bytes);
    Put("\"");
  }
  // True when everything went out.
  bool Finish() {
    Flush();
    return ok_ && std::fflush(stdout) == 0;
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{64} << 10;

  void Flush() {
    Write(buffer_);
    buffer_.clear();
  }
  void Write(std::string_view text) {
    if (ok_ && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) ok_ = false;
  }

  std::string buffer_;
  bool ok_ = true;
};

// Prints the mapping as the JSON object of its entries, as nlohmann's dump(2) prints an ordered
// object: keys and values as UTF-8 (settings files may hold Latin-1 text; JSON needs UTF-8), in
// the mapping's order; a key that two entries turn into one text (only a key that is not ASCII
// can) keeps the first one's place and the last one's value. The text goes out as it is made, so
// the work is linear in the mapping and the memory beyond it small.
bool PrintMapping(const Mapping& mapping) {
  if (mapping.empty()) return PrintText("{}\n");
  Output out;
  out.Put("{\n");
  const auto put = [&](std::string_view key, std::string_view value, bool last) {
    out.Put("  ");
    out.PutJsonString(key);
    out.Put(": ");
    out.PutJsonString(value);
    out.Put(last ? "\n}\n" : ",\n");
  };
  const bool ascii = std::all_of(mapping.begin(), mapping.end(),
                                 [](const auto& entry) { return IsAscii(entry.first); });
  if (ascii) {
    // Every key stays its own text: the entries go out as they are.
    std::size_t left = mapping.size();
    for (const auto& [key, value] : mapping) put(key, value, --left == 0);
    return out.Finish();
  }
  std::vector<std::pair<std::string_view, std::string_view>> entries;  // key, value
  std::map<std::string, std::size_t> place;                            // UTF-8 key -> entry
  for (const auto& [key, value] : mapping) {
    auto [it, added] = place.try_emplace(BytesToUtf8(key), entries.size());
    if (added)
      entries.emplace_back(it->first, value);
    else
      entries[it->second].second = value;
  }
  for (std::size_t i = 0; i < entries.size(); ++i)
    put(entries[i].first, entries[i].second, i + 1 == entries.size());
  return out.Finish();
}

// The advice after a failed load: `parse` for a line that cannot be parsed, `missing` for a
// file that is not there, `unreadable` for one that cannot be read.
const char* LoadAdvice(const Error& error, const char* parse, const char* missing,
                       const char* unreadable) {
  if (error.code != 0) return parse;
  return std::string_view(error.message).ends_with(settings::kNoConfigFile) ? missing : unreadable;
}

int Fail(const char* command, const std::string& what, const char* next) {
  std::fprintf(stderr, "corvane ini %s: %s\n%s\n", command, what.c_str(), next);
  return kFailed;
}

int BadArguments(const char* command, const std::string& what) {
  std::fprintf(stderr, "corvane ini %s: %s\nSee corvane ini %s --help.\n", command, what.c_str(),
               command);
  return kBadArguments;
}

// Adds each "KEY=VALUE" (split at the first "=") to *mapping; with `settings_key`, the key is
// lowered and must have the form section.option. The error names the bad argument.
std::optional<std::string> AddPairs(const std::vector<std::string>& pairs, bool settings_key,
                                    Mapping* mapping) {
  for (const std::string& pair : pairs) {
    const std::size_t eq = pair.find('=');
    if (eq == std::string::npos || eq == 0)
      return "argument \"" + pair + "\" is not of the form KEY=VALUE";
    std::string key = pair.substr(0, eq);
    if (settings_key) {
      key = ToLower(key);
      const std::size_t dot = key.find('.');
      if (dot == std::string::npos || dot == 0 || dot + 1 == key.size() ||
          key.find_first_of("\r\n") != std::string::npos)
        return "key \"" + key + "\" is not of the form section.option";
    }
    mapping->set(std::move(key), pair.substr(eq + 1));
  }
  return std::nullopt;
}

int RunLoad(const LoadArgs& args) {
  if (auto regular = CheckRegularFile(PathFromUtf8(args.file)); !regular)
    return Fail("load", regular.error().message, "Nothing was read.");
  const auto loaded = args.single ? settings::LoadSingleConfig(PathFromUtf8(args.file))
                                  : settings::LoadConfig(PathFromUtf8(args.file));
  if (!loaded)
    return Fail("load", "cannot load " + loaded.error().message,
                LoadAdvice(loaded.error(), "Correct the line named above and try again.",
                           "Check the file name and that you may read the file.",
                           "Check that the file can be read (its permissions, the disk)."));
  if (!PrintMapping(*loaded))
    return Fail("load", "cannot write to standard output", "Check where the output goes.");
  return 0;
}

int RunWrite(const WriteArgs& args) {
  Mapping mapping;
  // Read once: a file that cannot be read would make the merge a fresh write, so say so instead.
  std::optional<std::string> old_text;
  if (!args.merge_into.empty()) {
    auto read = settings::ReadConfigFile(PathFromUtf8(args.merge_into));
    if (!read)
      return Fail("write", "cannot read the file to merge into: " + read.error().message,
                  "Check the file name, or leave out --merge-into for a fresh text.");
    old_text = std::move(*read);
    mapping.set(std::string(settings::kFileNameKey), args.merge_into);
  }
  if (auto error = AddPairs(args.pairs, /*settings_key=*/false, &mapping))
    return BadArguments("write", *error);
  std::string text;
  const std::optional<std::string_view> sorted =
      args.sorted.empty() ? std::nullopt : std::optional<std::string_view>(args.sorted);
  const int misnamed = old_text ? settings::MergeConfig(&text, mapping, *old_text, sorted)
                                : settings::WriteConfigFD(&text, &mapping, sorted);
  if (!PrintText(text))
    return Fail("write", "cannot write to standard output", "Check where the output goes.");
  if (misnamed != 0)
    std::fprintf(stderr,
                 "corvane ini write: %d key(s) not written: a key needs the form section.option "
                 "without line breaks\n",
                 misnamed);
  return 0;
}

int RunSet(const SetArgs& args) {
  if (auto regular = CheckRegularFile(PathFromUtf8(args.file)); !regular)
    return Fail("set", regular.error().message, "Nothing was changed.");
  // Held from the read to the rename, so parallel changes of one file never lose one another.
  auto lock = FileLock::Acquire(PathFromUtf8(args.file));
  if (!lock) return Fail("set", lock.error().message, "The file was not changed.");
  // The file is read once, and the merge works on the very text the mapping came from: a read
  // that fails stops here, before anything is written.
  auto loaded = settings::LoadConfigFile(PathFromUtf8(args.file));
  if (!loaded)
    return Fail(
        "set", "cannot load " + loaded.error().message,
        LoadAdvice(loaded.error(), "Correct the line named above; the file was not changed.",
                   "Check the file name; to make a new file use corvane ini write.",
                   "Check that the file can be read (its permissions, the disk); the "
                   "file was not changed."));
  if (auto error = AddPairs(args.pairs, /*settings_key=*/true, &loaded->mapping))
    return BadArguments("set", *error);
  // The new text goes in full into a file beside the file, in pieces of 64 KiB as the merge
  // makes them, then is renamed over it.
  auto writer = AtomicFileWriter::Create(PathFromUtf8(args.file));
  if (!writer)
    return Fail("set", writer.error().message,
                "Check that you may write in the file's folder; the file was not changed.");
  settings::IniSink sink([&](std::string_view piece) { return writer->Append(piece); },
                         std::size_t{64} << 10);
  settings::MergeConfig(&sink, loaded->mapping, loaded->text);
  if (!sink.Finish())
    return Fail("set", writer->failure().message + "; cannot write the new settings",
                "Check the free space; the file was not changed.");
  if (auto done = writer->Commit(); !done)
    return Fail("set", done.error().message,
                "Check the free space and permissions; the file was not changed.");
  return 0;
}

}  // namespace

void RegisterSettingsCommands(CLI::App& app, Registry& reg) {
  CLI::App* ini = app.add_subcommand("ini", "Load, write and edit INI settings files");
  ini->require_subcommand(1);

  auto la = std::make_shared<LoadArgs>();
  CLI::App* load = ini->add_subcommand(
      "load", "Print a settings file as a JSON object of \"section.option\" keys");
  load->add_flag("--single", la->single,
                 "read a section-less file of key=value lines (its first 100,000 bytes); keys "
                 "are the bare option names");
  load->add_option("FILE", la->file, "settings file")->required();
  load->footer(
      "Without --single the object also holds \"__filename\", the path of the file. Section and "
      "option names are lower case; %(name)s replacements are made.");
  reg.Add(load, [la] { return RunLoad(*la); });

  auto wa = std::make_shared<WriteArgs>();
  CLI::App* write = ini->add_subcommand(
      "write", "Print the INI text of a settings mapping, optionally merged into a file");
  write->add_option("--merge-into", wa->merge_into,
                    "merge into this settings file (keeps its comment lines, order and the options "
                    "given; drops the others and comments after values). The file is not "
                    "changed");
  write->add_option("--sorted", wa->sorted,
                    "order of the keys written as new sections: a text starting with n sorts "
                    "by leading number, any other text sorts plainly (default: as given)");
  write->add_option("KEY=VALUE", wa->pairs, "settings, keys of the form section.option")
      ->required();
  write->footer(
      "Keys without a \".\" are not written; their count is reported on standard error. "
      "Further lines of a value with line breaks are written as continuation lines.");
  reg.Add(write, [wa] { return RunWrite(*wa); });

  auto sa = std::make_shared<SetArgs>();
  CLI::App* set =
      ini->add_subcommand("set",
                          "Set options in a settings file: the file is written anew, keeping its "
                          "comment lines, its order and its other options; a comment after a "
                          "value on the same line is dropped, on every option of the file");
  set->add_option("FILE", sa->file, "settings file to change")->required();
  set->add_option("KEY=VALUE", sa->pairs, "options to set, keys of the form section.option")
      ->required();
  set->footer(
      "The file is rewritten through a temporary file that is renamed over it, so it is never "
      "left half-written; FILE.lock beside it is locked meanwhile, so parallel runs on one file "
      "keep every change. A symbolic link is written through to its file. Options keep their "
      "places; new ones are added to their section or in "
      "new sections at the end. Values of %(name)s replacements are written out in full.");
  reg.Add(set, [sa] { return RunSet(*sa); });
}

}  // namespace corvane::cli

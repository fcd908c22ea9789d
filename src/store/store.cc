#include "store/store.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

#include "store/client_file.h"
#include "store/new_file.h"
#include "util/file.h"
#include "util/path_text.h"
#include "util/text.h"

namespace corvane::store {

namespace fs = std::filesystem;

namespace {

// Larger files are not Corvane's paths file or stage template; they are treated as unreadable.
constexpr std::uint64_t kMaxSettingsBytes = 16u << 20;
constexpr std::uint64_t kMaxStageBytes = 64u << 20;
// How far the "Client_info" entry is read.
constexpr std::size_t kEntryChars = 100;

// Paths are UTF-8 texts with forward slashes.
fs::path PathOf(std::string_view utf8) {
  return PathFromUtf8(utf8);
}

// Anything at `p`, a dangling link included.
bool Occupied(const std::string& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(PathOf(p), ec));
}

// Makes the folder `dir` (the `what` folder, for the message) with its parents. A folder that is
// there already is no failure; one that cannot be made names its cause.
Result<void> MakeFolder(std::string_view what, const std::string& dir) {
  std::error_code ec;
  if (fs::is_directory(PathOf(dir), ec)) return {};
  fs::create_directories(PathOf(dir), ec);
  if (ec || !fs::is_directory(PathOf(dir), ec))
    return Fail("cannot create the " + std::string(what) + " folder " + dir + ": " +
                (ec ? ec.message() : std::string("a file of that name exists")));
  return {};
}

// The root without trailing separators, so that built-in paths join with a single "/".
std::string_view TrimRoot(std::string_view root) {
  while (!root.empty() && (root.back() == '/' || root.back() == '\\')) root.remove_suffix(1);
  return root;
}

// The first `n` characters of UTF-8 text (fewer when it ends first).
std::string_view FirstChars(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t chars = 0; i < text.size() && chars < n; ++chars) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

}  // namespace

std::string ResolveRoot(const std::optional<std::string>& cli_root) {
  if (cli_root && !cli_root->empty()) return *cli_root;
  if (const char* env = std::getenv("CORVANE_ROOT"); env != nullptr && *env != '\0') return env;
  return BuiltInRoot();
}

std::string BuiltInRoot() {
#ifdef _WIN32
  return std::string(kBuiltInRoot);
#else
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0')
    return std::string(xdg) + "/corvane";
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::string(home) + "/.local/share/corvane";
  return "corvane";
#endif
}

Result<std::string> FindStore(std::string_view root) {
  const std::string base(TrimRoot(root));
  const std::string fallback = base + std::string(kDefaultStore);
  const fs::path paths_file = PathOf(base + std::string(kPathsFile));
  auto bytes = ReadFileText(paths_file, kMaxSettingsBytes);
  if (!bytes) {
    // Only a file that is not there (a link to nothing included) leaves the store to the
    // default; one that is there but cannot be read may name another store.
    std::error_code ec;
    if (fs::status(paths_file, ec).type() == fs::file_type::not_found) return fallback;
    std::string why = bytes.error().message;
    while (!why.empty() && why.back() == '.') why.pop_back();
    return Fail(kPathsFileUnreadable, "cannot read the paths settings file " + why + "; its \"" +
                                          std::string(kClientInfoEntry) +
                                          "\" entry names the client store, so the store is "
                                          "unknown");
  }
  const std::string text = BytesToUtf8(*bytes);
  const std::size_t at = text.find(kClientInfoEntry);
  if (at == std::string::npos) return fallback;
  std::string_view piece = FirstChars(std::string_view(text).substr(at), kEntryChars);
  piece = piece.substr(0, piece.find_first_of("\r\n"));
  const std::size_t eq = piece.find('=');
  if (eq == std::string_view::npos) return fallback;
  piece.remove_prefix(eq + 1);
  const std::string_view value = Strip(piece.substr(0, piece.find('=')));
  if (value.empty()) return fallback;
  return std::string(value);
}

Result<std::string> locate_Corvane(std::string_view root, const ClientPatient& patient) {
  auto found = FindStore(root);
  if (!found) return Fail(found.error());
  const std::string& store = *found;
  const std::string import_dir = store + std::string(kImportFolder);
  if (auto made = MakeFolder("client", import_dir); !made) return Fail(made.error());

  const std::string client_file = store + std::string(kClientFile);
  if (!Occupied(client_file)) {
    const std::string text = ClientFileText(patient);
    auto written = WriteNewFile(PathOf(client_file), AsBytes(text));
    if (!written)
      return Fail("cannot write the client file " + client_file + ": " + written.error().message);
  }

  const std::string smr = store + std::string(kSmrFolder);
  if (auto made = MakeFolder("SMR", smr); !made) return Fail(made.error());

  const std::string stage = store + std::string(kStageFile);
  if (!Occupied(stage)) {
    // A missing or unreadable template, or a failed copy, leaves no stage file.
    auto content = ReadFileBytes(PathOf(store + std::string(kStageTemplate)), kMaxStageBytes);
    if (content) (void)WriteNewFile(PathOf(stage), *content);
  }
  return smr;
}

std::string ImportNameForCode(std::string_view folder, std::int64_t code) {
  const std::string code_text = std::to_string(code);
  const std::string prefix = std::string(folder) + "/IMPORT" +
                             std::string(code_text.size() < 4 ? 4 - code_text.size() : 0, '0') +
                             code_text;
  for (std::uint64_t counter = 0;; ++counter) {
    const std::string n = std::to_string(counter);
    const std::string name =
        prefix + std::string(n.size() < 3 ? 3 - n.size() : 0, '0') + n + ".raw";
    if (!Occupied(name)) return name;
  }
}

std::expected<std::string, MyError> next_import_name(std::string_view folder,
                                                     std::string_view startdate) {
  auto reformatted = reformat_date(startdate);
  if (!reformatted) return std::unexpected(reformatted.error());
  auto code = datecode(*reformatted);
  if (!code) return std::unexpected(code.error());
  return ImportNameForCode(folder, *code);
}

}  // namespace corvane::store

/*
 * Names temporary files so that a later run can tell which process wrote them, and deletes those
 * left by processes that have ended. TempFileName writes the process ID, a random token and a
 * number into the name, and TempFileOwner reads the ID back, so the two must change together.
 * SweepStaleTemps removes a file only when its name parses, its owner is gone and it is old
 * enough.
 */
#include "util/stale_temps.h"

#include <random>
#include <system_error>

#include "util/path_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace corvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarker = ".corvane-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kTokenDigits = 16;
constexpr std::size_t kNameKept = 120;

// The decimal number `text` spells, nullopt unless it is 1 to 19 digits.
std::optional<std::uint64_t> Number(std::string_view text) {
  // 19 digits reach at most 9999999999999999999, which is below 2^64, so the sum cannot overflow.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

bool IsToken(std::string_view text) {
  if (text.size() != kTokenDigits) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// This process's token, drawn once.
const std::string& ProcessToken() {
  static const std::string token = [] {
    std::random_device rd;
    const std::uint64_t v = (std::uint64_t{rd()} << 32) ^ rd();
    static constexpr char kHex[] = "0123456789abcdef";
    std::string t(kTokenDigits, '0');
    for (std::size_t i = 0; i < kTokenDigits; ++i) t[i] = kHex[(v >> (4 * i)) & 0xF];
    return t;
  }();
  return token;
}

// The first `limit` bytes of UTF-8 text `name`, cut before a character's first byte (or at
// `limit` when the text is no UTF-8 there).
std::string_view CutName(std::string_view name, std::size_t limit) {
  if (name.size() <= limit) return name;
  // With limit 120 and a three-byte character in bytes 118 to 120, the walk steps back from 120 to
  // 118 and keeps 118 bytes.
  std::size_t at = limit;
  while (at > limit - 4 && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80) --at;
  if ((static_cast<unsigned char>(name[at]) & 0xC0) == 0x80) at = limit;
  return name.substr(0, at);
}

}  // namespace

std::string TempFileName(std::string_view dest_name, std::uint64_t pid, std::uint64_t n) {
  std::string name = ".";
  name += CutName(dest_name, kNameKept);
  name += kMarker;
  name += std::to_string(pid) + "-" + ProcessToken() + "-" + std::to_string(n);
  name += kSuffix;
  return name;
}

std::optional<std::uint64_t> TempFileOwner(std::string_view name) {
  if (name.size() < 2 || name.front() != '.' || !name.ends_with(kSuffix)) return std::nullopt;
  name.remove_suffix(kSuffix.size());
  // The last marker counts, since the destination name may hold one itself. At least one character
  // of that name must follow the leading dot.
  const std::size_t at = name.rfind(kMarker);
  if (at == std::string_view::npos || at < 2) return std::nullopt;
  const std::string_view rest = name.substr(at + kMarker.size());
  const std::size_t dash1 = rest.find('-');
  if (dash1 == std::string_view::npos) return std::nullopt;
  const std::size_t dash2 = rest.find('-', dash1 + 1);
  if (dash2 == std::string_view::npos) return std::nullopt;
  if (!IsToken(rest.substr(dash1 + 1, dash2 - dash1 - 1)) || !Number(rest.substr(dash2 + 1)))
    return std::nullopt;
  return Number(rest.substr(0, dash1));
}

std::uint64_t CurrentProcessId() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<std::uint64_t>(::getpid());
#endif
}

bool ProcessGone(std::uint64_t pid) {
  if (pid == 0) return false;
#ifdef _WIN32
  if (pid > 0xFFFFFFFFu) return true;
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  // Other errors, such as denied access, leave the owner counted as alive.
  if (h == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  // An ended process can still be opened while a handle to it remains, but it is then signalled.
  const bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
  CloseHandle(h);
  return ended;
#else
  // A larger ID could turn negative as a pid_t, and kill would then address a process group.
  if (pid > static_cast<std::uint64_t>(INT32_MAX)) return true;
  // EPERM: a process of another user holds that id, so it is alive.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

void SweepStaleTemps(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec);
  if (ec) return;
  const fs::file_time_type now = fs::file_time_type::clock::now();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::optional<std::uint64_t> owner = TempFileOwner(PathToUtf8(it->path().filename()));
    if (!owner || *owner == CurrentProcessId() || !ProcessGone(*owner)) continue;
    std::error_code kind_ec;
    // Links are ruled out first because is_regular_file follows them to the target.
    if (it->is_symlink(kind_ec) || !it->is_regular_file(kind_ec) || kind_ec) continue;
    const fs::file_time_type written = it->last_write_time(kind_ec);
    // A live process on another machine or in a container that shares the folder can look gone
    // here; the age limit spares its recent files.
    if (kind_ec || now - written < kStaleTempAge) continue;
    std::error_code rm_ec;
    fs::remove(it->path(), rm_ec);
  }
}

}  // namespace corvane

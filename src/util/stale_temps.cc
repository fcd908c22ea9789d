#include "util/stale_temps.h"

#include <system_error>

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

constexpr std::string_view kMarker = ".tmp";

// The decimal number `text` spells, nullopt unless it is 1 to 19 digits.
std::optional<std::uint64_t> Number(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

}  // namespace

std::string TempFileName(std::string_view dest_name, std::uint64_t pid, std::uint64_t n) {
  return std::string(dest_name) + std::string(kMarker) + std::to_string(pid) + "-" +
         std::to_string(n);
}

std::optional<std::uint64_t> TempFileOwner(std::string_view name) {
  const std::size_t at = name.rfind(kMarker);
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  const std::string_view rest = name.substr(at + kMarker.size());
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || !Number(rest.substr(dash + 1))) return std::nullopt;
  return Number(rest.substr(0, dash));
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
  if (h == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  const bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
  CloseHandle(h);
  return ended;
#else
  if (pid > static_cast<std::uint64_t>(INT32_MAX)) return true;
  // EPERM: a process of another user holds that id, so it is alive.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

void SweepStaleTemps(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::optional<std::uint64_t> owner = TempFileOwner(it->path().filename().string());
    if (!owner || *owner == CurrentProcessId() || !ProcessGone(*owner)) continue;
    std::error_code kind_ec;
    if (!it->is_regular_file(kind_ec) || it->is_symlink(kind_ec)) continue;
    std::error_code rm_ec;
    fs::remove(it->path(), rm_ec);
  }
}

}  // namespace corvane

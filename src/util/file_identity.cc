#include "util/file_identity.h"

#include <cstdint>
#include <optional>
#include <tuple>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace corvane {

namespace fs = std::filesystem;

namespace {

using FileId = std::tuple<std::uint64_t, std::uint64_t>;  // the device, the file on it

std::optional<FileId> IdOf(const fs::path& path) {
#ifdef _WIN32
  // Opening for attributes only, sharing everything, disturbs no other user of the file;
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder open too.
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const bool got = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!got) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber,
                (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
#else
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
#endif
}

}  // namespace

bool SameFile(const fs::path& a, const fs::path& b) {
  const std::optional<FileId> ia = IdOf(a);
  return ia && ia == IdOf(b);
}

}  // namespace corvane

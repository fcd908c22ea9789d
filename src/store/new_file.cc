#include "store/new_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#include "util/file.h"
#include "util/path_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace corvane::store {

namespace fs = std::filesystem;

namespace {

// Anything at `p`, a dangling link included.
bool Occupied(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

std::expected<NewFile, std::string> RenameNoReplace(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
  // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return NewFile::kCreated;
  const DWORD err = GetLastError();
  if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return NewFile::kAlreadyThere;
  return std::unexpected(PathToUtf8(to) + ": cannot move the new file into place: " +
                         std::system_category().message(static_cast<int>(err)));
#else
#ifdef __linux__
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return NewFile::kCreated;
  if (errno == EEXIST) return NewFile::kAlreadyThere;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
    return std::unexpected(PathToUtf8(to) +
                           ": cannot move the new file into place: " + std::strerror(errno));
#endif
  // A hard link fails when `to` exists, so it never replaces anything.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return NewFile::kCreated;
  }
  if (errno == EEXIST) return NewFile::kAlreadyThere;
  // A file system without hard links: the narrowest check available.
  if (Occupied(to)) return NewFile::kAlreadyThere;
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec)
    return std::unexpected(PathToUtf8(to) +
                           ": cannot move the new file into place: " + ec.message());
  return NewFile::kCreated;
#endif
}

std::expected<NewFile, std::string> WriteNewFile(const fs::path& dest, ByteSpan content) {
  if (Occupied(dest)) return NewFile::kAlreadyThere;
  // The writer's own temporary file is renamed onto a private staging name, which is then
  // moved to `dest` without replacing anything.
  std::random_device rd;
  fs::path staging;
  do {
    staging = dest;
    staging += ".new" + std::to_string(rd() % 1000000);
  } while (Occupied(staging));
  auto writer = AtomicFileWriter::Create(staging);
  if (!writer) return std::unexpected(PathToUtf8(dest) + ": " + writer.error());
  if (!writer->Append(content)) return std::unexpected(PathToUtf8(dest) + ": write failed");
  if (auto done = writer->Commit(); !done)
    return std::unexpected(PathToUtf8(dest) + ": " + done.error());
  auto moved = RenameNoReplace(staging, dest);
  std::error_code ec;
  if (!moved || *moved == NewFile::kAlreadyThere) fs::remove(staging, ec);
  return moved;
}

}  // namespace corvane::store

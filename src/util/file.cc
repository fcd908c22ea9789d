#include "util/file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "util/background_flush.h"
#include "util/file_kind.h"
#include "util/no_replace.h"
#include "util/path_text.h"
#include "util/stale_temps.h"
#include "util/warning.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane {

namespace fs = std::filesystem;

namespace {

// Bytes written between two hand-overs of the file's new bytes to the disk.
constexpr std::uint64_t kWriteBehind = 1 << 20;

WriteFailureHook& Hook() {
  static WriteFailureHook hook;
  return hook;
}

int FileNo(std::FILE* f) {
#ifdef _WIN32
  return _fileno(f);
#else
  return ::fileno(f);
#endif
}

bool SeekTo(std::FILE* f, std::uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(f, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

std::string Reason() {
  return std::strerror(errno);
}

}  // namespace

void SetWriteFailureHook(WriteFailureHook hook) {
  Hook() = std::move(hook);
}

std::FILE* OpenFile(const fs::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wmode(mode, mode + std::strlen(mode));
  return _wfopen(path.c_str(), wmode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

bool FlushToDisk(std::FILE* f) {
  if (std::fflush(f) != 0) return false;
#ifdef _WIN32
  if (FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)))) != 0) return true;
  errno = EIO;
  return false;
#else
  return ::fsync(::fileno(f)) == 0 || errno == EINVAL;
#endif
}

Result<Bytes> ReadFileBytes(const fs::path& path, std::uint64_t max_bytes) {
  auto file = RandomAccessFile::Open(path);
  if (!file) return std::unexpected(file.error());
  if (file->size() > max_bytes)
    return Fail(PathToUtf8(path) + ": file too large (" + std::to_string(file->size()) + " bytes)");
  Bytes out;
  if (auto read = file->ReadAt(0, file->size(), &out); !read) {
    return Fail(read.ended() ? PathToUtf8(path) + ": the file shrank while it was read"
                             : file->ReadErrorMessage(read, 0));
  }
  return out;
}

Result<std::string> ReadFileText(const fs::path& path, std::uint64_t max_bytes) {
  auto bytes = ReadFileBytes(path, max_bytes);
  if (!bytes) return std::unexpected(bytes.error());
  return std::string(AsText(*bytes));
}

namespace {

// Flushes the folder's entries, so a name just given survives a power cut; the reason when
// that fails. File systems that cannot flush a folder (EINVAL) have nothing to do; Windows has
// no such call (the moves there write through instead).
std::optional<std::string> SyncFolder(const fs::path& dir) {
#ifndef _WIN32
  const int fd = ::open(dir.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0) return Reason();
  std::optional<std::string> failed;
  if (::fsync(fd) != 0 && errno != EINVAL) failed = Reason();
  ::close(fd);
  return failed;
#else
  (void)dir;
  return std::nullopt;
#endif
}

#ifndef _WIN32
// Gives the new file the owner, group and permission bits of the file it replaces, as far as
// this process may: the owner only when it may give files away, the group when it belongs to
// it. (Windows keeps the permissions through the path; see Create.)
void KeepOwnership(std::FILE* f, const fs::path& old) {
  struct stat st;
  if (::stat(old.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const int fd = ::fileno(f);
  if (::fchown(fd, st.st_uid, st.st_gid) != 0)
    (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
  (void)::fchmod(fd, st.st_mode & 07777);
}
#endif

fs::path FolderOf(const fs::path& p) {
  return p.has_parent_path() ? p.parent_path() : fs::path(".");
}

std::atomic<std::uint64_t>& TempCounter() {
  static std::atomic<std::uint64_t> counter{0};
  return counter;
}

// Creates `path` for writing; fails with EEXIST when it exists, so two writers never share a
// file. Windows' C library ignores fopen's "x", so there the exclusive open is asked for itself.
std::FILE* CreateNewFile(const fs::path& path) {
#ifdef _WIN32
  const int fd =
      _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, "wb");
  if (f == nullptr) _close(fd);
  return f;
#else
  return OpenFile(path, "wbx");
#endif
}

fs::path NextTempPath(const fs::path& target) {
  return FolderOf(target) / PathFromUtf8(TempFileName(PathToUtf8(target.filename()),
                                                      CurrentProcessId(), TempCounter()++));
}

#ifdef __linux__
// "/proc/self/fd/N" names an open file, which linkat can give a name.
std::string ProcFdPath(std::FILE* f) {
  return "/proc/self/fd/" + std::to_string(::fileno(f));
}
#endif

}  // namespace

Result<AtomicFileWriter> AtomicFileWriter::Create(const fs::path& dest, Existing existing) {
  // Only a file is ever replaced; a dangling link is an existing destination to Existing::kKeep.
  if (auto checked = CheckDestination(dest, existing == Existing::kKeep); !checked)
    return std::unexpected(checked.error());
  fs::path target = dest;
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(dest, ec)) && fs::exists(fs::status(dest, ec))) {
    // A link to a file: the file is what changes.
    target = fs::canonical(dest, ec);
    if (ec) return Fail(PathToUtf8(dest) + ": cannot follow the link: " + ec.message());
  }
  const fs::path dir = FolderOf(target);
  SweepStaleTemps(dir);

  AtomicFileWriter w(dest, target, existing);
#ifdef __linux__
  // An unnamed file in the destination's folder: nothing is left behind if the process dies.
  if (::access("/proc/self/fd", X_OK) == 0) {
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      w.file_ = ::fdopen(fd, "wb");
      if (w.file_ == nullptr) ::close(fd);
    }
  }
#endif
  for (int attempt = 0; w.file_ == nullptr; ++attempt) {
    if (attempt == 64) return Fail(PathToUtf8(dest) + ": cannot create a temporary file");
    const fs::path temp = NextTempPath(target);
    w.file_ = CreateNewFile(temp);
    if (w.file_ == nullptr) {
      if (errno == EEXIST) continue;
      return Fail(PathToUtf8(dest) + ": cannot create a file in " + PathToUtf8(dir) + ": " +
                  Reason());
    }
    w.temp_ = temp;
  }

  // A replacement keeps the owner, group and permissions of the file it replaces.
  if (existing == Existing::kReplace) {
#ifdef _WIN32
    const fs::file_status old = fs::status(target, ec);
    if (!ec && fs::is_regular_file(old)) fs::permissions(w.temp_, old.permissions(), ec);
#else
    KeepOwnership(w.file_, target);
#endif
  }
  return w;
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& o) noexcept
    : dest_(std::move(o.dest_)),
      target_(std::move(o.target_)),
      temp_(std::move(o.temp_)),
      existing_(o.existing_),
      next_name_(std::move(o.next_name_)),
      file_(o.file_),
      written_(o.written_),
      pos_(o.pos_),
      handed_(o.handed_),
      flush_(std::move(o.flush_)),
      end_(o.end_),
      failed_(o.failed_),
      failed_errno_(o.failed_errno_),
      clashed_(o.clashed_) {
  o.file_ = nullptr;
  o.temp_.clear();
}

AtomicFileWriter::~AtomicFileWriter() {
  Abandon();
}

void AtomicFileWriter::Abandon() {
  flush_.reset();  // before the file it flushes is closed
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    std::error_code ec;
    fs::remove(temp_, ec);
    temp_.clear();
  }
}

bool AtomicFileWriter::Failed(int err) {
  failed_ = true;
  failed_errno_ = err;
  return false;
}

Error AtomicFileWriter::failure() const {
  std::string text = PathToUtf8(dest_) + ": write failed";
  if (failed_errno_ != 0) text += ": " + std::string(std::strerror(failed_errno_));
  return Error{0, std::move(text)};
}

bool AtomicFileWriter::Append(ByteSpan data) {
  if (failed_ || file_ == nullptr) return false;
  if (Hook() && !Hook()(dest_, written_)) return Failed(0);
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), file_) != data.size())
    return Failed(errno);
  Wrote(pos_, data.size());
  return true;
}

void AtomicFileWriter::Wrote(std::uint64_t offset, std::uint64_t size) {
  written_ += size;
  pos_ = offset + size;
  end_ = std::max(end_, pos_);
  // The disk takes the bytes while more are made, so that Commit's flush waits for little.
  if (written_ - handed_ >= kWriteBehind && std::fflush(file_) == 0) {
    if (!flush_) flush_ = std::make_unique<BackgroundFlush>(FileNo(file_));
    flush_->Poke();
    handed_ = written_;
  }
}

bool AtomicFileWriter::WriteAt(std::uint64_t offset, ByteSpan data) {
  if (failed_ || file_ == nullptr) return false;
  if (Hook() && !Hook()(dest_, written_)) return Failed(0);
  if (!SeekTo(file_, offset)) return Failed(errno);
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), file_) != data.size())
    return Failed(errno);
  Wrote(offset, data.size());
  return true;
}

bool AtomicFileWriter::ExtendTo(std::uint64_t size) {
  if (size <= end_) return true;
  if (failed_ || file_ == nullptr) return false;
  if (std::fflush(file_) != 0) return Failed(errno);
#ifdef _WIN32
  if (const errno_t err = _chsize_s(_fileno(file_), static_cast<__int64>(size)); err != 0)
    return Failed(err);
#else
  if (::ftruncate(::fileno(file_), static_cast<off_t>(size)) != 0) return Failed(errno);
#endif
  end_ = size;
  return true;
}

Result<void> AtomicFileWriter::Commit() {
  if (file_ == nullptr && temp_.empty()) return Fail(PathToUtf8(dest_) + ": already closed");
  if (flush_) {
    if (const int err = flush_->Stop(); err != 0 && !failed_) Failed(err);
    flush_.reset();
  }
  if (file_ != nullptr && !failed_ && !FlushToDisk(file_)) Failed(errno);
  // A named file is closed before it moves (Windows cannot move an open file); an unnamed one
  // stays open until it has a name.
  if (file_ != nullptr && !failed_ && !temp_.empty()) {
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) Failed(errno);
  }
  if (failed_) {
    Error error = failure();
    Abandon();
    return std::unexpected(std::move(error));
  }
  auto placed = Place();
  if (!placed && clashed_) return placed;  // kept for another Commit
  Abandon();
  return placed;
}

// Gives the finished temporary file its name: target_, or the names next_name_ offers while
// target_ is taken under Existing::kKeep.
Result<void> AtomicFileWriter::Place() {
  const auto cannot = [&](const std::string& reason) {
    return Fail(PathToUtf8(dest_) + ": cannot move the new file into place: " + reason);
  };
  for (int attempt = 0;; ++attempt) {
    bool placed = false;
#ifdef __linux__
    if (temp_.empty() && existing_ == Existing::kKeep) {
      // linkat fails when the name is taken, so it never replaces anything.
      if (::linkat(AT_FDCWD, ProcFdPath(file_).c_str(), AT_FDCWD, target_.c_str(),
                   AT_SYMLINK_FOLLOW) == 0) {
        placed = true;
      } else if (errno != EEXIST) {
        return cannot(Reason());
      }
    } else if (temp_.empty()) {
      // A replacement needs a rename, so the file takes a temporary name first.
      for (int n = 0; temp_.empty(); ++n) {
        const fs::path temp = NextTempPath(target_);
        if (::linkat(AT_FDCWD, ProcFdPath(file_).c_str(), AT_FDCWD, temp.c_str(),
                     AT_SYMLINK_FOLLOW) == 0)
          temp_ = temp;
        else if (errno != EEXIST || n == 64)
          return cannot(Reason());
      }
    }
#endif
    if (!temp_.empty()) {
      if (existing_ == Existing::kKeep) {
        auto moved = RenameNoReplace(temp_, target_);
        if (!moved) return std::unexpected(moved.error());
        placed = *moved;
      } else {
#ifdef _WIN32
        if (!MoveFileExW(temp_.c_str(), target_.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
          return cannot(std::system_category().message(static_cast<int>(GetLastError())));
#else
        std::error_code ec;
        fs::rename(temp_, target_, ec);
        if (ec) return cannot(ec.message());
#endif
        placed = true;
      }
      if (placed) temp_.clear();
    }
    if (placed) {
      const fs::path dir = FolderOf(target_);
      if (const std::optional<std::string> failed = SyncFolder(dir))
        Warn(PathToUtf8(target_) + " is in place, but its folder " + PathToUtf8(dir) +
             " could not be flushed to the disk: " + *failed +
             ". A power cut soon could still lose the change; check the disk.");
      clashed_ = false;
      return {};
    }
    clashed_ = true;
    std::optional<fs::path> next;
    if (next_name_ && attempt < 100000) next = next_name_(target_);
    if (!next) return Fail(PathToUtf8(dest_) + ": already exists; it was left unchanged");
    dest_ = target_ = *next;
  }
}

}  // namespace corvane

#include "util/file.h"
#include "util/path_text.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

namespace corvane {

namespace fs = std::filesystem;

namespace {

WriteFailureHook& Hook() {
  static WriteFailureHook hook;
  return hook;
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

std::expected<Bytes, std::string> ReadFileBytes(const fs::path& path, std::uint64_t max_bytes) {
  auto file = RandomAccessFile::Open(path);
  if (!file) return std::unexpected(file.error());
  if (file->size() > max_bytes)
    return std::unexpected(PathToUtf8(path) + ": file too large (" + std::to_string(file->size()) +
                           " bytes)");
  Bytes out;
  if (!file->ReadAt(0, file->size(), &out))
    return std::unexpected(PathToUtf8(path) + ": read failed");
  return out;
}

std::expected<std::string, std::string> ReadFileText(const fs::path& path,
                                                     std::uint64_t max_bytes) {
  auto bytes = ReadFileBytes(path, max_bytes);
  if (!bytes) return std::unexpected(bytes.error());
  return std::string(AsText(*bytes));
}

std::expected<AtomicFileWriter, std::string> AtomicFileWriter::Create(const fs::path& dest) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  const fs::path dir = dest.has_parent_path() ? dest.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path temp = dir / dest.filename();
    temp += ".tmp" + std::to_string(rd() % 1000000) + "-" + std::to_string(counter++);
    std::error_code ec;
    if (fs::exists(temp, ec)) continue;
    // "x" makes creation exclusive, so two writers never share a temporary file.
    std::FILE* f = OpenFile(temp, "wbx");
    if (f == nullptr) {
      if (errno == EEXIST) continue;
      return std::unexpected(PathToUtf8(dest) + ": cannot create a file in " + PathToUtf8(dir) +
                             ": " + Reason());
    }
    return AtomicFileWriter(dest, temp, f);
  }
  return std::unexpected(PathToUtf8(dest) + ": cannot create a temporary file");
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& o) noexcept
    : dest_(std::move(o.dest_)),
      temp_(std::move(o.temp_)),
      file_(o.file_),
      written_(o.written_),
      failed_(o.failed_) {
  o.file_ = nullptr;
  o.temp_.clear();
}

AtomicFileWriter::~AtomicFileWriter() {
  Abandon();
}

void AtomicFileWriter::Abandon() {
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

bool AtomicFileWriter::Append(ByteSpan data) {
  if (failed_ || file_ == nullptr) return false;
  if (Hook() && !Hook()(dest_, written_)) return !(failed_ = true);
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), file_) != data.size())
    return !(failed_ = true);
  written_ += data.size();
  return true;
}

bool AtomicFileWriter::WriteAt(std::uint64_t offset, ByteSpan data) {
  if (failed_ || file_ == nullptr) return false;
  if (Hook() && !Hook()(dest_, written_)) return !(failed_ = true);
  if (!SeekTo(file_, offset)) return !(failed_ = true);
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), file_) != data.size())
    return !(failed_ = true);
  written_ += data.size();
  return true;
}

std::expected<void, std::string> AtomicFileWriter::Commit() {
  if (file_ == nullptr) return std::unexpected(PathToUtf8(dest_) + ": already closed");
  const bool flushed = !failed_ && std::fflush(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) {
    Abandon();
    return std::unexpected(PathToUtf8(dest_) + ": write failed");
  }
  std::error_code ec;
  fs::rename(temp_, dest_, ec);
  if (ec) {
    const std::string msg = PathToUtf8(dest_) + ": cannot rename into place: " + ec.message();
    Abandon();
    return std::unexpected(msg);
  }
  temp_.clear();
  return {};
}

}  // namespace corvane

/*
 * Creates a file only where the name is free, testing before the write and again at commit.
 */
#include "store/new_file.h"

#include <system_error>

#include "util/file.h"

namespace corvane::store {

namespace fs = std::filesystem;

Result<NewFile> WriteNewFile(const fs::path& dest, ByteSpan content) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dest, ec))) return NewFile::kAlreadyThere;
  auto writer = AtomicFileWriter::Create(dest, Existing::kKeep);
  if (!writer) return std::unexpected(writer.error());
  if (!writer->Append(content)) return std::unexpected(writer->failure());
  if (auto done = writer->Commit(); !done) {
    // Losing the name to another file during the write is a normal outcome, not an error.
    if (writer->clashed()) return NewFile::kAlreadyThere;
    return std::unexpected(done.error());
  }
  return NewFile::kCreated;
}

}  // namespace corvane::store

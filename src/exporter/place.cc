/*
 * Takes an exported file through open, append and close, turning each step that fails into an
 * ExportFailure that says what happened and what to do next. OpenPlace hands its caller the
 * writer, which AppendToPlace and ClosePlace then take by reference, so nothing is kept here
 * between calls. A destination already taken is reported as kExists, other failures as kWrite.
 */
#include "exporter/place.h"

#include <string>
#include <system_error>
#include <utility>

#include "util/file_kind.h"
#include "util/path_text.h"

namespace corvane::exporter {

namespace {

namespace fs = std::filesystem;

constexpr char kAdvice[] =
    "Check that the folder exists, can be written and has free space, or give --out with "
    "another place.";

std::unexpected<ExportFailure> Refuse(ExportStatus status, std::string what,
                                      std::string next_step) {
  return std::unexpected(ExportFailure{status, std::move(what), std::move(next_step)});
}

std::unexpected<ExportFailure> Exists(const fs::path& dest) {
  return Refuse(ExportStatus::kExists,
                "\"" + PathToUtf8(dest) + "\" already exists; it was left unchanged.",
                "Give --force to replace it, or --out with another name.");
}

}  // namespace

std::expected<AtomicFileWriter, ExportFailure> OpenPlace(const fs::path& dest, bool force) {
  // Runs whatever `force` is, so forcing a replacement does not get past a destination this check
  // refuses.
  if (auto checked = CheckDestination(dest, /*dangling_link_ok=*/true); !checked)
    return Refuse(ExportStatus::kWrite, checked.error().message, "Nothing was written.");
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link counts as existing. A status that
  // cannot be read counts as absent and leaves the outcome to Create.
  if (!force && fs::exists(fs::symlink_status(dest, ec))) return Exists(dest);
  auto writer = AtomicFileWriter::Create(dest, force ? Existing::kReplace : Existing::kKeep);
  if (!writer) return Refuse(ExportStatus::kWrite, writer.error().message, kAdvice);
  return std::move(*writer);
}

std::expected<void, ExportFailure> AppendToPlace(AtomicFileWriter& writer, ByteSpan bytes) {
  if (!writer.Append(bytes)) return Refuse(ExportStatus::kWrite, writer.failure().message, kAdvice);
  return {};
}

std::expected<void, ExportFailure> ClosePlace(AtomicFileWriter& writer, const fs::path& dest) {
  if (auto done = writer.Commit(); !done) {
    // A clash at commit gets the same answer as one found by OpenPlace.
    if (writer.clashed()) return Exists(dest);
    return Refuse(ExportStatus::kWrite, done.error().message, kAdvice);
  }
  return {};
}

}  // namespace corvane::exporter

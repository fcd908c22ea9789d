#include "exporter/place.h"

#include <string>
#include <utility>

#include "store/new_file.h"
#include "util/file.h"
#include "util/file_kind.h"
#include "util/path_text.h"

namespace corvane::exporter {

namespace {

constexpr char kAdvice[] =
    "Check that the folder exists, can be written and has free space, or give --out with "
    "another place.";

std::unexpected<ExportFailure> Refuse(ExportStatus status, std::string what,
                                      std::string next_step) {
  return std::unexpected(ExportFailure{status, std::move(what), std::move(next_step)});
}

}  // namespace

std::expected<void, ExportFailure> Place(const std::filesystem::path& dest, const Bytes& bytes,
                                         bool force) {
  if (auto checked = CheckDestination(dest, /*dangling_link_ok=*/true); !checked)
    return Refuse(ExportStatus::kWrite, checked.error().message, "Nothing was written.");
  if (!force) {
    auto made = store::WriteNewFile(dest, bytes);
    if (!made) return Refuse(ExportStatus::kWrite, made.error().message, kAdvice);
    if (*made == store::NewFile::kAlreadyThere)
      return Refuse(ExportStatus::kExists,
                    "\"" + PathToUtf8(dest) + "\" already exists; it was left unchanged.",
                    "Give --force to replace it, or --out with another name.");
    return {};
  }
  auto writer = AtomicFileWriter::Create(dest);
  if (!writer) return Refuse(ExportStatus::kWrite, writer.error().message, kAdvice);
  if (!writer->Append(bytes))
    return Refuse(ExportStatus::kWrite, writer->failure().message, kAdvice);
  if (auto done = writer->Commit(); !done)
    return Refuse(ExportStatus::kWrite, done.error().message, kAdvice);
  return {};
}

}  // namespace corvane::exporter

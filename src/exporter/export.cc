#include "exporter/export.h"

#include <utility>

#include "edf/edf_writer.h"
#include "exporter/edf_export.h"
#include "exporter/place.h"
#include "raw/recording.h"
#include "util/file_identity.h"
#include "util/path_text.h"
#include "util/random_access_file.h"

namespace corvane::exporter {

namespace {

namespace fs = std::filesystem;

std::unexpected<ExportFailure> Refuse(ExportStatus status, std::string what,
                                      std::string next_step) {
  return std::unexpected(ExportFailure{status, std::move(what), std::move(next_step)});
}

std::vector<std::string> NotesOf(const std::string& source, const EdfExport& plan) {
  std::vector<std::string> notes;
  if (plan.clamped > 0)
    notes.push_back(source + ": " + std::to_string(plan.clamped) +
                    " sample(s) of -32768 were written as -32767, the lowest digital value of "
                    "the export.");
  if (plan.events_left_out > 0)
    notes.push_back(source + ": " + std::to_string(plan.events_left_out) +
                    " event(s) besides the comment were left out, because their time unit is "
                    "not established.");
  return notes;
}

}  // namespace

std::expected<Exported, ExportFailure> ExportEdfPlus(const ExportRequest& request) {
  const fs::path& src = request.source;
  const std::string source = PathToUtf8(src);
  const fs::path dest = request.out ? *request.out : fs::path(src).replace_extension(".edf");
  if (SameFile(src, dest))
    return Refuse(ExportStatus::kUsage, "\"" + PathToUtf8(dest) + "\" is the recording itself.",
                  "Give --out with another name for the EDF+ file.");
  auto file = RandomAccessFile::Open(src);
  if (!file)
    return Refuse(ExportStatus::kUnreadable, file.error().message,
                  "Check the name and that you may read the file.");
  auto rec = raw::ReadRecording(*file);
  if (!rec) return Refuse(ExportStatus::kUnreadable, rec.error().message, "Nothing was written.");
  const std::string cannot_hold = "Nothing was written; EDF+ cannot hold this recording as it is.";
  auto plan = PlanEdfExport(*rec);
  if (!plan)
    return Refuse(ExportStatus::kNotExportable, source + ": " + plan.error().message + ".",
                  cannot_hold);
  auto bytes = edf::EncodeEdfPlus(plan->file);
  if (!bytes)
    return Refuse(ExportStatus::kNotExportable, source + ": " + bytes.error().message + ".",
                  cannot_hold);
  if (auto placed = Place(dest, *bytes, request.force); !placed)
    return std::unexpected(std::move(placed.error()));
  return Exported{dest, NotesOf(source, *plan)};
}

}  // namespace corvane::exporter

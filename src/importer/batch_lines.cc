/*
 * Formats a batch item as text for the user and as one JSON object per line for programs.
 */
#include <nlohmann/json.hpp>
#include <string>

#include "importer/batch.h"

namespace corvane::importer {

std::string FinishedText(const BatchItem& item) {
  std::string line = item.shown;
  if (item.status == BatchItem::Status::kOk) {
    line += " \u2192 ";
    for (std::size_t k = 0; k < item.recordings.size(); ++k)
      line += (k > 0 ? ", " : "") + item.recordings[k];
  } else {
    line +=
        (item.status == BatchItem::Status::kSkipped ? ": skipped: " : ": failed: ") + item.error;
  }
  for (const std::string& note : item.notes) line += "\n  warning: " + note;
  return line;
}

std::string ReportLine(const BatchItem& item) {
  // Indexed by the value of BatchItem::Status, so the order must match the enum; a pending item
  // reads as "failed".
  static constexpr const char* kStatus[] = {"failed", "ok", "failed", "skipped"};
  const nlohmann::ordered_json line = {
      {"file", item.shown},
      {"status", kStatus[static_cast<int>(item.status)]},
      {"recordings", item.recordings},
      {"error",
       item.error.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(item.error)},
      {"exit", item.exit}};
  // Indent -1 keeps the object on one line, and `replace` substitutes invalid UTF-8, as a file
  // name may hold, where the default handler would throw.
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace corvane::importer

// Exporting one RAW recording to a file another program reads: reading the recording, choosing
// the destination, refusing to write over the recording itself or (without `force`) over an
// existing file, and writing through a temporary file and a rename. A front end tells the user
// the outcome; nothing here prints.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::exporter {

// The outcome of an export; the values are the command line's exit statuses.
enum class ExportStatus : int {
  kOk = 0,
  kUsage = 2,          // the destination is the recording itself
  kUnreadable = 4,     // the recording cannot be read
  kNotExportable = 5,  // the format cannot hold the recording as it is
  kExists = 8,         // the destination exists and `force` was not given
  kWrite = 9,          // the destination cannot be written
};

struct ExportFailure {
  ExportStatus status = ExportStatus::kOk;
  std::string what;       // the cause, naming the file
  std::string next_step;  // what the user can do about it
};

struct ExportRequest {
  std::filesystem::path source;
  std::optional<std::filesystem::path> out;  // unset: the source with extension ".edf"
  bool force = false;                        // replace an existing file
};

struct Exported {
  std::filesystem::path dest;      // the file written
  std::vector<std::string> notes;  // what the user should know about the written file
};

// The EDF+ file of `request.source`, written at the destination; on failure nothing was
// written there. The recording is read and the file written a block of records at a time, so
// that memory does not grow with the recording's length.
std::expected<Exported, ExportFailure> ExportEdfPlus(const ExportRequest& request);

}  // namespace corvane::exporter

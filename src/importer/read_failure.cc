#include <filesystem>
#include <string>
#include <vector>

#include "edf/edf_reader.h"
#include "importer/pass.h"
#include "importer/stages.h"
#include "sites/sites.h"
#include "util/file_kind.h"
#include "util/path_text.h"
#include "util/random_access_file.h"

namespace corvane::importer {

std::string Quoted(const std::filesystem::path& p) {
  std::string q = PathToUtf8(p);
  q.insert(q.begin(), '"');
  q.push_back('"');
  return q;
}

Failure ReadFailure(const std::vector<std::filesystem::path>& files, const Error& error) {
  if (error.code == sites::kUnresolvedChannel) {
    // The resolver's text ends with the form of a SPEC, on a line of its own.
    const std::size_t hint = error.message.rfind('\n');
    if (hint == std::string::npos) return {FailureKind::kChannel, error.message, {}};
    return {FailureKind::kChannel, error.message.substr(0, hint), error.message.substr(hint + 1)};
  }
  if (error.code == edf::kStartUnreadable)
    return {FailureKind::kStartDate, error.message, kStartAdvice};
  return ExplainUnreadable(files, error.message);
}

// The files are read in order and the first failure ends the reading, so the first file that
// cannot be opened is the one that failed; when every file opens, the failure lies in what the
// file holds.
Failure ExplainUnreadable(const std::vector<std::filesystem::path>& files,
                          const std::string& message) {
  const auto unreadable = [](std::string what, std::string hint) {
    return Failure{FailureKind::kUnreadable, std::move(what), std::move(hint)};
  };
  for (const std::filesystem::path& file : files) {
    switch (CauseOf(file)) {
      case FileCause::kReadable:
        continue;
      case FileCause::kMissing:
        return unreadable(Quoted(file) + ": there is no such file.",
                          "Check the name and the folder (a typing error, or a file that was "
                          "moved or renamed), then convert again.");
      case FileCause::kDenied:
        return unreadable(Quoted(file) + ": the file cannot be read: permission denied.",
                          "Ask for permission to read it, or copy it into a folder of your own, "
                          "then convert again.");
      case FileCause::kFolder:
        // The reader's own words name the folder.
        return unreadable(message,
                          "Give the EDF files inside the folder, not the folder itself (corvane "
                          "import --each converts every EDF file of a folder).");
      case FileCause::kNotRegular:
        return unreadable(message, "Give the path of an EDF file saved on a disk.");
    }
  }
  if (IsReadError(message)) {
    return unreadable(message,
                      "The disk (or the network share) failed while the file was read: check "
                      "it, or copy the file to a working disk, then convert again.");
  }
  if (edf::EndsEarly(message)) {
    return unreadable(message,
                      "The file was cut short, most often by a copy or a download that stopped "
                      "early: copy it again from where it was recorded, then convert again.");
  }
  return unreadable(message,
                    "Check that the file is an EDF recording whose header is intact, or leave "
                    "it out of the selection.");
}

}  // namespace corvane::importer

// What the conversion loop needs from a front end. The desktop converter, the command line and
// the tests each provide one; the loop itself knows nothing of windows or terminals.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "importer/failure.h"
#include "importer/userinfo.h"

namespace corvane::importer {

// What a pass imports of the picked files, when the user chooses it on the details form: the
// channels as SPEC texts (sites/sites.h; empty: each file gives its first ordinary signal),
// the window in seconds from the EDF start, and whether a long recording is split.
struct ImportChoice {
  std::vector<std::string> channels;
  std::optional<std::int64_t> start_s;
  std::optional<std::int64_t> duration_s;
  bool split = false;

  bool operator==(const ImportChoice&) const = default;
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // The files picked for one pass, in selection order; empty when the user picked nothing or
  // cancelled, which ends the loop.
  virtual std::vector<std::filesystem::path> PickFiles() = 0;

  // Shows the import details, pre-filled from `defaults`, and returns what the user confirmed,
  // or nullopt for Cancel (closing the form counts as Cancel).
  virtual std::optional<UserInfo> EditDetails(const UserInfo& defaults) = 0;

  // The busy notice: shown, and visible at once, before the recording is written; closed after.
  virtual void ShowBusy(std::string_view message) = 0;
  virtual void CloseBusy() = 0;

  // A line of the loop's own output ("wrong structure 5", diagnostics): standard output.
  virtual void Print(std::string_view line) = 0;

  // A notice that does not stop the pass (a warning).
  virtual void ReportWarning(std::string_view what) = 0;

  // Told of each recording written, in order (a split writes several in one pass).
  virtual void Written(const std::filesystem::path& /*path*/) {}

  // Asked before an existing recording at `path` is replaced; false keeps it.
  virtual bool ConfirmOverwrite(const std::filesystem::path& path) = 0;

  // A front end whose details form chooses the channels, the window and the split returns the
  // choice that EditDetails fills in when the details are confirmed. The pass then reads only
  // the headers before the form, and resolves, checks and reads the channels after it, with
  // this choice in place of its options' own. Null (the default): the options stand, and the
  // channels are resolved and checked before the form.
  virtual ImportChoice* import_choice() { return nullptr; }

  // Told when confirmed details are refused and the form is shown again: `why` is
  // FailureKind::kNoFilename or FailureKind::kBadDate, `confirmed` what the user confirmed.
  // The loop itself only prints a diagnostic then.
  virtual void DetailsRefused(FailureKind /*why*/, const UserInfo& /*confirmed*/) {}

  // Told of each pass's outcome when doall runs the loop (not for the pass that ends it): the
  // last recording written, or why none was. A failure ends the pass without being shown: the
  // front end presents it here (or wherever it runs the pass).
  virtual void PassEnded(const PassResult& /*outcome*/) {}
};

}  // namespace corvane::importer

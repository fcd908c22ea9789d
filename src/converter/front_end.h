// What the conversion loop needs from a front end. The desktop converter, the command line and
// the tests each provide one; the loop itself knows nothing of windows or terminals.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/userinfo.h"

namespace corvane::converter {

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

  // A failure that ends the pass: what happened (naming the file where one is involved) and
  // what the user can do next.
  virtual void ReportFailure(std::string_view what, std::string_view next_step) = 0;

  // A notice that does not stop the pass (a warning).
  virtual void ReportWarning(std::string_view what) = 0;

  // Told of each recording written, in order (a split writes several in one pass).
  virtual void Written(const std::filesystem::path& /*path*/) {}

  // Asked before an existing recording at `path` is replaced; false keeps it.
  virtual bool ConfirmOverwrite(const std::filesystem::path& path) = 0;
};

}  // namespace corvane::converter

// A scripted FrontEnd for tests of the conversion loop: it answers the file dialog and the
// details form from queues set up by the test, and records everything the loop shows.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "importer/front_end.h"
#include "importer/userinfo.h"

namespace corvane::testing {

class FakeFrontEnd : public importer::FrontEnd {
 public:
  using Edit = std::function<std::optional<importer::UserInfo>(importer::UserInfo)>;

  // Answers of the details form: OK with the defaults as shown, OK after `change`, or Cancel.
  static Edit Accept() {
    return [](importer::UserInfo u) { return std::optional(std::move(u)); };
  }
  static Edit Change(std::function<void(importer::UserInfo&)> change) {
    return [change](importer::UserInfo u) {
      change(u);
      return std::optional(std::move(u));
    };
  }
  static Edit Cancel() {
    return [](importer::UserInfo) { return std::optional<importer::UserInfo>(); };
  }

  // Answers of the file dialog, one selection per call; once empty, the dialog is cancelled.
  std::deque<std::vector<std::filesystem::path>> picks;
  // Answers of the details form, one per showing; once empty, the form is confirmed as shown.
  std::deque<Edit> edits;
  // The answer to every ConfirmOverwrite.
  bool allow_overwrite = false;

  // What the loop did.
  std::vector<importer::UserInfo> shown;       // the defaults of each showing of the form
  std::vector<std::string> printed;            // Print lines
  std::vector<std::string> failures;           // Told: message + " | " + hint
  std::vector<std::string> warnings;           // ReportWarning
  std::vector<std::filesystem::path> written;  // Written, in order
  std::vector<std::filesystem::path> overwrite_asked;
  std::vector<std::string> busy_shown;  // ShowBusy messages
  int busy_open = 0;                    // ShowBusy minus CloseBusy calls
  int pick_calls = 0;

  std::vector<std::filesystem::path> PickFiles() override {
    ++pick_calls;
    if (picks.empty()) return {};
    auto files = std::move(picks.front());
    picks.pop_front();
    return files;
  }
  std::optional<importer::UserInfo> EditDetails(const importer::UserInfo& defaults) override {
    shown.push_back(defaults);
    if (edits.empty()) return defaults;
    Edit edit = std::move(edits.front());
    edits.pop_front();
    return edit(defaults);
  }
  void ShowBusy(std::string_view message) override {
    busy_shown.emplace_back(message);
    ++busy_open;
  }
  void CloseBusy() override { --busy_open; }
  void Print(std::string_view line) override { printed.emplace_back(line); }
  void ReportWarning(std::string_view what) override { warnings.emplace_back(what); }
  void Written(const std::filesystem::path& path) override { written.push_back(path); }
  bool ConfirmOverwrite(const std::filesystem::path& path) override {
    overwrite_asked.push_back(path);
    return allow_overwrite;
  }
  void PassEnded(const importer::PassResult& outcome) override { Told(outcome); }

  // Keeps the failure of a pass's outcome, when the pass words it, the way a front end
  // presents it.
  void Told(const importer::PassResult& outcome) {
    if (!outcome && !outcome.error().message.empty())
      failures.push_back(outcome.error().message + " | " + outcome.error().hint);
  }
};

}  // namespace corvane::testing

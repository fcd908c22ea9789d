// The single import's parts that batch mode shares: the exit statuses, the options, the
// command line as the pass's front end, and what a pass that wrote nothing means for the user.
#pragma once

#include <CLI/CLI.hpp>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/standard_output.h"
#include "importer/exit_status.h"
#include "importer/form_fields.h"
#include "importer/front_end.h"
#include "importer/pass.h"
#include "importer/userinfo.h"
#include "util/path_text.h"

namespace corvane::cli {

// Exit statuses, one per kind of failure (the importer's table, by name for the command line).
enum ImportExit : int {
  kExitOk = 0,
  kExitNoEdf = importer::ExitStatus(importer::FailureKind::kNoEdf),
  kExitUnreadable = importer::ExitStatus(importer::FailureKind::kUnreadable),
  kExitWrongStructure = importer::ExitStatus(importer::FailureKind::kWrongStructure),
  kExitSize = importer::ExitStatus(importer::FailureKind::kSize),
  kExitBadDate = importer::ExitStatus(importer::FailureKind::kBadDate),
  kExitExists = importer::ExitStatus(importer::FailureKind::kExists),
  kExitWrite = importer::ExitStatus(importer::FailureKind::kWrite),
  kExitStore = importer::ExitStatus(importer::FailureKind::kStore),
  kExitStartDate = importer::ExitStatus(importer::FailureKind::kStartDate),
  kExitNoFilename = importer::ExitStatus(importer::FailureKind::kNoFilename),
  kExitChannel = importer::ExitStatus(importer::FailureKind::kChannel),
  kExitBatchFailed = 14,  // --each: at least one file failed
  kExitUsage = importer::kExitUsage,
};

struct ImportOptions : FilesToOut {
  std::optional<std::string> root;
  // The answers to the form, by row of importer::kFormFields; nullopt keeps the default.
  std::array<std::optional<std::string>, importer::kFormFields.size()> details;
  std::vector<std::string> channels;    // --channel SPEC, in channel order
  std::optional<std::string> start;     // --start TIME
  std::optional<std::string> duration;  // --duration TIME
  bool split = false;
  bool patient_from_file = false;  // --patient-from-file
  bool force = false;
  bool debug = false;
};

// The failure on standard error: what happened, then what to do next.
void Error(std::string_view what, std::string_view next_step);

// The command line as the loop's front end: the files are picked once, the details form is
// answered once from the options, and every later question is answered with Cancel, which
// ends the pass.
class CommandLineFrontEnd : public importer::FrontEnd {
 public:
  explicit CommandLineFrontEnd(const ImportOptions& opts) : opts_(opts) {}

  std::vector<std::filesystem::path> PickFiles() override {
    if (picked_) return {};
    picked_ = true;
    std::vector<std::filesystem::path> files;
    for (const std::string& f : opts_.files) files.push_back(PathFromUtf8(f));
    return files;
  }
  std::optional<importer::UserInfo> EditDetails(const importer::UserInfo& defaults) override {
    if (answered_) return std::nullopt;
    answered_ = true;
    importer::UserInfo u = defaults;
    for (std::size_t i = 0; i < importer::kFormFields.size(); ++i) {
      if (opts_.details[i]) u.*importer::kFormFields[i].field = *opts_.details[i];
    }
    confirmed_ = u;
    return u;
  }
  void ShowBusy(std::string_view) override {}
  void CloseBusy() override {}
  void Print(std::string_view line) override {
    last_line_ = line;
    PrintOut(std::string(line) + "\n");
    FlushOut();
  }
  void ReportWarning(std::string_view what) override {
    std::fprintf(stderr, "corvane import: warning: %.*s\n", int(what.size()), what.data());
  }
  void Written(const std::filesystem::path& path) override { written_.push_back(path); }
  bool ConfirmOverwrite(const std::filesystem::path& path) override {
    existing_ = path;
    return false;
  }

  const importer::UserInfo& confirmed() const { return confirmed_; }
  const std::filesystem::path& existing() const { return existing_; }
  const std::string& last_line() const { return last_line_; }
  const std::vector<std::filesystem::path>& written() const { return written_; }

 protected:
  // For front ends that keep the pass's lines instead of printing them.
  void Remember(std::string_view line) { last_line_ = line; }

 private:
  const ImportOptions& opts_;
  bool picked_ = false;
  bool answered_ = false;
  importer::UserInfo confirmed_;
  std::filesystem::path existing_;
  std::string last_line_;                       // the last line printed by the pass
  std::vector<std::filesystem::path> written_;  // every recording written, in order
};

// What a pass that wrote nothing means for the user: the exit status, and the message (none
// for a pass that ended without a word).
struct Told {
  int exit = kExitOk;
  std::string what;
  std::string next_step;
};

// The exit status of a pass that failed with `kind`.
int ExitOf(importer::FailureKind kind);

// The failure as the pass words it, or, when it leaves the wording to the front end, in the
// command line's words.
Told Tell(const importer::Failure& failure, const CommandLineFrontEnd& fe);

// The pass's options from the command line's; false (after telling why) for a usage error.
bool ToPassOptions(const ImportOptions& opts, importer::PassOptions* pass);

// The options of --each, added to the import command `cmd` whose options are `opts`.
struct EachOptions {
  bool each = false;
  bool recursive = false;
  unsigned jobs = 0;
  std::optional<std::string> report;
};
std::shared_ptr<const EachOptions> AddEachOptions(CLI::App* cmd,
                                                  std::shared_ptr<const ImportOptions> opts);

// --each: every EDF file among the paths becomes its own recording, with the same options.
int RunEach(ImportOptions opts, const EachOptions& each);

}  // namespace corvane::cli

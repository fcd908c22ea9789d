// `corvane export RAW... [--out OUT.edf] [--force]`: each recording as an EDF+ file beside it,
// for the EEG tools that cannot read RAW. The file goes through a temporary file and a rename;
// an existing file is replaced only with --force.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/standard_output.h"
#include "exporter/export.h"
#include "util/path_text.h"

namespace corvane::cli {

namespace {

// Just these two statuses are decided in this file. Other failures return the status that the
// exporter puts in its ExportFailure, cast to int in ExportOne.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;

// The numbers are typed by hand here and nothing ties them to the exporter's status values, so a
// change on either side has to be made on both.
constexpr char kExitHelp[] =
    "Exit status: 0 every file written (their paths on standard output, one a line); 2 usage; "
    "4 a recording cannot be read; 5 a recording cannot be held by EDF+ (start outside "
    "1985-2084, clock rate 0, a scale out of range); 8 the destination exists and --force was "
    "not given; 9 the destination cannot be written. With several recordings, the others are "
    "still exported and the status is that of the first failure.";

struct ExportOptions : FilesToOut {
  bool force = false;
};

// Hands the status back unchanged, so a caller can print the two lines and return in one
// statement.
int Report(int status, const std::string& what, const std::string& next_step) {
  std::fprintf(stderr, "corvane export: %s\n%s\n", what.c_str(), next_step.c_str());
  return status;
}

// When --out is absent, request.out keeps its default, which leaves the choice of destination to
// the exporter.
int ExportOne(const std::string& source, const std::optional<std::string>& out, bool force) {
  exporter::ExportRequest request{.source = PathFromUtf8(source), .force = force};
  if (out) request.out = PathFromUtf8(*out);
  auto exported = exporter::ExportEdfPlus(request);
  if (!exported) {
    const exporter::ExportFailure& failure = exported.error();
    return Report(static_cast<int>(failure.status), failure.what, failure.next_step);
  }
  // Notes go to standard error, so that standard output holds nothing but the paths of written
  // files.
  for (const std::string& note : exported->notes)
    std::fprintf(stderr, "corvane export: note: %s\n", note.c_str());
  PrintOut(PathToUtf8(exported->dest) + "\n");
  FlushOut();
  return kExitOk;
}

int RunExport(const ExportOptions& opts) {
  // Checked before the first export, so this usage error leaves nothing written. Several
  // recordings sent to one --out would all claim the same path.
  if (opts.out && opts.files.size() != 1)
    return Report(kExitUsage,
                  "--out names one file, but " + std::to_string(opts.files.size()) +
                      " recordings were given.",
                  "Leave --out out to write each EDF+ file beside its recording.");
  int status = kExitOk;
  for (const std::string& f : opts.files) {
    const int s = ExportOne(f, opts.out, opts.force);
    // Keeps the first failure while the loop goes on: results 0, 4, 0, 8 return 4.
    if (status == kExitOk) status = s;
  }
  return status;
}

}  // namespace

void RegisterExportCommands(CLI::App& app, Registry& reg) {
  // The options bind to fields of this object and the handler reads them after this function has
  // returned, so the lambda holds a share of it.
  auto opts = std::make_shared<ExportOptions>();
  CLI::App* cmd = AddFilesToOutCommand(
      app,
      {.name = "export",
       .description = "Write each RAW recording as an EDF+ file beside it (same name, .edf), for "
                      "EDFbrowser, MNE-Python, EEGLAB and other EEG tools.",
       .files_name = "RAW",
       .files_help = "RAW recordings",
       .out_help = "The EDF+ file to write (one recording only)"},
      *opts);
  cmd->add_flag("--force", opts->force, "Replace an existing EDF+ file");
  cmd->footer(kExitHelp);
  reg.Add(cmd, [opts] { return RunExport(*opts); });
}

}  // namespace corvane::cli

// `corvane export RAW... [--out OUT.edf] [--force]`: each recording as an EDF+ file beside it,
// for the EEG tools that cannot read RAW. The file goes through a temporary file and a rename;
// an existing file is replaced only with --force.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/standard_output.h"
#include "converter/edf_export.h"
#include "raw/recording.h"
#include "store/new_file.h"
#include "util/file.h"
#include "util/file_identity.h"
#include "util/file_kind.h"
#include "util/path_text.h"

namespace corvane::cli {

namespace {

namespace fs = std::filesystem;

enum ExportExit : int {
  kExitOk = 0,
  kExitUsage = 2,
  kExitUnreadable = 4,
  kExitNotExportable = 5,
  kExitExists = 8,
  kExitWrite = 9,
};

constexpr char kExitHelp[] =
    "Exit status: 0 every file written (their paths on standard output, one a line); 2 usage; "
    "4 a recording cannot be read; 5 a recording cannot be held by EDF+ (start outside "
    "1985-2084, clock rate 0, a scale out of range); 8 the destination exists and --force was "
    "not given; 9 the destination cannot be written. With several recordings, the others are "
    "still exported and the status is that of the first failure.";

struct ExportOptions : FilesToOut {
  bool force = false;
};

int Report(int status, const std::string& what, const std::string& next_step) {
  std::fprintf(stderr, "corvane export: %s\n%s\n", what.c_str(), next_step.c_str());
  return status;
}

void Note(const std::string& text) {
  std::fprintf(stderr, "corvane export: note: %s\n", text.c_str());
}

// Puts `bytes` at `dest`: through a temporary file and a rename, never over an existing file
// unless `force`, and never over anything but a file. 0 or an exit status, with its message
// printed.
int Place(const fs::path& dest, const Bytes& bytes, bool force) {
  const std::string name = PathToUtf8(dest);
  const std::string advice =
      "Check that the folder exists, can be written and has free space, or give --out with "
      "another place.";
  if (auto checked = CheckDestination(dest, /*dangling_link_ok=*/true); !checked)
    return Report(kExitWrite, checked.error().message, "Nothing was written.");
  if (!force) {
    auto made = store::WriteNewFile(dest, bytes);
    if (!made) return Report(kExitWrite, made.error().message, advice);
    if (*made == store::NewFile::kAlreadyThere)
      return Report(kExitExists, "\"" + name + "\" already exists; it was left unchanged.",
                    "Give --force to replace it, or --out with another name.");
    return kExitOk;
  }
  auto writer = AtomicFileWriter::Create(dest);
  if (!writer) return Report(kExitWrite, writer.error().message, advice);
  if (!writer->Append(bytes)) return Report(kExitWrite, writer->failure().message, advice);
  if (auto done = writer->Commit(); !done) return Report(kExitWrite, done.error().message, advice);
  return kExitOk;
}

int ExportOne(const std::string& source, const std::optional<std::string>& out, bool force) {
  const fs::path src = PathFromUtf8(source);
  fs::path dest = out ? PathFromUtf8(*out) : fs::path(src).replace_extension(".edf");
  if (SameFile(src, dest))
    return Report(kExitUsage, "\"" + PathToUtf8(dest) + "\" is the recording itself.",
                  "Give --out with another name for the EDF+ file.");
  auto file = RandomAccessFile::Open(src);
  if (!file)
    return Report(kExitUnreadable, file.error().message,
                  "Check the name and that you may read the file.");
  auto rec = raw::ReadRecording(*file);
  if (!rec) return Report(kExitUnreadable, rec.error().message, "Nothing was written.");
  auto plan = converter::PlanEdfExport(*rec);
  if (!plan)
    return Report(kExitNotExportable, source + ": " + plan.error().message + ".",
                  "Nothing was written; EDF+ cannot hold this recording as it is.");
  auto bytes = edf::EncodeEdfPlus(plan->file);
  if (!bytes)
    return Report(kExitNotExportable, source + ": " + bytes.error().message + ".",
                  "Nothing was written; EDF+ cannot hold this recording as it is.");
  if (const int status = Place(dest, *bytes, force); status != kExitOk) return status;
  if (plan->clamped > 0)
    Note(source + ": " + std::to_string(plan->clamped) +
         " sample(s) of -32768 were written as -32767, the lowest digital value of the export.");
  if (plan->events_left_out > 0)
    Note(source + ": " + std::to_string(plan->events_left_out) +
         " event(s) besides the comment were left out, because their time unit is not "
         "established.");
  PrintOut(PathToUtf8(dest) + "\n");
  FlushOut();
  return kExitOk;
}

int RunExport(const ExportOptions& opts) {
  if (opts.out && opts.files.size() != 1)
    return Report(kExitUsage,
                  "--out names one file, but " + std::to_string(opts.files.size()) +
                      " recordings were given.",
                  "Leave --out out to write each EDF+ file beside its recording.");
  int status = kExitOk;
  for (const std::string& f : opts.files) {
    const int s = ExportOne(f, opts.out, opts.force);
    if (status == kExitOk) status = s;
  }
  return status;
}

}  // namespace

void RegisterExportCommands(CLI::App& app, Registry& reg) {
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

// `corvane import --each`: every EDF file among the paths becomes its own recording, with the
// same options, converted by the importer's batch mode; here its options, the progress on
// standard error, the --report file and the exit status.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/import_command.h"
#include "importer/batch.h"
#include "importer/pass.h"
#include "importer/window.h"
#include "util/file.h"
#include "util/file_kind.h"
#include "util/path_text.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace corvane::cli {

namespace {

using importer::BatchItem;

// The options of one input: the batch's, with the input as the only file.
struct OneInput {
  ImportOptions one;
};

// The front end of one file of a batch: the same answers as a single import, with what the pass
// says kept for the batch's own lines instead of printed at once.
class BatchFrontEnd : private OneInput, public CommandLineFrontEnd, public importer::ItemFrontEnd {
 public:
  BatchFrontEnd(const ImportOptions& opts, BatchItem& item)
      : OneInput{opts}, CommandLineFrontEnd(OneInput::one), item_(item) {
    OneInput::one.files = {item.shown};
  }

  void Print(std::string_view line) override { CommandLineFrontEnd::Remember(line); }
  void ReportWarning(std::string_view what) override { item_.notes.emplace_back(what); }

  importer::FrontEnd& pass_front_end() override { return *this; }
  std::vector<std::filesystem::path> written() const override {
    return CommandLineFrontEnd::written();
  }
  void Failed(const importer::Failure& failure, BatchItem& item) override {
    const Told told = Tell(failure, *this);
    item.exit = told.exit;
    if (!told.what.empty()) item.error = told.what + " " + told.next_step;
  }

 private:
  BatchItem& item_;
};

// Progress on standard error: a line per finished file, and on a terminal a bar below them
// with the count done, the total and the time left. Told of one file at a time.
class Progress {
 public:
  explicit Progress(std::size_t total)
      : total_(total), terminal_(IsTerminal()), start_(std::chrono::steady_clock::now()) {
    Draw();
  }

  void Finished(const BatchItem& item) {
    ++done_;
    const std::string line = importer::FinishedText(item);
    Clear();
    std::fprintf(stderr, "%s\n", line.c_str());
    Draw();
  }

  void End() { Clear(); }

 private:
  static bool IsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
  }
  void Clear() {
    if (terminal_) std::fputs("\r\033[K", stderr);
  }
  void Draw() {
    if (!terminal_) return;
    constexpr std::size_t kWidth = 30;
    const std::size_t filled = total_ == 0 ? kWidth : done_ * kWidth / total_;
    std::string bar = "[" + std::string(filled, '#') + std::string(kWidth - filled, ' ') + "] " +
                      std::to_string(done_) + "/" + std::to_string(total_);
    if (done_ > 0 && done_ < total_) {
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
      const auto left = static_cast<std::int64_t>(elapsed / done_ * (total_ - done_) + 0.5);
      bar += "  " + importer::DurationText(left) + " left";
    }
    std::fputs(bar.c_str(), stderr);
    std::fflush(stderr);
  }

  std::size_t total_;
  std::size_t done_ = 0;
  bool terminal_;
  std::chrono::steady_clock::time_point start_;
};

// The writer of the --report file, made before any file is converted: the report is never put
// over an existing file without --force. Nullopt in *writer without a report; the exit status
// after telling why when it cannot be written.
std::optional<int> OpenReport(const std::optional<std::string>& report, bool force,
                              std::optional<AtomicFileWriter>* writer) {
  if (!report) return std::nullopt;
  if (auto checked = CheckDestination(PathFromUtf8(*report), /*dangling_link_ok=*/true); !checked) {
    Error("the report cannot be written: " + checked.error().message,
          "Give --report the name of a file.");
    return kExitBatchFailed;
  }
  std::error_code ec;
  if (!force &&
      std::filesystem::exists(std::filesystem::symlink_status(PathFromUtf8(*report), ec))) {
    Error("the report \"" + *report + "\" already exists; it was left unchanged.",
          "Give --force to replace it, or --report with another name.");
    return kExitExists;
  }
  auto created =
      AtomicFileWriter::Create(PathFromUtf8(*report), force ? Existing::kReplace : Existing::kKeep);
  if (!created) {
    Error("the report cannot be written: " + created.error().message + ".",
          "Give --report a path in a folder that exists and can be written.");
    return kExitBatchFailed;
  }
  writer->emplace(*std::move(created));
  return std::nullopt;
}

// Writes every input's line to the report; false after telling why.
bool WriteReport(AtomicFileWriter& writer, const std::vector<BatchItem>& items) {
  std::string text;
  for (const BatchItem& item : items) text += importer::ReportLine(item);
  Result<void> done;
  if (!writer.Append(text))
    done = std::unexpected(writer.failure());
  else
    done = writer.Commit();
  if (done) return true;
  Error("the report cannot be written: " + done.error().message + ".",
        writer.clashed()
            ? "Another program created the report file meanwhile; give --report another name."
            : "Give --report a path in a folder that exists and can be written.");
  return false;
}

}  // namespace

std::shared_ptr<const EachOptions> AddEachOptions(CLI::App* cmd,
                                                  std::shared_ptr<const ImportOptions> opts) {
  auto each = std::make_shared<EachOptions>();
  CLI::Option* each_flag =
      cmd->add_flag("--each", each->each,
                    "Convert every EDF file among the paths into a recording of its own, with "
                    "the same options; a folder gives the files directly inside it, in name "
                    "order. Files that are not EDF are skipped. Ends with \"N converted, M "
                    "failed, K skipped\"; exit status 0, or 14 when a file failed. Not with --out");
  cmd->add_flag("--recursive", each->recursive, "With --each: descend into subfolders")
      ->needs(each_flag);
  cmd->add_option("--jobs", each->jobs,
                  "With --each: files converted at once (default: the number of cores)")
      ->check(CLI::Range(1u, 1024u))
      ->needs(each_flag);
  cmd->add_option("--report", each->report,
                  "With --each: write JSON Lines to this file, one object per input in input "
                  "order: {\"file\", \"status\": ok|failed|skipped, \"recordings\", \"error\", "
                  "\"exit\"}, \"exit\" being the status a single import of it gives; an "
                  "existing file is replaced only with --force")
      ->needs(each_flag);
  cmd->callback([opts, each] {
    if (each->each && opts->out)
      throw CLI::ValidationError("--out",
                                 "--each gives each file its own destination; leave --out out");
  });
  return each;
}

int RunEach(ImportOptions opts, const EachOptions& each) {
  if (std::erase(opts.files, "DEBUG") > 0) opts.debug = true;
  importer::PassOptions pass;
  if (!ToPassOptions(opts, &pass)) return kExitUsage;
  std::optional<AtomicFileWriter> writer;
  if (const std::optional<int> refused = OpenReport(each.report, opts.force, &writer))
    return *refused;
  std::vector<BatchItem> items = importer::CollectInputs(opts.files, each.recursive);

  Progress progress(items.size());
  importer::RunBatch(
      items, pass, each.jobs,
      [&opts](BatchItem& item) { return std::make_unique<BatchFrontEnd>(opts, item); },
      [&progress](const BatchItem& item) { progress.Finished(item); });
  progress.End();

  const importer::BatchCounts counts = importer::CountOutcomes(items);
  int status = counts.failed > 0 ? kExitBatchFailed : kExitOk;
  if (writer && !WriteReport(*writer, items)) status = kExitBatchFailed;
  std::fprintf(stderr, "%zu converted, %zu failed, %zu skipped\n", counts.converted, counts.failed,
               counts.skipped);
  return status;
}

}  // namespace corvane::cli

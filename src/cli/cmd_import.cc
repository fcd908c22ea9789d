// `corvane import`: one pass of the conversion loop, with the details form replaced by
// command-line options.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "cli/commands.h"
#include "cli/standard_output.h"
#include "importer/form_fields.h"
#include "importer/pass.h"
#include "importer/window.h"
#include "store/store.h"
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

using importer::FailureKind;

// Exit statuses, one per kind of failure.
enum ImportExit : int {
  kExitOk = 0,
  kExitNoEdf = 3,
  kExitUnreadable = 4,
  kExitWrongStructure = 5,
  kExitSize = 6,
  kExitBadDate = 7,
  kExitExists = 8,
  kExitWrite = 9,
  kExitStore = 10,
  kExitStartDate = 11,
  kExitNoFilename = 12,
  kExitChannel = 13,
  kExitBatchFailed = 14,  // --each: at least one file failed
  kExitUsage = 2,
};

constexpr char kExitHelp[] =
    "Exit status: 0 written (the destination is the last line of standard output); "
    "3 none of the files is EDF; 4 a file cannot be read, ends early or has no signal to "
    "convert; 5 wrong structure (0 or more than 4 channels); 6 size (first channel empty or "
    "longer than 90 minutes at 256 per second without --split, or a --start at or past the end); "
    "7 bad date (--birthdate unreadable); "
    "8 the destination exists and --force was not given; 9 the destination cannot be "
    "written; 10 the IMPORT client cannot be created in the store (or the paths settings file "
    "that names the store cannot be read); 11 the recording start cannot be read; 12 empty "
    "destination; 13 a --channel matches no signal, or two (nothing is written); 2 usage (also: "
    "the destination is one of the EDF files). With --each: 0 when no file failed, 14 otherwise "
    "(8 when the --report file exists and --force was not given, before any file is converted).";

// The options that answer the details form, one per form field; the destination is --out,
// which the pass itself takes.
struct DetailOption {
  std::string importer::UserInfo::*field;
  const char* flag;
  const char* help;
};
constexpr DetailOption kDetailOptions[] = {
    {&importer::UserInfo::ucode, "--code", "Client code (default IMPORT)"},
    {&importer::UserInfo::uname, "--name", "Client full name (default IMPORT)"},
    {&importer::UserInfo::ubdate, "--birthdate",
     "Birthdate MM/DD/YYYY, empty for none (default 5/6/2004)"},
    {&importer::UserInfo::usex, "--sex", "Biological sex letter (default M)"},
    {&importer::UserInfo::comment, "--comment",
     "Comment stored in the recording (default: start date and time)"},
};
static_assert(
    [] {
      for (const DetailOption& o : kDetailOptions) {
        if (importer::FormFieldIndex(o.field) == importer::kFormFields.size()) return false;
      }
      return true;
    }(),
    "every detail option answers a field of the form");

struct ImportOptions : FilesToOut {
  std::optional<std::string> root;
  // The answers to the form, by row of importer::kFormFields; nullopt keeps the default.
  std::array<std::optional<std::string>, importer::kFormFields.size()> details;
  std::vector<std::string> channels;    // --channel SPEC, in channel order
  std::optional<std::string> start;     // --start TIME
  std::optional<std::string> duration;  // --duration TIME
  bool split = false;
  bool force = false;
  bool debug = false;
};

void Error(std::string_view what, std::string_view next_step) {
  std::fprintf(stderr, "corvane import: %.*s\n%.*s\n", int(what.size()), what.data(),
               int(next_step.size()), next_step.data());
}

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
int ExitOf(FailureKind kind) {
  switch (kind) {
    case FailureKind::kNoEdf:
      return kExitNoEdf;
    case FailureKind::kUnreadable:
      return kExitUnreadable;
    case FailureKind::kStartDate:
      return kExitStartDate;
    case FailureKind::kStore:
      return kExitStore;
    case FailureKind::kIsInput:
      return kExitUsage;
    case FailureKind::kBadDate:
      return kExitBadDate;
    case FailureKind::kExists:
      return kExitExists;
    case FailureKind::kNoFilename:
      return kExitNoFilename;
    case FailureKind::kWrongStructure:
      return kExitWrongStructure;
    case FailureKind::kSize:
      return kExitSize;
    case FailureKind::kChannel:
      return kExitChannel;
    case FailureKind::kWrite:
    case FailureKind::kCancelled:
    case FailureKind::kEnded:
      break;
  }
  return kExitWrite;
}

// The failure as the pass words it, or, when it leaves the wording to the front end, in the
// command line's words.
Told Tell(const importer::Failure& failure, const CommandLineFrontEnd& fe) {
  const int exit = ExitOf(failure.kind);
  if (!failure.message.empty()) return {exit, failure.message, failure.hint};
  const importer::UserInfo& u = fe.confirmed();
  switch (failure.kind) {
    case FailureKind::kNoEdf:
      return {exit, "none of the given files is an EDF file (their version field is not \"0\").",
              "Give at least one EDF recording (.edf)."};
    case FailureKind::kBadDate:
      return {exit, "bad date: the birthdate \"" + u.ubdate + "\" cannot be read as a date.",
              "Give --birthdate as MM/DD/YYYY, for example 5/6/2004, or an empty text for none."};
    case FailureKind::kExists:
      return {exit,
              "the destination \"" + PathToUtf8(fe.existing()) +
                  "\" already exists; it was left unchanged.",
              "Give --force to replace it, or --out with another name."};
    case FailureKind::kNoFilename:
      return {exit, "the destination is empty.",
              "Give --out with a file name, or leave --out out."};
    case FailureKind::kWrongStructure:
      return {exit,
              fe.last_line() +
                  ": a recording takes 1 to 4 channels, one from each EDF file (a "
                  "further file whose signal has no label gives none).",
              "Give 1 to 4 EDF files."};
    case FailureKind::kSize:
      return {exit,
              "size too big or too small: the first file's signal has no samples, or more than "
              "1,382,400 (90 minutes at 256 per second).",
              "Give a recording of at most 90 minutes that holds data (its data record count is "
              "not -1 or 0)."};
    case FailureKind::kCancelled:
    case FailureKind::kEnded:
      return {exit, "nothing was written.", "Run again with --debug to see the diagnostics."};
    default:
      return {exit};  // the pass words every other failure
  }
}

// One signal of a channel's origin: `signal 3 "EEG C3" (500 per second, resampled to 256)`.
std::string SignalText(const importer::SignalOrigin& s) {
  std::string text = "signal " + std::to_string(s.index + 1) + " \"" + s.label + "\" (";
  if (s.rate <= 0) {
    return text + "rate unknown, taken as " + std::to_string(importer::kRawRate) + " per second)";
  }
  char rate[32];
  std::snprintf(rate, sizeof rate, "%g", s.rate);
  text += std::string(rate) + " per second, ";
  text += s.resampled ? "resampled to " + std::to_string(importer::kRawRate) + ")"
                      : std::string("taken sample for sample)");
  return text;
}

// "h:mm:ss (N samples)" of `samples` at the clock rate, the seconds rounded up.
std::string LengthText(std::size_t samples) {
  const std::size_t seconds = (samples + importer::kRawRate - 1) / importer::kRawRate;
  return importer::DurationText(static_cast<std::int64_t>(seconds)) + " (" +
         std::to_string(samples) + " samples)";
}

// What the written recordings hold, on standard error: a line per channel (its site, the file
// and signal or signals it came from, their rates and whether they were resampled), the
// padding channel, and the length of each recording.
void PrintSummary(const importer::PassSummary& summary) {
  std::string text;
  for (std::size_t c = 0; c < summary.sites.size(); ++c) {
    const std::string site = summary.sites[c].empty() ? "(no site)" : summary.sites[c];
    text += "channel " + std::to_string(c) + ": " + site;
    if (summary.padded && c + 1 == summary.sites.size()) {
      text += ", silent padding channel added to make an even count\n";
      continue;
    }
    if (c < summary.origins.size()) {
      const importer::ChannelOrigin& o = summary.origins[c];
      text += " from \"" + PathToUtf8(o.file) + "\" " + SignalText(o.signal);
      if (o.minus) text += " minus " + SignalText(*o.minus);
    }
    text += "\n";
  }
  if (summary.lengths.size() == 1) {
    text += "length: " + LengthText(summary.lengths.front()) + " at " +
            std::to_string(importer::kRawRate) + " per second\n";
  } else {
    for (std::size_t k = 0; k < summary.lengths.size(); ++k) {
      text += "recording " + std::to_string(k + 1) + " of " +
              std::to_string(summary.lengths.size()) + ": " + LengthText(summary.lengths[k]) +
              " at " + std::to_string(importer::kRawRate) + " per second\n";
    }
  }
  std::fputs(text.c_str(), stderr);
}

// The pass's options from the command line's; false (after telling why) for a usage error.
bool ToPassOptions(const ImportOptions& opts, importer::PassOptions* pass) {
  for (auto [text, seconds, flag] : {std::tuple{&opts.start, &pass->start_s, "--start"},
                                     std::tuple{&opts.duration, &pass->duration_s, "--duration"}}) {
    if (!*text) continue;
    *seconds = importer::ParseTimeText(**text);
    if (!*seconds) {
      Error(std::string(flag) + " \"" + **text + "\" is not a time.",
            "Give whole seconds (600) or h:mm:ss (1:30:00).");
      return false;
    }
  }
  if (opts.split && opts.out) {
    Error(
        "--split writes several recordings, each under the next free name in the store, so "
        "it cannot take --out.",
        "Leave out --out, or --split.");
    return false;
  }
  pass->split = opts.split;
  pass->debug = opts.debug;
  pass->root = store::ResolveRoot(opts.root);
  if (opts.out) pass->out = PathFromUtf8(*opts.out);
  pass->force = opts.force;
  pass->channels = opts.channels;
  return true;
}

int RunImport(ImportOptions opts) {
  // The converter's own switch: an argument that is exactly "DEBUG" is not a file.
  if (std::erase(opts.files, "DEBUG") > 0) opts.debug = true;
  if (opts.files.empty()) {
    Error("no file given.", "Give 1 to 4 EDF files.");
    return kExitNoEdf;
  }
  importer::PassOptions pass;
  if (!ToPassOptions(opts, &pass)) return kExitUsage;

  CommandLineFrontEnd fe(opts);
  importer::PassSummary summary;
  const importer::PassResult outcome = importer::RunPass(fe, pass, &summary);
  if (outcome) PrintSummary(summary);
  // Every recording written, in order (a split writes several, and a failure can come after
  // some of them).
  for (const std::filesystem::path& path : fe.written())
    std::printf("%s\n", PathToUtf8(path).c_str());
  if (outcome) return kExitOk;
  const Told told = Tell(outcome.error(), fe);
  if (!told.what.empty()) Error(told.what, told.next_step);
  return told.exit;
}

// --each: every EDF file among the paths becomes its own recording, with the same options.

// One input of a batch and what became of it.
struct BatchItem {
  std::filesystem::path file;
  std::string shown;  // the path as given or found, UTF-8
  enum class Status { kPending, kOk, kFailed, kSkipped } status = Status::kPending;
  std::vector<std::string> recordings;
  std::string error;  // what happened, and what to do next, when not ok
  int exit = kExitOk;
  std::vector<std::string> notes;  // warnings of the pass
};

// The batch's inputs in order: a file as it is; a folder's files directly inside it in name
// order, then with `recursive` each subfolder's in name order. A path that names nothing is an
// input of its own, which fails as a single import of it would.
std::vector<BatchItem> CollectInputs(const std::vector<std::string>& paths, bool recursive) {
  namespace fs = std::filesystem;
  std::vector<BatchItem> items;
  const auto add = [&items](const fs::path& p) {
    BatchItem item;
    item.file = p;
    item.shown = PathToUtf8(p);
    items.push_back(std::move(item));
  };
  // Folders already walked, by their canonical path: a link back to a folder above ends there.
  std::set<fs::path> walked;
  std::function<void(const fs::path&)> walk = [&](const fs::path& dir) {
    std::error_code cec;
    const fs::path canonical = fs::canonical(dir, cec);
    if (!cec && !walked.insert(canonical).second) return;
    std::vector<fs::path> files, folders;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code tec;
      if (it->is_directory(tec))
        folders.push_back(it->path());
      else
        files.push_back(it->path());
    }
    const auto by_name = [](const fs::path& a, const fs::path& b) {
      return PathToUtf8(a.filename()) < PathToUtf8(b.filename());
    };
    std::sort(files.begin(), files.end(), by_name);
    std::sort(folders.begin(), folders.end(), by_name);
    for (const fs::path& f : files) add(f);
    if (recursive)
      for (const fs::path& d : folders) walk(d);
  };
  for (const std::string& given : paths) {
    const fs::path p = PathFromUtf8(given);
    std::error_code ec;
    if (fs::is_directory(p, ec))
      walk(p);
    else
      add(p);
  }
  return items;
}

// The front end of one file of a batch: the same answers as a single import, with what the pass
// says kept for the batch's own lines instead of printed at once. Passes of one batch run side
// by side; the store's names keep them apart (a name taken meanwhile moves on to the next free
// counter), so they need no lock of their own.
class BatchFrontEnd : public CommandLineFrontEnd {
 public:
  BatchFrontEnd(const ImportOptions& opts, BatchItem& item)
      : CommandLineFrontEnd(opts), item_(item) {}

  void Print(std::string_view line) override { CommandLineFrontEnd::Remember(line); }
  void ReportWarning(std::string_view what) override { item_.notes.emplace_back(what); }

 private:
  BatchItem& item_;
};

// Converts one input of the batch into `item`.
void ConvertOne(const ImportOptions& opts, const importer::PassOptions& pass, BatchItem& item) {
  ImportOptions one = opts;
  one.files = {item.shown};
  BatchFrontEnd fe(one, item);
  const importer::PassResult outcome = importer::RunPass(fe, pass);
  for (const std::filesystem::path& path : fe.written())
    item.recordings.push_back(PathToUtf8(path));
  if (outcome) {
    item.status = BatchItem::Status::kOk;
    return;
  }
  const Told told = Tell(outcome.error(), fe);
  item.exit = told.exit;
  if (!told.what.empty()) item.error = told.what + " " + told.next_step;
  if (outcome.error().kind == FailureKind::kNoEdf) {
    item.status = BatchItem::Status::kSkipped;
    item.error = "not an EDF file (its version field is not \"0\").";
  } else {
    item.status = BatchItem::Status::kFailed;
  }
}

// Progress on standard error: a line per finished file, and on a terminal a bar below them
// with the count done, the total and the time left.
class Progress {
 public:
  explicit Progress(std::size_t total)
      : total_(total), terminal_(IsTerminal()), start_(std::chrono::steady_clock::now()) {
    Draw();
  }

  void Finished(const BatchItem& item) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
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
    Clear();
    std::fprintf(stderr, "%s\n", line.c_str());
    Draw();
  }

  void End() {
    std::lock_guard<std::mutex> lock(mutex_);
    Clear();
  }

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

  std::mutex mutex_;
  std::size_t total_;
  std::size_t done_ = 0;
  bool terminal_;
  std::chrono::steady_clock::time_point start_;
};

// One line of the --report file.
std::string ReportLine(const BatchItem& item) {
  static constexpr const char* kStatus[] = {"failed", "ok", "failed", "skipped"};
  const nlohmann::ordered_json line = {
      {"file", item.shown},
      {"status", kStatus[static_cast<int>(item.status)]},
      {"recordings", item.recordings},
      {"error",
       item.error.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(item.error)},
      {"exit", item.exit}};
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

int RunEach(ImportOptions opts, unsigned jobs, bool recursive,
            const std::optional<std::string>& report) {
  if (std::erase(opts.files, "DEBUG") > 0) opts.debug = true;
  importer::PassOptions pass;
  if (!ToPassOptions(opts, &pass)) return kExitUsage;
  // The report is never put over an existing file without --force, and that is known before
  // any file is converted.
  std::optional<AtomicFileWriter> writer;
  if (report) {
    if (auto checked = CheckDestination(PathFromUtf8(*report), /*dangling_link_ok=*/true);
        !checked) {
      Error("the report cannot be written: " + checked.error().message,
            "Give --report the name of a file.");
      return kExitBatchFailed;
    }
    std::error_code ec;
    if (!opts.force &&
        std::filesystem::exists(std::filesystem::symlink_status(PathFromUtf8(*report), ec))) {
      Error("the report \"" + *report + "\" already exists; it was left unchanged.",
            "Give --force to replace it, or --report with another name.");
      return kExitExists;
    }
    auto created = AtomicFileWriter::Create(PathFromUtf8(*report),
                                            opts.force ? Existing::kReplace : Existing::kKeep);
    if (!created) {
      Error("the report cannot be written: " + created.error().message + ".",
            "Give --report a path in a folder that exists and can be written.");
      return kExitBatchFailed;
    }
    writer.emplace(*std::move(created));
  }
  std::vector<BatchItem> items = CollectInputs(opts.files, recursive);

  Progress progress(items.size());
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t i = next++; i < items.size(); i = next++) {
      ConvertOne(opts, pass, items[i]);
      progress.Finished(items[i]);
    }
  };
  if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
  jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(1, items.size())));
  {
    std::vector<std::jthread> threads;
    for (unsigned j = 1; j < jobs; ++j) threads.emplace_back(worker);
    worker();
  }
  progress.End();

  std::size_t converted = 0, failed = 0, skipped = 0;
  for (const BatchItem& item : items) {
    converted += item.status == BatchItem::Status::kOk;
    failed += item.status == BatchItem::Status::kFailed;
    skipped += item.status == BatchItem::Status::kSkipped;
  }
  int status = failed > 0 ? kExitBatchFailed : kExitOk;
  if (writer) {
    std::string text;
    for (const BatchItem& item : items) text += ReportLine(item);
    Result<void> done;
    if (!writer->Append(text))
      done = std::unexpected(writer->failure());
    else
      done = writer->Commit();
    if (!done) {
      Error("the report cannot be written: " + done.error().message + ".",
            writer->clashed()
                ? "Another program created the report file meanwhile; give --report another "
                  "name."
                : "Give --report a path in a folder that exists and can be written.");
      status = kExitBatchFailed;
    }
  }
  std::fprintf(stderr, "%zu converted, %zu failed, %zu skipped\n", converted, failed, skipped);
  return status;
}

}  // namespace

void RegisterImportCommands(CLI::App& app, Registry& reg) {
  auto opts = std::make_shared<ImportOptions>();
  CLI::App* cmd = AddFilesToOutCommand(
      app,
      {.name = "import",
       .description = "Convert 1 to 4 EDF files (one channel each, the first ordinary signal) "
                      "into one RAW recording at 256 samples per second, filed under the IMPORT "
                      "client of the store.",
       .files_name = "FILE",
       .files_help = "EDF files, in channel order (with --each: EDF files and folders of them)",
       .out_help = "Destination path (default: the next free IMPORT name in the IMPORT client's "
                   "SMR folder). With --out no store is located or created"},
      *opts);
  cmd->add_option("--root", opts->root, RootOptionHelp());
  for (const DetailOption& o : kDetailOptions)
    cmd->add_option(o.flag, opts->details[importer::FormFieldIndex(o.field)], o.help);
  cmd->add_option("--channel", opts->channels,
                  "A channel, in order (1 to 4 times): a site such as C3-A1 or Cz, found by the "
                  "signals' canonical names (C3-A1 itself, else C3 minus A1 of one file); "
                  "NAME=LABEL for the signal of that label; NAME=LABEL - LABEL for the "
                  "difference of two. NAME is the site label stored. Default: each file's first "
                  "ordinary signal")
      ->allow_extra_args(false);
  cmd->add_option("--start", opts->start,
                  "Start the recording this far into the EDF recording: whole seconds (600) or "
                  "h:mm:ss (1:30:00); its start date and time move with it");
  cmd->add_option("--duration", opts->duration,
                  "Hold this much of the recording (whole seconds or h:mm:ss); a window past "
                  "the end is cut there, with a warning");
  cmd->add_flag("--split", opts->split,
                "Write a channel (or window) longer than 90 minutes as consecutive recordings "
                "of 90 minutes, the last one shorter, each under the next free store name; all "
                "paths are printed in order. Not with --out");
  cmd->add_flag("--force", opts->force, "Replace an existing destination");
  cmd->add_flag("--debug", opts->debug,
                "Print the converter's diagnostics (also: an argument DEBUG among the files)");
  struct EachOptions {
    bool each = false;
    bool recursive = false;
    unsigned jobs = 0;
    std::optional<std::string> report;
  };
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
  cmd->footer(kExitHelp);
  reg.Add(cmd, [opts, each] {
    if (each->each) return RunEach(*opts, each->jobs, each->recursive, each->report);
    return RunImport(*opts);
  });
}

}  // namespace corvane::cli

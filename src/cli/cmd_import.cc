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
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "converter/form_fields.h"
#include "converter/pass.h"
#include "store/store.h"
#include "util/file.h"
#include "util/path_text.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace corvane::cli {

namespace {

using converter::PassFailure;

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
};

constexpr char kExitHelp[] =
    "Exit status: 0 written (the destination is the last line of standard output); "
    "3 none of the files is EDF; 4 a file cannot be read, ends early or has no signal to "
    "convert; 5 wrong structure (0 or more than 4 channels); 6 size (first channel empty or "
    "longer than 90 minutes at 256 per second); 7 bad date (--birthdate unreadable); "
    "8 the destination exists and --force was not given; 9 the destination cannot be "
    "written; 10 the IMPORT client cannot be created in the store; 11 the recording start "
    "cannot be read; 12 empty destination; 2 usage. With --each: 0 when no file failed, 14 "
    "otherwise.";

// The options that answer the details form, one per form field; the destination is --out,
// which the pass itself takes.
struct DetailOption {
  std::string converter::UserInfo::*field;
  const char* flag;
  const char* help;
};
constexpr DetailOption kDetailOptions[] = {
    {&converter::UserInfo::ucode, "--code", "Client code (default IMPORT)"},
    {&converter::UserInfo::uname, "--name", "Client full name (default IMPORT)"},
    {&converter::UserInfo::ubdate, "--birthdate",
     "Birthdate MM/DD/YYYY, empty for none (default 5/6/2004)"},
    {&converter::UserInfo::usex, "--sex", "Biological sex letter (default M)"},
    {&converter::UserInfo::comment, "--comment",
     "Comment stored in the recording (default: start date and time)"},
};
static_assert(
    [] {
      for (const DetailOption& o : kDetailOptions) {
        if (converter::FormFieldIndex(o.field) == converter::kFormFields.size()) return false;
      }
      return true;
    }(),
    "every detail option answers a field of the form");

struct ImportOptions {
  std::vector<std::string> files;
  std::optional<std::string> out;
  std::optional<std::string> root;
  // The answers to the form, by row of converter::kFormFields; nullopt keeps the default.
  std::array<std::optional<std::string>, converter::kFormFields.size()> details;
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
class CommandLineFrontEnd : public converter::FrontEnd {
 public:
  explicit CommandLineFrontEnd(const ImportOptions& opts) : opts_(opts) {}

  std::vector<std::filesystem::path> PickFiles() override {
    if (picked_) return {};
    picked_ = true;
    std::vector<std::filesystem::path> files;
    for (const std::string& f : opts_.files) files.push_back(PathFromUtf8(f));
    return files;
  }
  std::optional<converter::UserInfo> EditDetails(const converter::UserInfo& defaults) override {
    if (answered_) return std::nullopt;
    answered_ = true;
    converter::UserInfo u = defaults;
    for (std::size_t i = 0; i < converter::kFormFields.size(); ++i) {
      if (opts_.details[i]) u.*converter::kFormFields[i].field = *opts_.details[i];
    }
    confirmed_ = u;
    return u;
  }
  void ShowBusy(std::string_view) override {}
  void CloseBusy() override {}
  void Print(std::string_view line) override {
    last_line_ = line;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  void ReportFailure(std::string_view what, std::string_view next_step) override {
    Error(what, next_step);
  }
  void ReportWarning(std::string_view what) override {
    std::fprintf(stderr, "corvane import: warning: %.*s\n", int(what.size()), what.data());
  }
  bool ConfirmOverwrite(const std::filesystem::path& path) override {
    existing_ = path;
    return false;
  }

  const converter::UserInfo& confirmed() const { return confirmed_; }
  const std::filesystem::path& existing() const { return existing_; }
  const std::string& last_line() const { return last_line_; }

 private:
  const ImportOptions& opts_;
  bool picked_ = false;
  bool answered_ = false;
  converter::UserInfo confirmed_;
  std::filesystem::path existing_;
  std::string last_line_;  // the last line printed by the pass
};

// What a pass that wrote nothing means for the user: the exit status, and the message when
// the pass has not already reported it (empty `what`).
struct Told {
  int exit = kExitOk;
  std::string what;
  std::string next_step;
};

Told Tell(PassFailure why, const converter::UserInfo& u, const std::filesystem::path& existing,
          const std::string& last_line) {
  switch (why) {
    case PassFailure::kNoEdf:
      return {kExitNoEdf,
              "none of the given files is an EDF file (their version field is not \"0\").",
              "Give at least one EDF recording (.edf)."};
    case PassFailure::kUnreadable:
      return {kExitUnreadable};  // reported by the pass
    case PassFailure::kStartDate:
      return {kExitStartDate};
    case PassFailure::kStore:
      return {kExitStore};
    case PassFailure::kWrite:
      return {kExitWrite};
    case PassFailure::kBadDate:
      return {kExitBadDate,
              "bad date: the birthdate \"" + u.ubdate + "\" cannot be read as a date.",
              "Give --birthdate as MM/DD/YYYY, for example 5/6/2004, or an empty text for none."};
    case PassFailure::kExists:
      return {
          kExitExists,
          "the destination \"" + PathToUtf8(existing) + "\" already exists; it was left unchanged.",
          "Give --force to replace it, or --out with another name."};
    case PassFailure::kNoFilename:
      return {kExitNoFilename, "the destination is empty.",
              "Give --out with a file name, or leave --out out."};
    case PassFailure::kWrongStructure:
      return {kExitWrongStructure,
              last_line +
                  ": a recording takes 1 to 4 channels, one from each EDF file (a "
                  "further file whose signal has no label gives none).",
              "Give 1 to 4 EDF files."};
    case PassFailure::kSize:
      return {kExitSize,
              "size too big or too small: the first file's signal has no samples, or more than "
              "1,382,400 (90 minutes at 256 per second).",
              "Give a recording of at most 90 minutes that holds data (its data record count is "
              "not -1 or 0)."};
    case PassFailure::kCancelled:
    case PassFailure::kNone:
      break;
  }
  return {kExitWrite, "nothing was written.", "Run again with --debug to see the diagnostics."};
}

// What a written recording holds, on standard error: a line per channel (its site, where it
// came from, its rate and whether it was resampled), the padding channel and the length.
void PrintSummary(const converter::PassSummary& summary) {
  std::string text;
  for (std::size_t c = 0; c < summary.sites.size(); ++c) {
    const std::string site = summary.sites[c].empty() ? "(no site)" : summary.sites[c];
    text += "channel " + std::to_string(c) + ": " + site;
    if (summary.padded && c + 1 == summary.sites.size()) {
      text += ", silent padding channel added to make an even count\n";
      continue;
    }
    if (c < summary.origins.size()) {
      const converter::ChannelOrigin& o = summary.origins[c];
      char rate[32];
      std::snprintf(rate, sizeof rate, "%g", o.rate);
      text += " from \"" + PathToUtf8(o.file) + "\" signal " + std::to_string(o.signal + 1) +
              " \"" + o.signal_label + "\"";
      if (o.rate <= 0)
        text += ", rate unknown, taken as " + std::to_string(converter::kRawRate) + " per second";
      else if (o.resampled)
        text += ", " + std::string(rate) + " per second, resampled to " +
                std::to_string(converter::kRawRate);
      else
        text += ", " + std::string(rate) + " per second, taken sample for sample";
    }
    text += "\n";
  }
  const std::size_t seconds = (summary.samples + converter::kRawRate - 1) / converter::kRawRate;
  char length[96];
  std::snprintf(length, sizeof length, "length: %zu:%02zu (%zu samples at %d per second)\n",
                seconds / 60, seconds % 60, summary.samples, converter::kRawRate);
  text += length;
  std::fputs(text.c_str(), stderr);
}

int RunImport(ImportOptions opts) {
  // The converter's own switch: an argument that is exactly "DEBUG" is not a file.
  if (std::erase(opts.files, "DEBUG") > 0) opts.debug = true;
  if (opts.files.empty()) {
    Error("no file given.", "Give 1 to 4 EDF files.");
    return kExitNoEdf;
  }
  converter::PassOptions pass;
  pass.debug = opts.debug;
  pass.root = store::ResolveRoot(opts.root);
  if (opts.out) pass.out = PathFromUtf8(*opts.out);
  pass.force = opts.force;

  CommandLineFrontEnd fe(opts);
  std::filesystem::path written;
  PassFailure why = PassFailure::kNone;
  converter::PassSummary summary;
  const converter::PassOutcome outcome = converter::RunPass(fe, pass, &written, &why, &summary);
  if (outcome == converter::PassOutcome::kWritten) {
    PrintSummary(summary);
    std::printf("%s\n", PathToUtf8(written).c_str());
    return kExitOk;
  }
  const Told told = Tell(why, fe.confirmed(), fe.existing(), fe.last_line());
  if (!told.what.empty()) Error(told.what, told.next_step);
  return told.exit;
}

// --each: every EDF file among the paths becomes its own recording, with the same options.

constexpr int kExitBatchFailed = 14;  // at least one file of a batch failed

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
  std::function<void(const fs::path&)> walk = [&](const fs::path& dir) {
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

// Serializes the naming and writing of the batch's recordings: a pass names its destination
// afresh once it holds the turn, and gives the turn back once the recording is in place, so two
// passes of one batch never take the same name. Reading and resampling stay parallel.
class WriteTurn {
 public:
  void Take() { mutex_.lock(); }
  void Give() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// The front end of one file of a batch: the same answers as a single import, with what the pass
// says kept for the batch's own lines instead of printed at once.
class BatchFrontEnd : public CommandLineFrontEnd {
 public:
  BatchFrontEnd(const ImportOptions& opts, WriteTurn& turn, BatchItem& item)
      : CommandLineFrontEnd(opts), turn_(turn), item_(item) {}
  ~BatchFrontEnd() override { Release(); }

  std::optional<converter::UserInfo> EditDetails(const converter::UserInfo& defaults) override {
    converter::UserInfo named = defaults;
    if (!holding_) {
      turn_.Take();
      holding_ = true;
    }
    // Named again now that no other pass of the batch can be writing.
    const std::filesystem::path dest = PathFromUtf8(defaults.filename);
    auto again = store::next_import_name(PathToUtf8(dest.parent_path()), defaults.startdate);
    if (again) named.filename = *again;
    return CommandLineFrontEnd::EditDetails(named);
  }
  void CloseBusy() override { Release(); }
  void Print(std::string_view line) override { last_line_ = line; }
  void ReportFailure(std::string_view what, std::string_view next_step) override {
    item_.error = std::string(what) + " " + std::string(next_step);
  }
  void ReportWarning(std::string_view what) override { item_.notes.emplace_back(what); }

  void Release() {
    if (holding_) turn_.Give();
    holding_ = false;
  }
  const std::string& last_line() const { return last_line_; }

 private:
  WriteTurn& turn_;
  BatchItem& item_;
  bool holding_ = false;
  std::string last_line_;
};

// Converts one input of the batch into `item`.
void ConvertOne(const ImportOptions& opts, const converter::PassOptions& pass, WriteTurn& turn,
                BatchItem& item) {
  ImportOptions one = opts;
  one.files = {item.shown};
  BatchFrontEnd fe(one, turn, item);
  std::filesystem::path written;
  PassFailure why = PassFailure::kNone;
  const converter::PassOutcome outcome = converter::RunPass(fe, pass, &written, &why);
  fe.Release();
  if (outcome == converter::PassOutcome::kWritten) {
    item.status = BatchItem::Status::kOk;
    item.recordings.push_back(PathToUtf8(written));
    return;
  }
  const Told told = Tell(why, fe.confirmed(), fe.existing(), fe.last_line());
  item.exit = told.exit;
  if (!told.what.empty()) item.error = told.what + " " + told.next_step;
  if (why == PassFailure::kNoEdf) {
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
    if (item.status == BatchItem::Status::kOk)
      line += " \u2192 " + item.recordings.front();
    else
      line +=
          (item.status == BatchItem::Status::kSkipped ? ": skipped: " : ": failed: ") + item.error;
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
      const auto left = static_cast<long long>(elapsed / done_ * (total_ - done_) + 0.5);
      char text[48];
      std::snprintf(text, sizeof text, "  %lld:%02lld left", left / 60, left % 60);
      bar += text;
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

std::string ReportLine(const BatchItem& item) {
  static constexpr const char* kStatus[] = {"failed", "ok", "failed", "skipped"};
  nlohmann::ordered_json line = {{"file", item.shown},
                                 {"status", kStatus[static_cast<int>(item.status)]},
                                 {"recordings", item.recordings},
                                 {"error", item.error.empty() ? nlohmann::ordered_json(nullptr)
                                                              : nlohmann::ordered_json(item.error)},
                                 {"exit", item.exit}};
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

int RunEach(ImportOptions opts, unsigned jobs, bool recursive,
            const std::optional<std::string>& report) {
  if (std::erase(opts.files, "DEBUG") > 0) opts.debug = true;
  std::vector<BatchItem> items = CollectInputs(opts.files, recursive);
  converter::PassOptions pass;
  pass.debug = opts.debug;
  pass.root = store::ResolveRoot(opts.root);
  pass.force = opts.force;

  WriteTurn turn;
  Progress progress(items.size());
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t i = next++; i < items.size(); i = next++) {
      ConvertOne(opts, pass, turn, items[i]);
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
  if (report) {
    std::string text;
    for (const BatchItem& item : items) text += ReportLine(item);
    auto writer = AtomicFileWriter::Create(PathFromUtf8(*report));
    std::expected<void, std::string> done;
    if (!writer)
      done = std::unexpected(writer.error());
    else if (!writer->Append(text))
      done = std::unexpected(*report + ": write failed");
    else
      done = writer->Commit();
    if (!done) {
      Error("the report cannot be written: " + done.error() + ".",
            "Give --report a path in a folder that exists and can be written.");
      status = kExitBatchFailed;
    }
  }
  std::fprintf(stderr, "%zu converted, %zu failed, %zu skipped\n", converted, failed, skipped);
  return status;
}

}  // namespace

void RegisterImportCommands(CLI::App& app, Registry& reg) {
  auto opts = std::make_shared<ImportOptions>();
  CLI::App* cmd = app.add_subcommand(
      "import",
      "Convert 1 to 4 EDF files (one channel each, the first ordinary signal) into one RAW "
      "recording at 256 samples per second, filed under the IMPORT client of the store.");
  cmd->add_option("FILE", opts->files, "EDF files, in channel order")->required();
  cmd->add_option("--out", opts->out,
                  "Destination path (default: the next free IMPORT name in the IMPORT client's "
                  "SMR folder)");
  cmd->add_option("--root", opts->root,
                  "Corvane folder holding Preferences/ and clients/ (default: CORVANE_ROOT "
                  "when set, else " +
                      std::string(store::kBuiltInRoot) + ")");
  for (const DetailOption& o : kDetailOptions)
    cmd->add_option(o.flag, opts->details[converter::FormFieldIndex(o.field)], o.help);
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
                    "failed, K skipped\"; exit status 0, or 14 when a file failed");
  cmd->add_flag("--recursive", each->recursive, "With --each: descend into subfolders")
      ->needs(each_flag);
  cmd->add_option("--jobs", each->jobs,
                  "With --each: files converted at once (default: the number of cores)")
      ->check(CLI::Range(1u, 1024u))
      ->needs(each_flag);
  cmd->add_option("--report", each->report,
                  "With --each: write JSON Lines to this file, one object per input in input "
                  "order: {\"file\", \"status\": ok|failed|skipped, \"recordings\", \"error\", "
                  "\"exit\"}, \"exit\" being the status a single import of it gives")
      ->needs(each_flag);
  cmd->callback([opts, each] {
    if (each->each && opts->out)
      throw CLI::ValidationError("--out",
                                 "--each gives each file its own destination; leave "
                                 "--out out");
  });
  cmd->footer(kExitHelp);
  reg.Add(cmd, [opts, each] {
    if (each->each) return RunEach(*opts, each->jobs, each->recursive, each->report);
    return RunImport(*opts);
  });
}

}  // namespace corvane::cli

// `corvane import`: one pass of the conversion loop, with the details form replaced by
// command-line options.
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cli/commands.h"
#include "converter/form_fields.h"
#include "converter/pass.h"
#include "converter/window.h"
#include "store/store.h"
#include "util/path_text.h"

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
  kExitChannel = 13,
  kExitUsage = 2,
};

constexpr char kExitHelp[] =
    "Exit status: 0 written (the destination is the last line of standard output); "
    "3 none of the files is EDF; 4 a file cannot be read, ends early or has no signal to "
    "convert; 5 wrong structure (0 or more than 4 channels); 6 size (first channel empty or "
    "longer than 90 minutes at 256 per second without --split, or a --start at or past the end); "
    "7 bad date (--birthdate unreadable); "
    "8 the destination exists and --force was not given; 9 the destination cannot be "
    "written; 10 the IMPORT client cannot be created in the store; 11 the recording start "
    "cannot be read; 12 empty destination; 13 a --channel matches no signal, or two (nothing is "
    "written); 2 usage.";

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

struct ImportOptions : FilesToOut {
  std::optional<std::string> root;
  // The answers to the form, by row of converter::kFormFields; nullopt keeps the default.
  std::array<std::optional<std::string>, converter::kFormFields.size()> details;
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
    reported_ = true;
    Error(what, next_step);
  }
  void ReportWarning(std::string_view what) override {
    std::fprintf(stderr, "corvane import: warning: %.*s\n", int(what.size()), what.data());
  }
  void Written(const std::filesystem::path& path) override { written_.push_back(path); }
  bool ConfirmOverwrite(const std::filesystem::path& path) override {
    existing_ = path;
    return false;
  }

  const converter::UserInfo& confirmed() const { return confirmed_; }
  const std::filesystem::path& existing() const { return existing_; }
  const std::string& last_line() const { return last_line_; }
  const std::vector<std::filesystem::path>& written() const { return written_; }
  bool reported() const { return reported_; }

 private:
  const ImportOptions& opts_;
  bool picked_ = false;
  bool answered_ = false;
  converter::UserInfo confirmed_;
  std::filesystem::path existing_;
  std::string last_line_;                       // the last line printed by the pass
  std::vector<std::filesystem::path> written_;  // every recording written, in order
  bool reported_ = false;                       // the pass reported a failure itself
};

int RunImport(ImportOptions opts) {
  // The converter's own switch: an argument that is exactly "DEBUG" is not a file.
  if (std::erase(opts.files, "DEBUG") > 0) opts.debug = true;
  if (opts.files.empty()) {
    Error("no file given.", "Give 1 to 4 EDF files.");
    return kExitNoEdf;
  }
  converter::PassOptions pass;
  for (auto [text, seconds, flag] : {std::tuple{&opts.start, &pass.start_s, "--start"},
                                     std::tuple{&opts.duration, &pass.duration_s, "--duration"}}) {
    if (!*text) continue;
    *seconds = converter::ParseTimeText(**text);
    if (!*seconds) {
      Error(std::string(flag) + " \"" + **text + "\" is not a time.",
            "Give whole seconds (600) or h:mm:ss (1:30:00).");
      return kExitUsage;
    }
  }
  if (opts.split && opts.out) {
    Error(
        "--split writes several recordings, each under the next free name in the store, so "
        "it cannot take --out.",
        "Leave out --out, or --split.");
    return kExitUsage;
  }
  pass.split = opts.split;
  pass.debug = opts.debug;
  pass.root = store::ResolveRoot(opts.root);
  if (opts.out) pass.out = PathFromUtf8(*opts.out);
  pass.force = opts.force;
  pass.channels = opts.channels;

  CommandLineFrontEnd fe(opts);
  const converter::PassResult outcome = converter::RunPass(fe, pass);
  // Every recording written, in order (a split writes several, and a failure can come after
  // some of them).
  for (const std::filesystem::path& path : fe.written())
    std::printf("%s\n", PathToUtf8(path).c_str());
  if (outcome) return kExitOk;
  const converter::UserInfo& u = fe.confirmed();
  switch (outcome.error()) {
    case PassFailure::kNoEdf:
      Error("none of the given files is an EDF file (their version field is not \"0\").",
            "Give at least one EDF recording (.edf).");
      return kExitNoEdf;
    case PassFailure::kUnreadable:
      return kExitUnreadable;  // reported by the pass
    case PassFailure::kStartDate:
      return kExitStartDate;
    case PassFailure::kStore:
      return kExitStore;
    case PassFailure::kWrite:
      return kExitWrite;
    case PassFailure::kBadDate:
      Error("bad date: the birthdate \"" + u.ubdate + "\" cannot be read as a date.",
            "Give --birthdate as MM/DD/YYYY, for example 5/6/2004, or an empty text for none.");
      return kExitBadDate;
    case PassFailure::kExists:
      Error("the destination \"" + PathToUtf8(fe.existing()) +
                "\" already exists; it was left unchanged.",
            "Give --force to replace it, or --out with another name.");
      return kExitExists;
    case PassFailure::kNoFilename:
      Error("the destination is empty.", "Give --out with a file name, or leave --out out.");
      return kExitNoFilename;
    case PassFailure::kWrongStructure:
      Error(fe.last_line() +
                ": a recording takes 1 to 4 channels, one from each EDF file (a "
                "further file whose signal has no label gives none).",
            "Give 1 to 4 EDF files.");
      return kExitWrongStructure;
    case PassFailure::kSize:
      if (fe.reported()) return kExitSize;  // a refusal from the headers, told by the pass
      Error(
          "size too big or too small: the first file's signal has no samples, or more than "
          "1,382,400 (90 minutes at 256 per second).",
          "Give a recording of at most 90 minutes that holds data (its data record count is "
          "not -1 or 0).");
      return kExitSize;
    case PassFailure::kChannel:
      return kExitChannel;  // reported by the pass
    case PassFailure::kCancelled:
    case PassFailure::kEnded:
      break;
  }
  Error("nothing was written.", "Run again with --debug to see the diagnostics.");
  return kExitWrite;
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
       .files_help = "EDF files, in channel order",
       .out_help = "Destination path (default: the next free IMPORT name in the IMPORT client's "
                   "SMR folder)"},
      *opts);
  cmd->add_option("--root", opts->root, RootOptionHelp());
  for (const DetailOption& o : kDetailOptions)
    cmd->add_option(o.flag, opts->details[converter::FormFieldIndex(o.field)], o.help);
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
  cmd->footer(kExitHelp);
  reg.Add(cmd, [opts] { return RunImport(*opts); });
}

}  // namespace corvane::cli

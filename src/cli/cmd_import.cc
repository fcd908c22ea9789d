// `corvane import`: one pass of the conversion loop, with the details form replaced by
// command-line options. Its --each options are those of cmd_batch.cc.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cli/commands.h"
#include "cli/import_command.h"
#include "cli/standard_output.h"
#include "importer/exit_status.h"
#include "importer/form_fields.h"
#include "importer/pass.h"
#include "importer/window.h"
#include "store/store.h"
#include "util/path_text.h"

namespace corvane::cli {

namespace {

using importer::FailureKind;

// These numbers are typed by hand, while the statuses returned come from importer::ExitStatus and
// the kExit constants. A change to one needs the same change here.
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
  // The pointer to member is the key of a row: FormFieldIndex turns it into the position of the
  // option's value in ImportOptions::details.
  std::string importer::UserInfo::*field;
  const char* flag;
  const char* help;
};
// RegisterImportCommands makes one option per row, so a new detail option needs a row here and no
// other registration code.
constexpr DetailOption kDetailOptions[] = {
    {&importer::UserInfo::ucode, "--code", "Client code (default IMPORT)"},
    {&importer::UserInfo::uname, "--name", "Client full name (default IMPORT)"},
    {&importer::UserInfo::ubdate, "--birthdate",
     "Birthdate MM/DD/YYYY, empty for none (default 5/6/2004)"},
    {&importer::UserInfo::usex, "--sex", "Biological sex letter (default M)"},
    {&importer::UserInfo::comment, "--comment",
     "Comment stored in the recording (default: start date and time)"},
};
// FormFieldIndex answers kFormFields.size() for a field that is not on the form. Without this
// check such a row would compile and then index past the last form field when the options are
// registered.
static_assert(
    [] {
      for (const DetailOption& o : kDetailOptions) {
        if (importer::FormFieldIndex(o.field) == importer::kFormFields.size()) return false;
      }
      return true;
    }(),
    "every detail option answers a field of the form");

}  // namespace

// The lengths are passed with %.*s because a string_view need not end in a null character. Unlike
// the helpers above, this function is outside the unnamed namespace, so other source files can
// link to it.
void Error(std::string_view what, std::string_view next_step) {
  std::fprintf(stderr, "corvane import: %.*s\n%.*s\n", int(what.size()), what.data(),
               int(next_step.size()), next_step.data());
}

int ExitOf(FailureKind kind) {
  return importer::ExitStatus(kind);
}

// Turns a failure into a status and two texts without printing, which leaves the printing to the
// caller. It has to run after the pass, since some texts quote what the front end recorded on the
// way: the confirmed birthdate, the existing destination, the last line.
Told Tell(const importer::Failure& failure, const CommandLineFrontEnd& fe) {
  const int exit = ExitOf(failure.kind);
  // A failure that brings its own message is passed on as worded, with its hint. The switch below
  // is reached only when the message is empty.
  if (!failure.message.empty()) return {exit, failure.message, failure.hint};
  const importer::UserInfo& u = fe.confirmed();
  switch (failure.kind) {
    case FailureKind::kNoEdf:
      return {exit, "none of the given files is an EDF file (their version field is not \"0\").",
              "Give at least one EDF recording (.edf)."};
    // Quotes the confirmed value and not the option, so the text is right for a default birthdate
    // as well.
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
    // The front end's last line opens the sentence, and the explanation follows after the colon.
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
    // The two kinds share a text, but `exit` was worked out from the kind above and may still
    // differ.
    case FailureKind::kCancelled:
    case FailureKind::kEnded:
      return {exit, "nothing was written.", "Run again with --debug to see the diagnostics."};
    // The empty `what` tells RunImport to print nothing and just return the status.
    default:
      return {exit};  // the pass words every other failure
  }
}

namespace {

// One signal of a channel's origin: `signal 3 "EEG C3" (500 per second, resampled to 256)`.
std::string SignalText(const importer::SignalOrigin& s) {
  // The index counts from 0 and is shown from 1, so index 2 reads "signal 3".
  std::string text = "signal " + std::to_string(s.index + 1) + " \"" + s.label + "\" (";
  // A rate of zero or less cannot be quoted, so the text names the assumed rate, closes the
  // bracket and returns before the resampling words.
  if (s.rate <= 0) {
    return text + "rate unknown, taken as " + std::to_string(importer::kRawRate) + " per second)";
  }
  char rate[32];
  // %g drops trailing zeros, so 500.0 prints as "500" and 199.5 as "199.5".
  std::snprintf(rate, sizeof rate, "%g", s.rate);
  text += std::string(rate) + " per second, ";
  text += s.resampled ? "resampled to " + std::to_string(importer::kRawRate) + ")"
                      : std::string("taken sample for sample)");
  return text;
}

// "h:mm:ss (N samples)" of `samples` at the clock rate, the seconds rounded up.
std::string LengthText(std::size_t samples) {
  // Adding the rate less one before the integer division rounds up. At 256 per second, 257 samples
  // give (257 + 255) / 256 = 2 seconds, 256 give 1 and 0 give 0.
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
    // The padding channel is the last site and came from no file, so it gets its own wording and
    // skips the lookup of an origin.
    if (summary.padded && c + 1 == summary.sites.size()) {
      text += ", silent padding channel added to make an even count\n";
      continue;
    }
    // There may be fewer origins than sites. A channel without one is still listed, by its site
    // alone.
    if (c < summary.origins.size()) {
      const importer::ChannelOrigin& o = summary.origins[c];
      text += " from \"" + PathToUtf8(o.file) + "\" " + SignalText(o.signal);
      // `minus` is set when the channel is the difference of two signals, and the second is then
      // described in the same way as the first.
      if (o.minus) text += " minus " + SignalText(*o.minus);
    }
    text += "\n";
  }
  // A single recording gets a plain "length:" line. Several are numbered from 1 as "recording 1 of
  // 3", and an empty list prints nothing.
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

}  // namespace

// The pass's options from the command line's; false (after telling why) for a usage error.
bool ToPassOptions(const ImportOptions& opts, importer::PassOptions* pass) {
  // The tuples hold pointers, so the loop's copies still read from `opts` and write into `pass`.
  // Both tuples need the same element types to share one braced list.
  for (auto [text, seconds, flag] : {std::tuple{&opts.start, &pass->start_s, "--start"},
                                     std::tuple{&opts.duration, &pass->duration_s, "--duration"}}) {
    // An option that was not given leaves the field of `pass` at its default.
    if (!*text) continue;
    // The last argument is true for --duration alone, recognised by the address its result goes
    // to. The two options differ in that a start may be zero while a duration must be longer than
    // that.
    auto parsed = importer::ParseWindowTime(flag, **text, seconds == &pass->duration_s);
    if (!parsed) {
      Error(parsed.error().what, parsed.error().advice);
      return false;
    }
    *seconds = *parsed;
  }
  // The parser accepts the two options together, so the conflict has to be caught here, before the
  // pass runs.
  if (opts.split && opts.out) {
    Error(
        "--split writes several recordings, each under the next free name in the store, so "
        "it cannot take --out.",
        "Leave out --out, or --split.");
    return false;
  }
  pass->split = opts.split;
  pass->patient_from_file = opts.patient_from_file;
  pass->debug = opts.debug;
  pass->root = store::ResolveRoot(opts.root);
  // A given but empty --out is still passed on as set, which keeps it distinct from the default
  // destination that applies when the option is absent.
  if (opts.out) pass->out = PathFromUtf8(*opts.out);
  pass->force = opts.force;
  pass->channels = opts.channels;
  return true;
}

namespace {

// Takes the options by value because it removes DEBUG from the file list and sets the debug flag.
// The object that the command line filled stays as it was.
int RunImport(ImportOptions opts) {
  // The converter's own switch: an argument that is exactly "DEBUG" is not a file.
  if (std::erase(opts.files, "DEBUG") > 0) opts.debug = true;
  // Tested after DEBUG is removed, so `corvane import DEBUG` counts as having no file. The status
  // is the one for no EDF file, not the usage status.
  if (opts.files.empty()) {
    Error("no file given.", "Give 1 to 4 EDF files.");
    return kExitNoEdf;
  }
  importer::PassOptions pass;
  // ToPassOptions has already printed the reason, so nothing more is said here. Returning before
  // the pass starts means that a usage error writes no recording.
  if (!ToPassOptions(opts, &pass)) return kExitUsage;

  // Built after DEBUG has been taken out, so it sees the final options. It stands in for the
  // details form during the pass, and afterwards it is asked for the written paths and for the
  // facts that Tell quotes.
  CommandLineFrontEnd fe(opts);
  importer::PassSummary summary;
  const importer::PassResult outcome = importer::RunPass(fe, pass, &summary);
  // The summary is printed for a successful pass only, and to standard error, which leaves the
  // paths alone on standard output.
  if (outcome) PrintSummary(summary);
  // Every recording written, in order (a split writes several, and a failure can come after
  // some of them).
  for (const std::filesystem::path& path : fe.written())
    std::printf("%s\n", PathToUtf8(path).c_str());
  // Decided after the paths are printed, so a split that fails at its third recording still
  // reports the two it wrote.
  if (outcome) return kExitOk;
  const Told told = Tell(outcome.error(), fe);
  // An empty text comes from the default case of Tell and would otherwise print a blank message.
  if (!told.what.empty()) Error(told.what, told.next_step);
  return told.exit;
}

}  // namespace

// Binds the options to one shared object and registers a single handler, which chooses between the
// one-recording run and the --each run once parsing is over.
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
  // Each option writes straight into its slot of opts->details. The static_assert on the table
  // guarantees that the index belongs to a form field.
  for (const DetailOption& o : kDetailOptions)
    cmd->add_option(o.flag, opts->details[importer::FormFieldIndex(o.field)], o.help);
  // Without allow_extra_args(false) an option bound to a list goes on taking values, so in
  // `--channel C3-A1 night.edf` the file name would become a second channel. Further channels need
  // the option repeated.
  cmd->add_option("--channel", opts->channels,
                  "A channel, in order (1 to 4 times): a site such as C3-A1 or Cz, found by the "
                  "signals' canonical names (C3-A1 itself, else C3 minus A1 of one file); "
                  "NAME=LABEL for the signal of that label; NAME=LABEL - LABEL for the "
                  "difference of two. NAME is the site label stored. Default: each file's first "
                  "ordinary signal")
      ->allow_extra_args(false);
  cmd->add_option("--start", opts->start,
                  "Start the recording this far into the EDF recording: whole seconds (600), m:ss "
                  "(30:00) or h:mm:ss (1:30:00); its start date and time move with it");
  cmd->add_option("--duration", opts->duration,
                  "Hold this much of the recording, longer than zero (whole seconds, m:ss or "
                  "h:mm:ss); a window past the end is cut there, with a warning");
  cmd->add_flag("--split", opts->split,
                "Write a channel (or window) longer than 90 minutes as consecutive recordings "
                "of 90 minutes, the last one shorter, each under the next free store name; all "
                "paths are printed in order. Not with --out");
  cmd->add_flag("--patient-from-file", opts->patient_from_file,
                "Take the recording's sex and birthdate from the first file's patient field "
                "(EDF+ \"X123 F 02-MAR-1979 Name\"), each when it is there and valid, else the "
                "default with a warning; --sex and --birthdate still win");
  cmd->add_flag("--force", opts->force, "Replace an existing destination");
  cmd->add_flag("--debug", opts->debug,
                "Print the converter's diagnostics (also: an argument DEBUG among the files)");
  // The --each options live in an object of their own, which the handler captures together with
  // `opts` so that both outlast this function.
  const std::shared_ptr<const EachOptions> each = AddEachOptions(cmd, opts);
  cmd->footer(kExitHelp);
  // With --each the whole run goes to RunEach, and RunImport with its handling of the file list is
  // not entered.
  reg.Add(cmd, [opts, each] {
    if (each->each) return RunEach(*opts, *each);
    return RunImport(*opts);
  });
}

}  // namespace corvane::cli

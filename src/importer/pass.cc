#include "importer/pass.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "importer/details.h"
#include "importer/stages.h"
#include "importer/window.h"
#include "util/text.h"

namespace corvane::importer {

namespace {

// What the picked files give the pass: the details (nullopt when no file is EDF), the channel
// set, and, for a split, the pieces of it that become recordings.
struct Reading {
  std::optional<UserInfo> info;
  std::filesystem::path first_file;
  ChannelSet set;
  std::optional<ChannelReader> reader;           // the samples of the set, read as they are written
  std::vector<SampleSpan> pieces;                // empty: the whole set is one recording
  std::vector<std::filesystem::path> edf_files;  // every EDF file picked, in order
  std::vector<std::filesystem::path> no_signals;  // the EDF files that declare no signal
};

// The EDF files of `headers`, and those of them that declare no signal.
void NoteFiles(const Headers& headers, Reading& r) {
  for (const HeaderOf& e : headers.edfs) {
    r.edf_files.push_back(e.file);
    if (e.header.signals.empty()) r.no_signals.push_back(e.file);
  }
}

// How ReadPicked goes about it.
struct ReadMode {
  bool headers_only = false;  // stop after the headers: the details and the first file only
  bool on_form = false;       // the window and split were chosen on the form: hints name it
};

// The channel set the plan of `headers` gives, its signals opened, the details starting where
// the window does.
std::expected<Reading, Failure> ReadChannels(FrontEnd& fe, Headers headers,
                                             const std::vector<sites::ChannelSpec>& specs,
                                             const ImportChoice& what, bool on_form) {
  Reading r{.info = std::move(headers.info), .first_file = headers.first_file};
  auto plan = PlanChannels(fe, headers, specs, what, on_form);
  if (!plan) return std::unexpected(plan.error());
  if (plan->sources.empty()) return r;
  auto signals = SignalStream::Open(fe, headers, *plan);
  if (!signals) return std::unexpected(signals.error());
  r.reader.emplace(*std::move(signals), plan->sources);
  r.set = AssembleChannels(headers, *plan, *r.reader);
  const auto offset = static_cast<std::int64_t>(plan->span.first / kRawRate);
  if (auto start = ShiftStart(r.info->startdate, r.info->starttime, offset)) {
    r.info->startdate = start->first;
    r.info->starttime = start->second;
  }
  r.pieces = std::move(plan->pieces);
  return r;
}

// Reads the picked files: every header first; then the channels (each file's taken signal, or
// those of `what`) and the window of them the recording holds, planned from the headers, so
// that a channel that cannot be resolved or is too long stops the pass before any sample is
// read; then the signals used are opened, each once, to be read as the recordings are written.
// Files that are not EDF are skipped.
std::expected<Reading, Failure> ReadPicked(FrontEnd& fe,
                                           const std::vector<std::filesystem::path>& files,
                                           const ImportChoice& what, ReadMode mode = {}) {
  auto specs = ParseChannels(what.channels);
  if (!specs) return std::unexpected(specs.error());
  auto headers = ReadHeaders(fe, files);
  if (!headers) return std::unexpected(headers.error());
  Reading noted{.info = headers->info, .first_file = headers->first_file};
  NoteFiles(*headers, noted);
  if (!headers->info || mode.headers_only) return noted;
  auto r = ReadChannels(fe, *std::move(headers), *specs, what, mode.on_form);
  if (r) {
    r->edf_files = std::move(noted.edf_files);
    r->no_signals = std::move(noted.no_signals);
  }
  return r;
}

ImportChoice ChoiceOf(const PassOptions& opts) {
  return {opts.channels, opts.start_s, opts.duration_s, opts.split};
}

// A front end that chooses on its form: the channels and the window read after the details are
// confirmed, which move to the window's start.
std::expected<Reading, Failure> ReadChosen(FrontEnd& fe, const PassOptions& opts,
                                           const std::vector<std::filesystem::path>& files,
                                           const ImportChoice& choice,
                                           const std::string& default_comment, Confirmed& c) {
  auto full = ReadPicked(fe, files, choice, {.on_form = true});
  if (!full) return std::unexpected(full.error());
  if (!full->info) return std::unexpected(Silent(FailureKind::kNoEdf));
  auto moved = MoveToWindow(fe, opts, full->first_file, *full->info, default_comment, c);
  if (!moved) return std::unexpected(moved.error());
  return full;
}

// Files named in a message: "a.edf", or "a.edf" and "b.edf".
std::string FileList(const std::vector<std::filesystem::path>& files) {
  std::string text;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) text += i + 1 == files.size() ? " and " : ", ";
    text += Quoted(files[i]);
  }
  return text;
}

// A wrong structure in plain words, beside the loop's own "wrong structure N" line: files with
// no signals, or more channels asked for than a recording takes. Any other stays for the front
// end to word.
Failure WordStructure(Failure failure, const Reading& r, const ImportChoice& what, bool on_form) {
  if (failure.kind != FailureKind::kWrongStructure || !failure.message.empty()) return failure;
  const std::size_t count = r.set.lengths.size();
  if (count == 0 && !r.no_signals.empty()) {
    failure.message = FileList(r.no_signals) + (r.no_signals.size() == 1 ? " has" : " have") +
                      " no signals, so there is nothing to convert.";
    failure.hint =
        std::string(on_form ? "Pick" : "Give") + " an EDF file that holds recorded signals.";
  } else if (count > 4 && !what.channels.empty()) {
    failure.message = "wrong structure " + std::to_string(count) + ": " + std::to_string(count) +
                      " channels were asked for from " + FileList(r.edf_files) +
                      ", and a recording takes 1 to 4.";
    failure.hint = on_form ? "Choose 1 to 4 channels on the form." : "Give 1 to 4 channels.";
  }
  return failure;
}

}  // namespace

PassResult RunPass(FrontEnd& fe, const PassOptions& opts, PassSummary* summary) {
  const std::vector<std::filesystem::path> files = fe.PickFiles();
  if (files.empty()) {
    if (opts.debug) fe.Print("no filenames");
    return std::unexpected(Silent(FailureKind::kEnded));
  }
  // A front end that chooses the channels on its form is shown the form before they are read.
  ImportChoice* const choice = fe.import_choice();
  auto reading = ReadPicked(fe, files, ChoiceOf(opts), {.headers_only = choice != nullptr});
  if (!reading) return std::unexpected(reading.error());
  if (!reading->info) return std::unexpected(Silent(FailureKind::kNoEdf));

  // The recording start comes from the first EDF file and cannot be edited, so a start that
  // cannot be read stops the pass before the user is asked for anything.
  auto start = RecordingStart(reading->first_file, *reading->info);
  if (!start) return std::unexpected(start.error());
  // The comment the form proposes; a split keeps it for each piece's own start.
  const std::string default_comment(
      Strip(reading->info->startdate + " " + reading->info->starttime));
  TakePatientFromFile(fe, opts, reading->first_file, *reading->info);
  auto details = ConfirmDetails(fe, opts, files, *reading->info, *start);
  if (!details) return std::unexpected(details.error());

  if (choice != nullptr) {
    auto chosen = ReadChosen(fe, opts, files, *choice, default_comment, *details);
    if (!chosen) return std::unexpected(chosen.error());
    reading->set = std::move(chosen->set);
    reading->reader = std::move(chosen->reader);
    reading->pieces = std::move(chosen->pieces);
  }
  auto pieces = PiecesOf(fe, reading->set, std::move(reading->pieces));
  if (!pieces) {
    return std::unexpected(WordStructure(
        pieces.error(), *reading, choice != nullptr ? *choice : ChoiceOf(opts), choice != nullptr));
  }
  PadToEven(reading->set);

  const ImportChoice window = choice != nullptr ? *choice : ChoiceOf(opts);
  const WriteJob job{.window = {window.start_s, window.duration_s, choice != nullptr},
                     .first_file = reading->first_file,
                     .default_comment = default_comment};
  return WriteRecordings(fe, opts, job, *details, reading->set, *reading->reader, *pieces, summary);
}

void doall(FrontEnd& fe, const PassOptions& opts) {
  for (;;) {
    const PassResult pass = RunPass(fe, opts);
    if (!pass && pass.error().kind == FailureKind::kEnded) return;
    fe.PassEnded(pass);
  }
}

}  // namespace corvane::importer

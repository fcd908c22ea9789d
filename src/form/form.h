// The import form's model, free of any window toolkit: the picked files as a details form shows
// them before anything is imported (each file's length, rate and signals), what each of the
// four channel rows offers and starts at, a row's text resolved to its signals (or the reason it
// cannot be) with what it is made of, the warnings of the chosen rows, the window and split
// checked against the recording's length, the patient as the file gives it, the comment for a
// window's start, and seconds of a resolved channel to preview. Everything returns a result and
// never throws, so a front end can call it on every keystroke; only DescribePicked, ReadPreview and
// WrittenSeconds read files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edf/edf_reader.h"
#include "sites/sites.h"
#include "util/error.h"

namespace corvane::form {

// The number of channel rows a form shows: a recording holds at most four channels.
inline constexpr std::size_t kChannelRows = 4;
// The row text that gives no channel.
inline constexpr std::string_view kNoChannel = "(none)";

// One picked EDF file, from its header.
struct PickedFile {
  std::filesystem::path path;
  std::string name;              // the file name, for display
  std::int64_t seconds = 0;      // data records times their duration; 0 when unknown
  std::optional<double> rate;    // samples per second of its first ordinary signal
  std::size_t signal_count = 0;  // every signal, annotation signals included
  edf::EdfHeader header;
};

// A channel as the import takes it without a choice: the default signal of a file
// (sites::DefaultSignal), stored under its label (the label rule of the EDF reader).
struct DefaultChannel {
  std::size_t file = 0;
  std::size_t signal = 0;
  std::string label;  // the site label stored
};

struct PickedFiles {
  std::vector<PickedFile> files;            // the EDF files among those picked, in order
  std::vector<sites::FileSignals> signals;  // the same files as the resolver sees them
  // The channels without a choice, in order (may be more than four).
  std::vector<DefaultChannel> defaults;
  std::vector<std::string> by_label;  // "NAME=LABEL" for every ordinary, labelled signal
  std::vector<std::string> sites;     // those of sites::kCommonSites that resolve, in order
};

// Reads the headers of `files` (files that are not EDF are left out). Fails as the import would
// for a file that cannot be read, or a file whose signals are all annotation signals.
Result<PickedFiles> DescribePicked(const std::vector<std::filesystem::path>& files);

// "name: h:mm:ss, R Hz, N signals" for the file's line on the form.
std::string FileLine(const PickedFile& file);

// The text of row `row`'s default entry: the row's channel without a choice
// ("LABEL (default)"), or kNoChannel when the import without a choice gives that row none.
std::string DefaultText(const PickedFiles& picked, std::size_t row);

// A row's text resolved.
struct RowChoice {
  enum class Kind { kDefault, kNone, kChannel };
  Kind kind = Kind::kNone;
  std::string spec;    // kDefault, kChannel: NAME=LABEL or the text typed
  std::string stored;  // the site label the recording stores
  // kDefault, kChannel: where the samples come from.
  std::optional<sites::ResolvedChannel> source;
  std::string reason;       // why the row does not resolve; empty when it does
  std::string description;  // "C3-A1: EEG C3-REF - EEG A1-REF of a.edf"
  // What the channel is made of: "C3-A1 = EEG C3-REF − EEG A1-REF, 200 Hz, resampled to 256 Hz"
  // (empty when the row gives no channel).
  std::string makeup;
  bool at_default = false;  // the text is the row's default entry
  bool ok() const { return reason.empty(); }
};

// The rows' texts (each its row's default entry, kNoChannel or empty for none, or a SPEC as
// --channel takes it) resolved against the picked files by the import's own resolver. Once a
// row leaves its default, the rows still at theirs are asked for by NAME=LABEL too; a default
// that cannot be named so (its label is also another signal's, earlier) gets a reason then.
std::vector<RowChoice> ResolveRows(const PickedFiles& picked,
                                   const std::vector<std::string>& texts);

// The channels the pass is given for resolved rows: none asked for (the import without a
// choice, which also refuses more than four files) when every row is at its default;
// otherwise each row that gives a channel, in order.
std::vector<std::string> ChannelsForRows(const std::vector<RowChoice>& rows);

// The recording's length in whole seconds before any window: its first channel's file's length;
// nullopt when no row gives a channel.
std::optional<std::int64_t> RowsLength(const PickedFiles& picked,
                                       const std::vector<RowChoice>& rows);

// The window texts of a form ("" for none, whole seconds or h:mm:ss) checked against a
// recording of `length_s` seconds: the seconds the recording then holds, or why the window
// cannot be taken (a text that is not a time, a start at or past the end).
struct WindowChoice {
  std::optional<std::int64_t> start_s;
  std::optional<std::int64_t> duration_s;
  std::int64_t seconds = 0;  // what the window holds
  std::string reason;        // empty when the window can be taken
};
WindowChoice CheckWindow(std::string_view start, std::string_view duration,
                         std::optional<std::int64_t> length_s);

// True when a recording of `seconds` is longer than one recording holds (90 minutes), so that
// it can be split.
bool LongerThanOneRecording(std::int64_t seconds);

// The reason a window of `window.seconds` (a window that can be taken) is refused when it is
// longer than one recording holds and `split` is not chosen, with the two ways out; empty when
// it is not refused.
std::string TooLongReason(const WindowChoice& window, bool split);

// One warning the form shows for the chosen rows, in the user's words, and the pass's own
// texts for the same thing (which the form's words stand for wherever both would be shown).
struct FormWarning {
  std::string text;
  std::vector<std::string> pass_texts;
};

// The warnings of the rows that give a channel, each once: an ear site taken from a mastoid
// electrode, a signal recorded in another unit than µV, a range not centred on zero. Reads no
// file.
std::vector<FormWarning> RowWarnings(const PickedFiles& picked, const std::vector<RowChoice>& rows);

// The warnings of one import, each once: every warning the form showed (`shown`), then each of
// the pass's (`told`, in order) that none of them stands for.
std::vector<std::string> GatherWarnings(const std::vector<FormWarning>& shown,
                                        const std::vector<std::string>& told);

// The patient's sex and birthdate as the first picked file gives them (EDF+ patient field
// "X123 F 02-MAR-1979 Name"), each empty when the file gives none or one that is not valid: the
// command line's rule for --patient-from-file (importer::FileSexAndBirthdate: sex M or F in
// either case, a real dd-MMM-yyyy day from 1900 up to today).
struct FilePatient {
  std::string sex;        // "M" or "F"
  std::string birthdate;  // "MM/DD/YYYY"
  bool empty() const { return sex.empty() && birthdate.empty(); }
};
FilePatient PatientOfFile(const PickedFiles& picked);

// "file: F, 03/02/1979" (what is missing left out); empty when the file gives neither.
std::string PatientLine(const FilePatient& patient);

// The Comment the form proposes for a window that starts `start_s` seconds into a recording
// that starts at `startdate` `starttime`: the window's own start, "MM/DD/YYYY hh:mm:ss". Empty
// when the start cannot be computed.
std::string CommentAt(std::string_view startdate, std::string_view starttime,
                      std::optional<std::int64_t> start_s);

// Physical values of a channel, for a preview.
struct Trace {
  std::vector<float> values;  // µV (the signal's own unit when it is not a voltage)
  double rate = 0;            // samples per second
};

// `seconds` seconds of the resolved channel from `start_s` seconds into its file (fewer near the
// end), read from the data records that hold them only: the signal's physical values, or the
// difference of the two signals'.
Result<Trace> ReadPreview(const PickedFiles& picked, const sites::ResolvedChannel& channel,
                          std::int64_t start_s, std::int64_t seconds = 10);

// The length in whole seconds (rounded up) of the recording written at `path`.
Result<std::int64_t> WrittenSeconds(const std::filesystem::path& path);

}  // namespace corvane::form

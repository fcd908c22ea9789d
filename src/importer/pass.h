// The conversion loop: each pass picks EDF files, reads them, merges one channel per file,
// obtains the import details, checks them, pads to an even channel count and writes one RAW
// recording at 256 samples per second. Free of any window toolkit: everything the user sees or
// answers goes through a FrontEnd.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "importer/failure.h"
#include "importer/front_end.h"
#include "importer/userinfo.h"

namespace corvane::importer {

struct PassOptions {
  bool debug = false;                        // the "DEBUG" switch: diagnostic lines on
  std::string root;                          // Corvane root, already resolved by the caller
  std::optional<std::filesystem::path> out;  // command line: destination given up front
  bool force = false;  // command line: replace an existing destination without asking
  // The channels asked for, as SPEC texts (see sites/sites.h), in channel order. Empty:
  // each file gives its first ordinary signal.
  std::vector<std::string> channels;
  // The window the recording holds, in seconds from the EDF start: from start_s (0 when
  // absent) for duration_s (to the end when absent). Cut at the end, with a warning.
  std::optional<std::int64_t> start_s;
  std::optional<std::int64_t> duration_s;
  // A channel (or window) longer than 90 minutes becomes consecutive recordings of 90 minutes,
  // the last one shorter, each with its own start, default comment and next free store name.
  // Needs the store's names: `out` must be empty.
  bool split = false;
  // The recording's sex and birthdate from the first EDF file's patient field, each when it is
  // there and valid (FileSexAndBirthdate), else the form's default with a warning. The form's
  // answers still win.
  bool patient_from_file = false;
};

// One EDF signal a channel is made of.
struct SignalOrigin {
  std::size_t index = 0;   // the signal's index in its file, from 0
  std::string label;       // its label field, stripped
  double rate = 0;         // its own samples per second; 0 when unknown
  bool resampled = false;  // brought to the clock rate by the resampler
};

// Where one channel of a written recording came from: a signal of one EDF file, or the
// difference of two signals of it.
struct ChannelOrigin {
  std::filesystem::path file;
  SignalOrigin signal;
  std::optional<SignalOrigin> minus;  // set for a derivation: `signal` minus this one
};

// What the recordings of a pass hold, for the summary a front end shows.
struct PassSummary {
  std::vector<std::string> sites;      // every channel's site label, the padding's included
  std::vector<ChannelOrigin> origins;  // the channels the files gave, in order
  bool padded = false;                 // the last channel is a silent one added
  std::vector<std::size_t> lengths;    // samples per channel of each recording written
};

// The clock rate of every recording the loop writes, in samples per second.
inline constexpr int kRawRate = 256;
// Longest first channel accepted: 90 minutes at the clock rate, 1,382,400 samples.
inline constexpr std::size_t kMaxSamples = std::size_t{90} * 60 * kRawRate;

// One pass of the loop: pick files, read, merge, details, checks, write. A failure comes back
// in the result, with what happened and what to do next for the front end to present; nothing
// is written then (a split keeps the recordings written before the failing one, and its
// failure names them). *summary (when given) describes what was written, filled as each
// recording is. Whatever is not carried over, or is changed on the way, is told through
// FrontEnd::ReportWarning: EDF+ annotations (with their count), characters of the texts that
// Latin-1 lacks (stored as "?"), and files whose starts differ from the first file's by more
// than a minute.
PassResult RunPass(FrontEnd& fe, const PassOptions& opts, PassSummary* summary = nullptr);

// The failure (kind kUnreadable) of reading `files` in order with the reader's `message`,
// told by its cause: a file that does not exist, a folder, a file that cannot be read
// (permission), a read the system refused (a failing disk), a file cut short, or a header that
// is not valid, each with its own advice as the hint.
Failure ExplainUnreadable(const std::vector<std::filesystem::path>& files,
                          const std::string& message);

// `doall` [product name]
// Passes until the front end picks no file.
void doall(FrontEnd& fe, const PassOptions& opts);

}  // namespace corvane::importer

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
};

// Why a pass wrote nothing. Front ends that turn a pass into an exit status (the command line)
// tell the reasons apart; the loop only needs to know when it ends.
enum class PassFailure {
  kEnded,           // the front end picked no file: the loop ends
  kNoEdf,           // none of the picked files is EDF
  kUnreadable,      // a picked file cannot be read, ends early or has nothing to convert
  kStartDate,       // the recording start cannot be read or computed from the first file
  kStore,           // the IMPORT client could not be provisioned
  kCancelled,       // the details were cancelled
  kNoFilename,      // cancelled after an empty destination was refused ("no filename")
  kBadDate,         // cancelled after an unreadable birthdate was refused ("bad date")
  kExists,          // cancelled after replacing an existing destination was declined
  kIsInput,         // the destination is one of the files read (told through ReportFailure)
  kWrongStructure,  // 0 or more than 4 channels ("wrong structure N")
  kSize,            // first channel empty or longer than 90 minutes (a channel longer than 90
                    // minutes without a window or a split, or a window that starts past its
                    // end, is refused from the headers, before any sample is read, and
                    // reported through FrontEnd::ReportFailure)
  kWrite,           // the recording could not be written, or the destination is not a file
  kChannel,         // a channel asked for matches no signal, or two
};

// One pass's outcome: the destination of the recording it wrote, or why it wrote none.
using PassResult = std::expected<std::filesystem::path, PassFailure>;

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

// One pass of the loop: pick files, read, merge, details, checks, write. Failures the loop
// itself does not print (unreadable files, start date, store, write) reach the user through
// FrontEnd::ReportFailure; nothing is written then. *summary (when given) describes what was
// written, filled as each recording is. Whatever is not carried over, or is changed on the way,
// is told through FrontEnd::ReportWarning: EDF+ annotations (with their count), characters of
// the texts that Latin-1 lacks (stored as "?"), and files whose starts differ from the first
// file's by more than a minute.
PassResult RunPass(FrontEnd& fe, const PassOptions& opts, PassSummary* summary = nullptr);

// A failure to read EDF files, told by its cause: what happened and what to do next.
struct Unreadable {
  std::string what;
  std::string next_step;
};

// Words and advice for `message`, the failure of reading `files` in order: a file that does not
// exist, a folder, a file that cannot be read (permission), a read the system refused (a
// failing disk), a file cut short, or a header that is not valid, each with its own advice.
Unreadable ExplainUnreadable(const std::vector<std::filesystem::path>& files,
                             const std::string& message);

// `doall` [product name]
// Passes until the front end picks no file.
void doall(FrontEnd& fe, const PassOptions& opts);

}  // namespace corvane::importer

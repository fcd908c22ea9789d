// The conversion loop: each pass picks EDF files, reads them, merges one channel per file,
// obtains the import details, checks them, pads to an even channel count and writes one RAW
// recording at 256 samples per second. Free of any window toolkit: everything the user sees or
// answers goes through a FrontEnd.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "converter/front_end.h"
#include "converter/userinfo.h"

namespace corvane::converter {

struct PassOptions {
  bool debug = false;                        // the "DEBUG" switch: diagnostic lines on
  std::string root;                          // Corvane root, already resolved by the caller
  std::optional<std::filesystem::path> out;  // command line: destination given up front
  bool force = false;  // command line: replace an existing destination without asking
};

enum class PassOutcome {
  kEnded,           // the front end picked no file: the loop ends
  kWritten,         // one recording written
  kNothingWritten,  // the pass ended without a recording (see PassFailure for why)
};

// Why a pass wrote nothing. The loop itself only needs PassOutcome; front ends that turn a
// pass into an exit status (the command line) read this.
enum class PassFailure {
  kNone,            // a recording was written, or the loop ended
  kNoEdf,           // none of the picked files is EDF
  kUnreadable,      // a picked file cannot be read, ends early or has nothing to convert
  kStartDate,       // the recording start cannot be computed from the first file
  kStore,           // the IMPORT client could not be provisioned
  kCancelled,       // the details were cancelled
  kNoFilename,      // cancelled after an empty destination was refused ("no filename")
  kBadDate,         // cancelled after an unreadable birthdate was refused ("bad date")
  kExists,          // cancelled after replacing an existing destination was declined
  kWrongStructure,  // 0 or more than 4 channels ("wrong structure N")
  kSize,            // first channel empty or longer than 90 minutes
  kWrite,           // the recording could not be written
};

// Where one channel of a written recording came from, for the summary a front end shows.
struct ChannelOrigin {
  std::filesystem::path file;  // the EDF file
  std::size_t signal = 0;      // the signal's index in that file, from 0
  std::string signal_label;    // the signal's site label (the label rule)
  double rate = 0;             // the signal's own samples per second; 0 when unknown
  bool resampled = false;      // brought to the clock rate by the resampler
};

// What a written recording holds, channel by channel.
struct PassSummary {
  std::vector<std::string> sites;      // every channel's site label, padding included
  std::vector<ChannelOrigin> origins;  // the channels the files gave, in order
  bool padded = false;                 // the last channel is a silent one added
  std::size_t samples = 0;             // samples of the first channel, at kRawRate
};

// Longest first channel accepted: 90 minutes at 256 samples per second.
inline constexpr std::size_t kMaxSamples = 1'382'400;
// The clock rate of every recording the loop writes.
inline constexpr int kRawRate = 256;

// One pass of the loop: pick files, read, merge, details, checks, write. On kWritten the
// destination is stored in *written when given; on kNothingWritten the reason is stored in
// *why when given. Failures the loop itself does not print (unreadable files, start date,
// store, write) reach the user through FrontEnd::ReportFailure; nothing is written then.
// On kWritten, *summary (when given) describes the recording. Whatever is not carried over,
// or is changed on the way, is told through FrontEnd::ReportWarning: EDF+ annotations (with
// their count), characters of the texts that Latin-1 lacks (stored as "?"), and files whose
// starts differ from the first file's by more than a minute.
PassOutcome RunPass(FrontEnd& fe, const PassOptions& opts, std::filesystem::path* written = nullptr,
                    PassFailure* why = nullptr, PassSummary* summary = nullptr);

// A failure to read EDF files, told by its cause: what happened and what to do next.
struct Unreadable {
  std::string what;
  std::string next_step;
};

// Words and advice for `message`, the failure of reading `files` in order: a file that does not
// exist, a folder, a file that cannot be read (permission), a file cut short, or a header that
// is not valid, each with its own advice.
Unreadable ExplainUnreadable(const std::vector<std::filesystem::path>& files,
                             const std::string& message);

// `doall` [product name]
// Passes until the front end picks no file.
void doall(FrontEnd& fe, const PassOptions& opts);

}  // namespace corvane::converter

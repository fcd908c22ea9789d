// The stages of a pass, each over plain data and callable alone: read the headers, plan the
// channels (resolve, check, window and split), open the signals (read and brought to the clock
// rate a block at a time), assemble the channels (differences, padding), confirm the details,
// and write the recordings, each block read as it is written. RunPass (importer/pass.h) runs them
// in order; every stage returns its failure as a Failure, ready for the front end to present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "edf/edf_reader.h"
#include "importer/details.h"
#include "importer/failure.h"
#include "importer/front_end.h"
#include "importer/pass.h"
#include "importer/userinfo.h"
#include "importer/window.h"
#include "sites/sites.h"
#include "util/error.h"

namespace corvane::importer {

// `p` in double quotes, as messages name files.
std::string Quoted(const std::filesystem::path& p);

// What to do about a recording start that cannot be read.
inline constexpr char kStartAdvice[] =
    "Correct the start date (dd.mm.yy) and time (hh.mm.ss) in the EDF header, then convert the "
    "file again.";

// The failure of reading `files` for a reader's `error`: a channel that cannot be resolved
// (kChannel, the text after its last line break being the hint), a start that cannot be read
// (kStartDate), else what ExplainUnreadable tells of it (kUnreadable).
Failure ReadFailure(const std::vector<std::filesystem::path>& files, const Error& error);

// ---- Read the headers

// A picked file that is EDF, with its header.
struct HeaderOf {
  std::filesystem::path file;
  edf::EdfHeader header;
};

// The headers of the picked files that are EDF, in order, with the details the first of them
// gives (its start and patient facts); `info` is nullopt when no file is EDF.
struct Headers {
  std::vector<std::filesystem::path> picked;  // every file picked, EDF or not
  std::optional<UserInfo> info;
  std::filesystem::path first_file;
  std::vector<HeaderOf> edfs;
};

// The channels asked for, as SPEC texts, parsed. Fails (kChannel) for a SPEC that cannot be.
std::expected<std::vector<sites::ChannelSpec>, Failure> ParseChannels(
    const std::vector<std::string>& texts);

// Reads every header of `files`; files that are not EDF are skipped. Tells of each EDF file's
// annotations and of a start that differs from the first file's by more than a minute.
std::expected<Headers, Failure> ReadHeaders(FrontEnd& fe,
                                            const std::vector<std::filesystem::path>& files);

// ---- Plan the channels

// Where one channel comes from: signal `signal` of EDF file `file` (an index of Headers::edfs),
// minus signal `minus` of the same file when set, stored under `label`.
struct Source {
  std::size_t file = 0;
  std::size_t signal = 0;
  std::optional<std::size_t> minus;
  std::string label;
};

// The channels of a recording and the samples of them it holds, decided from the headers alone.
struct ChannelPlan {
  std::vector<Source> sources;     // empty: no file gives a channel
  SampleSpan span;                 // the samples of each channel the recording holds
  bool windowed = false;           // a window or a split was asked for: channels are cut to span
  std::size_t max_out = 0;         // samples at most kept of each signal at the clock rate
  std::vector<SampleSpan> pieces;  // a split's recordings, within span; empty: one recording
};

// Resolves `specs` against the headers (each file's taken signal when empty) and fits the
// window and split of `choice` to the first channel's length. Refuses (kSize, after printing
// "size too big or too small") a window that starts past the end, and a channel or window
// longer than 90 minutes without a split; `on_form` words the hint for the details form
// rather than the command line.
std::expected<ChannelPlan, Failure> PlanChannels(FrontEnd& fe, const Headers& headers,
                                                 const std::vector<sites::ChannelSpec>& specs,
                                                 const ImportChoice& choice, bool on_form);

// ---- Read the signals and bring them to 256 per second

// The signals a plan uses, each once in the order of first use, read a block of records at a
// time and brought to the clock rate as they are read: of each, the samples the plan's span
// holds (as far as the signal reaches), numbered from the span's start. Holds only the samples
// asked for last, those of the block read with them and the block of each file read ahead while
// they were brought to the clock rate, however long the span.
class SignalStream {
 public:
  // Decides from the headers which input samples of each signal the span needs (those of the
  // span and, for a signal at another rate, the resampler's kernel around them), nothing before
  // or after. Tells each signal's warnings and returns the first failure (a gain that cannot be
  // read, rates that cannot be converted) in the order of first use; reads no sample.
  static std::expected<SignalStream, Failure> Open(FrontEnd& fe, const Headers& headers,
                                                   const ChannelPlan& plan);
  SignalStream(SignalStream&&) noexcept;
  SignalStream& operator=(SignalStream&&) noexcept;
  ~SignalStream();

  // The index of signal `signal` of file `file` (one the plan uses).
  std::size_t index(std::size_t file, std::size_t signal) const;
  // The samples of signal `i` within the span, and its gain.
  std::size_t length(std::size_t i) const;
  const edf::EdfGain& gain(std::size_t i) const;

  // Reads records until every signal holds its samples from .. end - 1 (as far as it reaches),
  // each file once in blocks of records, and drops those before `from`; `from` never goes back.
  // A read that fails is the failure (the first in the order of first use), as ReadFailure
  // words it.
  std::expected<void, Failure> Fill(std::size_t from, std::size_t end);
  // After Fill(from, end): samples from .. end - 1 of signal `i`, as far as it reaches.
  std::span<const std::int16_t> Samples(std::size_t i, std::size_t from, std::size_t end) const;

 private:
  struct State;
  explicit SignalStream(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

// ---- Assemble the channel set

// One count of a difference: `v` within the 16-bit range, else its nearer end, counted in
// *clamped.
std::int16_t Clamp16(std::int64_t v, std::size_t* clamped);

// The channel a minus b over a block (a and b hold at least out.size() samples), in counts of
// a's scale: the difference of the counts when both share scale and offset, else of the
// physical values divided by a's scale, rounded to the nearest count. Counts outside the
// 16-bit range are clamped; returns how many were.
std::size_t Difference(std::span<const std::int16_t> a, const edf::EdfGain& ga,
                       std::span<const std::int16_t> b, const edf::EdfGain& gb,
                       std::span<std::int16_t> out);

// The channels of a plan, a block at a time: a signal as it is, or the difference of two
// (clamped). Each channel holds its signals' samples within the span, the shorter's when two.
class ChannelReader {
 public:
  ChannelReader(SignalStream signals, const std::vector<Source>& sources);

  // The samples each channel holds, and its scale (its first signal's).
  const std::vector<std::size_t>& lengths() const { return lengths_; }
  double scale(std::size_t c) const;
  // Samples from .. end - 1 of each channel (as far as each reaches) into (*out)[c]; `from`
  // never goes back. A read that fails is the failure.
  std::expected<void, Failure> Read(std::size_t from, std::size_t end,
                                    std::vector<std::vector<std::int16_t>>* out);
  // The samples of each channel clamped in what was read: of its difference, or of its signal
  // with the offset folded in (FoldedOffset) when it is alone.
  const std::vector<std::size_t>& clamped() const { return clamped_; }
  bool differenced(std::size_t c) const { return inputs_[c].second.has_value(); }
  std::int32_t offset(std::size_t c) const { return offsets_[c]; }

 private:
  SignalStream signals_;
  std::vector<std::pair<std::size_t, std::optional<std::size_t>>> inputs_;  // a and b
  std::vector<std::size_t> lengths_;
  std::vector<std::int32_t> offsets_;  // folded into a signal alone; 0 for a difference
  std::vector<std::size_t> clamped_;
};

// The merged channel set of one pass: channel i is described by index i of each list.
struct ChannelSet {
  std::vector<std::size_t> lengths;  // the samples each channel holds
  std::vector<std::string> labels;
  std::vector<double> scales;
  std::vector<ChannelOrigin> origins;  // for the summary; the padding channel has none
  bool padded = false;                 // labels and scales hold one silent channel more
};

// The channels of the plan as `reader` gives them, described.
ChannelSet AssembleChannels(const Headers& headers, const ChannelPlan& plan,
                            const ChannelReader& reader);

// The offset of `gain` in counts of its scale, rounded, when it lies within the 16-bit range
// (the counts can hold the physical value 0): a channel of the signal alone stores its counts
// with it added (FoldOffset), so that they give the physical values at the scale alone. nullopt
// when it lies outside (the whole digital range is further than 32767 counts from 0): the
// counts are stored as they are, and the offset is lost (edf::EdfGain::offset_warning).
std::optional<std::int32_t> FoldedOffset(const edf::EdfGain& gain);

// Each count of `in` plus `offset`, clamped to the 16-bit range, into `out` (as long as `in`);
// returns how many were clamped.
std::size_t FoldOffset(std::span<const std::int16_t> in, std::int32_t offset,
                       std::span<std::int16_t> out);

// Tells of each channel of `set` whose samples `reader` clamped (a difference, or a signal alone
// with its offset folded in), naming the channel.
void TellClamped(FrontEnd& fe, const ChannelSet& set, const ChannelReader& reader);

// An odd channel count made even with a silent channel: an empty label and the dummy scale.
void PadToEven(ChannelSet& set);

// The recordings the set becomes: `pieces` for a split, else one of every sample. Refuses
// (printing the diagnostic) 0 or more than 4 channels (kWrongStructure) and a first channel that
// is empty or longer than 90 minutes (kSize).
std::expected<std::vector<SampleSpan>, Failure> PiecesOf(FrontEnd& fe, const ChannelSet& set,
                                                         std::vector<SampleSpan> pieces);

// ---- Confirm the details

// The recording start as rawdatetime gives it.
using StartAt = std::pair<std::int64_t, double>;

// The start of `info` (from the header of `first_file`); kStartDate when it cannot be read.
std::expected<StartAt, Failure> RecordingStart(const std::filesystem::path& first_file,
                                               const UserInfo& info);

// The details the user confirmed, with what they decide about the write.
struct Confirmed {
  UserInfo uinfo;
  std::filesystem::path dest;
  std::int64_t birth_day = 0;
  bool replace = false;   // an existing destination may be replaced
  ProposedName proposed;  // the store name the form proposed
  StartAt start;
};

// Shows the details form until the details are confirmed: again after an empty destination,
// an unreadable birthdate or a declined replacement of an existing file. Fails for Cancel
// (with the last refusal's kind, kCancelled when none), for a store that cannot be provisioned
// (kStore), and for a destination that is one of `files` (kIsInput) or not a file (kWrite).
std::expected<Confirmed, Failure> ConfirmDetails(FrontEnd& fe, const PassOptions& opts,
                                                 const std::vector<std::filesystem::path>& files,
                                                 UserInfo uinfo, StartAt start);

// Moves the confirmed details to `moved`, the start of a window chosen on the form: the comment
// the form proposed (`default_comment`) and the store name it proposed follow the start unless
// the user changed them.
std::expected<void, Failure> MoveToWindow(FrontEnd& fe, const PassOptions& opts,
                                          const std::filesystem::path& first_file,
                                          const UserInfo& moved, const std::string& default_comment,
                                          Confirmed& c);

// What to do when the IMPORT client cannot be provisioned under `root`: the failure (kStore).
Failure StoreFailure(const Error& error, const std::string& root);

// ---- Write the recordings

// The window a split was asked for: its start and duration in seconds from the EDF start, and
// whether the form chose it (else the command line's --start and --duration).
struct SplitWindow {
  std::optional<std::int64_t> start_s;
  std::optional<std::int64_t> duration_s;
  bool on_form = false;
};

// The failure of a split at `piece` (not the first) of `pieces`, after the recordings
// `written`: `what` with the recordings already written, and `next_step` with the window that
// imports the rest without writing those again.
Failure PieceFailure(FailureKind kind, const SplitWindow& window, std::size_t piece,
                     const std::vector<SampleSpan>& pieces,
                     const std::vector<std::filesystem::path>& written, const std::string& what,
                     const std::string& next_step);

// What the write needs besides the channels.
struct WriteJob {
  SplitWindow window;
  std::filesystem::path first_file;  // the first EDF file, named when a piece's start fails
  std::string default_comment;       // the comment the form proposed
};

// Writes a recording of `set` for each of `pieces`, the first to the confirmed destination and
// each further one to the next free store name for its own start, its samples read from
// `reader` a block at a time as they are written; each piece is closed before the next starts.
// Told to the front end as each is written, and to *summary (when given). Once the writes are
// done, or one failed, tells the clamped channels (of every sample of the set, read on after a
// failed write; not after a failed read) and the texts that Latin-1 lacks. A read that fails
// leaves the recording being written unwritten; for a split, it names those written before.
PassResult WriteRecordings(FrontEnd& fe, const PassOptions& opts, const WriteJob& job, Confirmed& c,
                           const ChannelSet& set, ChannelReader& reader,
                           const std::vector<SampleSpan>& pieces, PassSummary* summary);

}  // namespace corvane::importer

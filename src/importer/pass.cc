#include "importer/pass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "edf/edf_annotations.h"
#include "edf/edf_reader.h"
#include "importer/details.h"
#include "importer/window.h"
#include "raw/dates.h"
#include "raw/layout.h"
#include "raw/writer.h"
#include "resample/resample.h"
#include "sites/sites.h"
#include "store/store.h"
#include "util/error.h"
#include "util/file.h"
#include "util/file_identity.h"
#include "util/file_kind.h"
#include "util/parallel.h"
#include "util/path_text.h"
#include "util/random_access_file.h"
#include "util/text.h"

namespace corvane::importer {

using sites::ChannelSpec;
using sites::DefaultSignal;
using sites::FileSignals;
using sites::kUnresolvedChannel;
using sites::ParseChannelSpec;
using sites::ResolveChannel;

namespace {

// The merged channel set of one pass: channel i is described by index i of each list.
struct ChannelSet {
  std::vector<std::vector<std::int16_t>> samples;
  std::vector<std::string> labels;
  std::vector<double> scales;
  std::vector<ChannelOrigin> origins;  // for the summary; the padding channel has none
};

// Files of one recording whose starts lie further apart than this, in seconds, are told of.
constexpr std::int64_t kStartTolerance = 60;

// What ended a pass without a recording; the outcome for RunPass.
std::string Quoted(const std::filesystem::path& p) {
  std::string q = PathToUtf8(p);
  q.insert(q.begin(), '"');
  q.push_back('"');
  return q;
}

// Error code of a channel too long for one recording, or a window that starts past its end.
constexpr int kLengthRefused = 6;

// The rate a signal's samples run at; nullopt when the record duration is 0 or unreadable.
std::optional<double> RateOf(const edf::EdfHeader& h, std::size_t signal) {
  return h.SignalRate(signal);
}

// The number of samples a signal gives at the clock rate, from the header alone.
std::size_t ClockedLength(const edf::EdfHeader& h, std::size_t signal) {
  const std::size_t n = h.record_count > 0
                            ? static_cast<std::size_t>(h.record_count) *
                                  static_cast<std::size_t>(h.signals[signal].samples_per_record)
                            : 0;
  const std::optional<double> rate = RateOf(h, signal);
  return rate && NeedsResampling(*rate, kRawRate) ? ResampledCount(n, *rate, kRawRate) : n;
}

// Brings one signal's samples to the recording's clock rate, keeping at most `max_out` of
// them. A signal sampled at another rate is resampled; one whose record duration is 0 or
// unreadable is taken as it is, with a warning added to `warnings`.
Result<void> ToClockRate(const std::filesystem::path& file, const edf::EdfHeader& h,
                         std::size_t signal, std::vector<std::int16_t>& samples,
                         std::size_t max_out, std::vector<std::string>* warnings) {
  if (samples.empty()) return {};
  const std::optional<double> rate = RateOf(h, signal);
  if (!rate) {
    warnings->push_back(Quoted(file) +
                        ": the data record duration is 0 or cannot be read, so the sample rate is "
                        "unknown. Its samples are taken as they are, at " +
                        std::to_string(kRawRate) + " per second.");
    return {};
  }
  if (!NeedsResampling(*rate, kRawRate)) return {};
  auto resampled = Resample(samples, *rate, kRawRate, max_out);
  if (!resampled) return Fail(Quoted(file) + ": " + resampled.error().message);
  samples = *std::move(resampled);
  return {};
}

// The pass's details before the form: the defaults, with the start and the patient facts the
// first EDF header gives.
UserInfo DetailsFromHeader(const edf::EdfFacts& facts) {
  UserInfo info;
  info.startdate = facts.startdate;
  info.starttime = facts.starttime;
  info.bdate = facts.bdate;
  info.bsex = facts.bsex;
  return info;
}

// What the picked files give the pass: the details (nullopt when no file was EDF), the channel
// set, and, for --split, the pieces of it that become recordings.
struct Reading {
  std::optional<UserInfo> info;
  std::filesystem::path first_file;
  ChannelSet set;
  std::vector<SampleSpan> pieces;  // empty: the whole set is one recording
};

// A picked file that is EDF, with its header.
struct HeaderOf {
  std::filesystem::path file;
  edf::EdfHeader header;
};

// Where one channel comes from: signal `signal` of EDF file `file`, minus signal `minus` of the
// same file when set, stored under `label`.
struct Source {
  std::size_t file = 0;
  std::size_t signal = 0;
  std::optional<std::size_t> minus;
  std::string label;
};

// Without a choice of channels: every file gives at most one channel, its taken signal (the
// first that is not an annotation signal): the first EDF file always (its label may be empty),
// each further file only when that signal's label is not empty.
Result<std::vector<Source>> TakenSignals(const std::vector<HeaderOf>& edfs) {
  std::vector<Source> sources;
  for (std::size_t f = 0; f < edfs.size(); ++f) {
    auto k = DefaultSignal(edfs[f].file, edfs[f].header, f == 0);
    if (!k) return std::unexpected(std::move(k.error()));
    if (!*k) continue;
    sources.push_back({.file = f,
                       .signal = **k,
                       .minus = std::nullopt,
                       .label = edfs[f].header.signals[**k].label});
  }
  return sources;
}

// The channels asked for, resolved against the headers. A channel that cannot be resolved
// fails with code kUnresolvedChannel.
Result<std::vector<Source>> ChosenSignals(FrontEnd& fe, const std::vector<HeaderOf>& edfs,
                                          const std::vector<ChannelSpec>& specs) {
  std::vector<FileSignals> signals;
  for (const HeaderOf& e : edfs) {
    FileSignals fs{.file = PathToUtf8(e.file), .label_fields = {}};
    for (const edf::EdfSignalHeader& s : e.header.signals) fs.label_fields.push_back(s.sites);
    signals.push_back(std::move(fs));
  }
  std::vector<Source> sources;
  for (const ChannelSpec& spec : specs) {
    auto got = ResolveChannel(spec, signals);
    if (!got) return std::unexpected(got.error());
    for (const std::string& w : got->warnings) fe.ReportWarning(w);
    sources.push_back(
        {.file = got->file, .signal = got->signal, .minus = got->minus, .label = spec.name});
  }
  return sources;
}

// One signal at the recording's clock rate, with its gain.
struct ClockedSignal {
  std::vector<std::int16_t> samples;
  edf::EdfGain gain;
};

// One signal read and brought to the clock rate, with what the front end is to be told of it:
// made on any thread, told on the pass's own.
struct SignalRead {
  Result<ClockedSignal> signal = ClockedSignal{};
  std::vector<std::string> warnings;
};

// Signal `signal` of file `f`, whose samples as read are `samples`, with its gain, at the clock
// rate.
SignalRead ReadClocked(const HeaderOf& f, std::size_t signal,
                       Result<std::vector<std::int16_t>> samples, std::size_t max_out) {
  SignalRead r;
  auto gain = edf::ReadEDFGain(f.file, f.header, signal);
  if (!gain) {
    r.signal = std::unexpected(std::move(gain.error()));
    return r;
  }
  r.warnings = std::move(gain->warnings);
  ClockedSignal& s = *r.signal;
  s.gain = *std::move(gain);
  if (!samples) {
    r.signal = std::unexpected(std::move(samples.error()));
    return r;
  }
  s.samples = *std::move(samples);
  if (auto done = ToClockRate(f.file, f.header, signal, s.samples, max_out, &r.warnings); !done)
    r.signal = std::unexpected(done.error());
  return r;
}

// The channel `a` minus `b`, both at the clock rate, in counts of a's scale: the difference of
// the counts when both share scale and offset, else of the physical values divided by a's
// scale, rounded to the nearest count. Counts outside the 16-bit range are clamped, with a
// warning naming the channel.
std::vector<std::int16_t> Difference(FrontEnd& fe, std::string_view name, const ClockedSignal& a,
                                     const ClockedSignal& b) {
  const std::size_t n = std::min(a.samples.size(), b.samples.size());
  std::vector<std::int16_t> out(n);
  const bool same_gain = a.gain.scale == b.gain.scale && a.gain.offset == b.gain.offset;
  std::size_t clamped = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t v;
    if (same_gain) {
      v = std::int64_t{a.samples[i]} - b.samples[i];
    } else {
      const double pa = a.samples[i] * a.gain.scale + a.gain.offset;
      const double pb = b.samples[i] * b.gain.scale + b.gain.offset;
      const double counts = std::round((pa - pb) / a.gain.scale);
      v = counts > 32767.0 ? 32768 : counts < -32768.0 ? -32769 : static_cast<std::int64_t>(counts);
    }
    if (v > 32767 || v < -32768) {
      ++clamped;
      v = v > 0 ? 32767 : -32768;
    }
    out[i] = static_cast<std::int16_t>(v);
  }
  if (clamped > 0) {
    fe.ReportWarning("channel \"" + std::string(name) + "\": " + std::to_string(clamped) +
                     " samples of the difference lie outside the 16-bit range and were clamped "
                     "to it.");
  }
  return out;
}

// Tells of what a file holds that the recording does not take: its EDF+ annotations, and a
// start that differs from the first EDF file's (`first`, with its start in `info`) by more than
// kStartTolerance. Neither stops the pass: a file whose annotations or start cannot be read is
// left for the reading of its samples to judge.
void WarnOfFile(FrontEnd& fe, const std::filesystem::path& file, const edf::EdfHeader& h,
                const std::filesystem::path& first, const UserInfo& info) {
  if (auto notes = edf::CountAnnotations(file, h); notes && *notes > 0) {
    fe.ReportWarning(Quoted(file) + ": " + std::to_string(*notes) + " EDF+ annotation" +
                     (*notes == 1 ? " is" : "s are") +
                     " not carried over; the recording takes the signals only.");
  }
  if (file == first) return;
  auto facts = edf::ReadEDFFacts(file, h);
  if (!facts) return;
  const auto there = raw::rawdatetime(info.startdate + " " + info.starttime);
  const auto here = raw::rawdatetime(facts->startdate + " " + facts->starttime);
  if (!there || !here) return;
  const auto apart = static_cast<std::int64_t>(
      std::llround((here->first - there->first) * 86400.0 + (here->second - there->second)));
  if (std::abs(apart) <= kStartTolerance) return;
  fe.ReportWarning(Quoted(file) + " starts at " + facts->startdate + " " + facts->starttime + ", " +
                   DurationText(std::abs(apart)) + (apart > 0 ? " after " : " before ") +
                   Quoted(first) + " (" + info.startdate + " " + info.starttime +
                   "); the channels are put side by side from their first samples all the same.");
}

// Signal `signal` of `h`, as a channel's summary tells of it.
SignalOrigin OriginOf(const edf::EdfHeader& h, std::size_t signal) {
  SignalOrigin o;
  o.index = signal;
  o.label = h.signals[signal].sites;
  if (const std::optional<double> rate = RateOf(h, signal)) {
    o.rate = *rate;
    o.resampled = NeedsResampling(*rate, kRawRate);
  }
  return o;
}

std::string Thousands(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// How ReadFiles goes about it.
struct ReadMode {
  bool headers_only = false;  // stop after the headers: the details and the first file only
  bool on_form = false;       // the window and split were chosen on the form: hints name it
};

// Reads the picked files: every header first; then the channels (each file's taken signal, or
// those asked for in opts.channels) and the window of them the recording holds, all from the
// headers, so that a channel that cannot be resolved or is too long stops the pass before any
// sample is read; then the samples of each signal used, once each. Files that are not EDF are
// skipped. Fails with code kUnresolvedChannel or kLengthRefused for those refusals.
Result<Reading> ReadFiles(FrontEnd& fe, const std::vector<std::filesystem::path>& files,
                          const PassOptions& opts, ReadMode mode = {}) {
  std::vector<ChannelSpec> specs;
  for (const std::string& text : opts.channels) {
    auto spec = ParseChannelSpec(text);
    if (!spec) return std::unexpected(spec.error());
    specs.push_back(*std::move(spec));
  }

  Reading r;
  std::vector<HeaderOf> edfs;
  for (const std::filesystem::path& file : files) {
    auto header = edf::ReadEDFHeader(file);
    if (!header) return std::unexpected(std::move(header.error()));
    if (!*header) continue;
    if (!r.info) {
      auto facts = edf::ReadEDFFacts(file, **header);
      if (!facts) return std::unexpected(std::move(facts.error()));
      r.info = DetailsFromHeader(*facts);
      r.first_file = file;
    }
    WarnOfFile(fe, file, **header, r.first_file, *r.info);
    edfs.push_back({file, **std::move(header)});
  }
  if (!r.info || mode.headers_only) return r;

  auto sources = specs.empty() ? TakenSignals(edfs) : ChosenSignals(fe, edfs, specs);
  if (!sources) return std::unexpected(sources.error());
  if (sources->empty()) return r;

  // The recording's length is its first channel's.
  const Source& first = sources->front();
  const HeaderOf& first_edf = edfs[first.file];
  std::size_t length = ClockedLength(first_edf.header, first.signal);
  if (first.minus) length = std::min(length, ClockedLength(first_edf.header, *first.minus));
  const bool windowed = opts.start_s || opts.duration_s;
  SampleSpan span{0, length};
  if (windowed || opts.split) {
    bool cut = false;
    auto window = WindowOf(length, kRawRate, opts.start_s, opts.duration_s, &cut);
    if (!window) {
      return Fail(kLengthRefused,
                  Quoted(first_edf.file) + ": " + window.error().message +
                      (mode.on_form ? "\nSet Start before the end of the recording."
                                    : "\nGive a --start before the end of the recording."));
    }
    if (cut) {
      fe.ReportWarning(Quoted(first_edf.file) + ": the window runs past the end of the " +
                       "recording, so it is cut there: it holds " +
                       DurationText(static_cast<std::int64_t>(window->count / kRawRate)) +
                       " from " + DurationText(opts.start_s.value_or(0)) + ".");
    }
    span = *window;
  }
  if (span.count > kMaxSamples && !opts.split) {
    const std::string what = windowed ? "the window asked for" : "the channel";
    return Fail(
        kLengthRefused,
        Quoted(first_edf.file) + ": " + what + " \"" + first.label + "\" is " +
            DurationText(static_cast<std::int64_t>(span.count / kRawRate)) + " long (" +
            Thousands(span.count) + " samples at " + std::to_string(kRawRate) +
            " per second), longer than the 1:30:00 (" + Thousands(kMaxSamples) +
            " samples) one recording holds. Nothing was read or written.\n" +
            (mode.on_form ? "Import a part of it with Start and Duration (for example 0 and "
                            "1:30:00), or all of it as consecutive recordings of 90 minutes with "
                            "\"Split into 90-minute recordings\"."
                          : "Import a part of it with --start and --duration (for example --start "
                            "0 --duration 1:30:00), or all of it as consecutive recordings of 90 "
                            "minutes with --split."));
  }
  const std::size_t max_out = windowed || opts.split ? span.first + span.count : kMaxSamples + 1;

  // The signals the channels use, each once, in the order of first use; read side by side, and
  // then told of (warnings, or the first failure) in that order, as if read one after another.
  std::vector<std::pair<std::size_t, std::size_t>> used;
  const auto use = [&](std::size_t file, std::size_t index) {
    const std::pair key{file, index};
    const auto at = std::find(used.begin(), used.end(), key);
    if (at == used.end()) used.push_back(key);
  };
  for (const Source& src : *sources) {
    use(src.file, src.signal);
    if (src.minus) use(src.file, *src.minus);
  }
  // The samples of each file's signals first, in one pass over the file.
  std::vector<Result<std::vector<std::int16_t>>> samples(used.size());
  for (std::size_t file = 0; file < edfs.size(); ++file) {
    std::vector<std::size_t> indices, at;
    for (std::size_t i = 0; i < used.size(); ++i) {
      if (used[i].first != file) continue;
      indices.push_back(used[i].second);
      at.push_back(i);
    }
    if (indices.empty()) continue;
    auto got = edf::ReadEDFSignals(edfs[file].file, edfs[file].header, indices);
    for (std::size_t j = 0; j < at.size(); ++j) samples[at[j]] = std::move(got[j]);
  }
  std::vector<SignalRead> reads(used.size());
  ForEachIndex(used.size(), UsefulThreads(), [&](std::size_t i, std::size_t) {
    reads[i] = ReadClocked(edfs[used[i].first], used[i].second, std::move(samples[i]), max_out);
  });
  for (SignalRead& read : reads) {
    for (const std::string& w : read.warnings) fe.ReportWarning(w);
    if (!read.signal) return std::unexpected(read.signal.error());
  }
  const auto signal = [&](std::size_t file, std::size_t index) -> const ClockedSignal& {
    const std::pair key{file, index};
    return *reads[static_cast<std::size_t>(std::find(used.begin(), used.end(), key) - used.begin())]
                .signal;
  };
  for (const Source& src : *sources) {
    const ClockedSignal* a = &signal(src.file, src.signal);
    std::vector<std::int16_t> samples;
    if (src.minus) {
      samples = Difference(fe, src.label, *a, signal(src.file, *src.minus));
    } else {
      samples = a->samples;
    }
    if (windowed || opts.split) {
      const std::size_t from = std::min(span.first, samples.size());
      const std::size_t to = std::min(span.first + span.count, samples.size());
      samples = std::vector<std::int16_t>(samples.begin() + static_cast<std::ptrdiff_t>(from),
                                          samples.begin() + static_cast<std::ptrdiff_t>(to));
    }
    r.set.samples.push_back(std::move(samples));
    r.set.labels.push_back(src.label);
    r.set.scales.push_back(a->gain.scale);
    const edf::EdfHeader& h = edfs[src.file].header;
    r.set.origins.push_back(
        {.file = edfs[src.file].file,
         .signal = OriginOf(h, src.signal),
         .minus = src.minus ? std::optional(OriginOf(h, *src.minus)) : std::nullopt});
  }

  // The recording starts where the window does.
  const auto offset = static_cast<std::int64_t>(span.first / kRawRate);
  if (auto start = ShiftStart(r.info->startdate, r.info->starttime, offset)) {
    r.info->startdate = start->first;
    r.info->starttime = start->second;
  }
  if (opts.split) r.pieces = SplitSpan({0, span.count}, kMaxSamples);
  return r;
}

// What to do about a recording start that cannot be read.
constexpr char kStartAdvice[] =
    "Correct the start date (dd.mm.yy) and time (hh.mm.ss) in the EDF header, then convert the "
    "file again.";

// What to do when the IMPORT client cannot be provisioned under `root`.
std::string StoreAdvice(const Error& error, const std::string& root) {
  if (error.code == store::kPathsFileUnreadable) {
    return "Make " + root + std::string(store::kPathsFile) +
           " readable (its permissions, the disk it is on), or choose another Corvane folder "
           "(the --root folder or CORVANE_ROOT), then convert again.";
  }
  return "Check that the Corvane client folder can be created there (permissions, free space, "
         "the --root folder or CORVANE_ROOT), then convert again.";
}

// Tells the user why the picked files could not be read as asked; the pass's outcome.
PassFailure ReportReadFailure(FrontEnd& fe, const std::vector<std::filesystem::path>& files,
                              const Error& error) {
  if (error.code == kUnresolvedChannel || error.code == kLengthRefused) {
    const bool length = error.code == kLengthRefused;
    if (length) fe.Print("size too big or too small");
    const std::size_t hint = error.message.rfind('\n');
    fe.ReportFailure(error.message.substr(0, hint),
                     hint == std::string::npos ? std::string() : error.message.substr(hint + 1));
    return length ? PassFailure::kSize : PassFailure::kChannel;
  }
  if (error.code == edf::kStartUnreadable) {
    fe.ReportFailure(error.message, kStartAdvice);
    return PassFailure::kStartDate;
  }
  const Unreadable told = ExplainUnreadable(files, error.message);
  fe.ReportFailure(told.what, told.next_step);
  return PassFailure::kUnreadable;
}

// The window a split was asked for: its start and duration in seconds from the EDF start, and
// whether the form chose it (else the command line's --start and --duration).
struct SplitWindow {
  std::optional<std::int64_t> start_s;
  std::optional<std::int64_t> duration_s;
  bool on_form = false;
};

// Tells of a split that failed at `piece` (not the first) of `pieces`, after the recordings
// `written`: the failure `what` with the recordings already written, and `next_step` with the
// window that imports the rest without writing those again.
void ReportPieceFailure(FrontEnd& fe, const SplitWindow& window, std::size_t piece,
                        const std::vector<SampleSpan>& pieces,
                        const std::vector<std::filesystem::path>& written, const std::string& what,
                        const std::string& next_step) {
  const auto offset = static_cast<std::int64_t>(pieces[piece].first / kRawRate);
  const std::string from = DurationText(window.start_s.value_or(0) + offset);
  std::string told = what;
  if (!told.empty() && told.back() != '.') told += '.';
  told += " Recording " + std::to_string(piece + 1) + " of " + std::to_string(pieces.size()) +
          " (from " + from + " into the EDF recording) was not written; the " +
          (written.size() == 1 ? std::string("recording")
                               : std::to_string(written.size()) + " recordings") +
          " before it " + (written.size() == 1 ? "was" : "were") + " written: ";
  for (std::size_t i = 0; i < written.size(); ++i) told += (i > 0 ? ", " : "") + Quoted(written[i]);
  told += ".";
  std::optional<std::string> rest;
  if (window.duration_s)
    rest = DurationText(std::max<std::int64_t>(*window.duration_s - offset, 1));
  std::string go_on = next_step + " To import the rest without writing those again, ";
  if (window.on_form) {
    go_on += "convert again with Start " + from + (rest ? ", Duration " + *rest : "") +
             " and \"Split into 90-minute recordings\".";
  } else {
    go_on += "run the import again with --start " + from + (rest ? " --duration " + *rest : "") +
             " --split and the same other options.";
  }
  fe.ReportFailure(told, go_on);
}

// Tells of each text of the recording that holds characters Latin-1 lacks: they are stored
// as "?".
void WarnOfLatin1(FrontEnd& fe, const UserInfo& u, const std::vector<std::string>& labels) {
  const auto check = [&fe](const std::string& what, const std::string& text) {
    const std::string stored = Utf8ToLatin1(text);
    const auto lost =
        std::count(stored.begin(), stored.end(), '?') - std::count(text.begin(), text.end(), '?');
    if (lost <= 0) return;
    fe.ReportWarning(what + " \"" + text + "\" has " + std::to_string(lost) +
                     (lost == 1 ? " character" : " characters") +
                     " that Latin-1 lacks; the recording stores \"?\" instead: \"" +
                     Latin1ToUtf8(stored) + "\".");
  };
  check("the client code", u.ucode);
  check("the client name", u.uname);
  check("the comment", u.comment);
  for (std::size_t i = 0; i < labels.size(); ++i)
    check("the site label of channel " + std::to_string(i), labels[i]);
}

// Tells why `dest` must not be written and gives the pass's outcome then: it is one of the
// files read (a hard link or a symbolic link to one included), or something other than a file.
// A dangling link passes here; it counts as an existing destination.
std::optional<PassFailure> RefuseDestination(FrontEnd& fe, const std::filesystem::path& dest,
                                             const std::vector<std::filesystem::path>& files) {
  for (const std::filesystem::path& file : files) {
    if (!SameFile(dest, file)) continue;
    fe.ReportFailure(Quoted(dest) + " is the EDF file " + Quoted(file) +
                         " being converted; it was left unchanged.",
                     "Choose another destination for the recording, then convert again.");
    return PassFailure::kIsInput;
  }
  if (auto checked = CheckDestination(dest, /*dangling_link_ok=*/true); !checked) {
    fe.ReportFailure(checked.error().message,
                     "Choose another destination for the recording, then convert again.");
    return PassFailure::kWrite;
  }
  return std::nullopt;
}

}  // namespace

// The files are read in order and the first failure ends the reading, so the first file that
// cannot be opened is the one that failed; when every file opens, the failure lies in what the
// file holds.
Unreadable ExplainUnreadable(const std::vector<std::filesystem::path>& files,
                             const std::string& message) {
  for (const std::filesystem::path& file : files) {
    switch (CauseOf(file)) {
      case FileCause::kReadable:
        continue;
      case FileCause::kMissing:
        return {Quoted(file) + ": there is no such file.",
                "Check the name and the folder (a typing error, or a file that was moved or "
                "renamed), then convert again."};
      case FileCause::kDenied:
        return {Quoted(file) + ": the file cannot be read: permission denied.",
                "Ask for permission to read it, or copy it into a folder of your own, then "
                "convert again."};
      case FileCause::kFolder:
        // The reader's own words name the folder.
        return {message,
                "Give the EDF files inside the folder, not the folder itself (corvane import "
                "--each converts every EDF file of a folder)."};
      case FileCause::kNotRegular:
        return {message, "Give the path of an EDF file saved on a disk."};
    }
  }
  if (IsReadError(message)) {
    return {message,
            "The disk (or the network share) failed while the file was read: check it, or copy "
            "the file to a working disk, then convert again."};
  }
  if (edf::EndsEarly(message)) {
    return {message,
            "The file was cut short, most often by a copy or a download that stopped early: "
            "copy it again from where it was recorded, then convert again."};
  }
  return {message,
          "Check that the file is an EDF recording whose header is intact, or leave it out of "
          "the selection."};
}

PassResult RunPass(FrontEnd& fe, const PassOptions& opts, PassSummary* summary) {
  const std::vector<std::filesystem::path> files = fe.PickFiles();
  if (files.empty()) {
    if (opts.debug) fe.Print("no filenames");
    return std::unexpected(PassFailure::kEnded);
  }

  // A front end that chooses the channels on its form is shown the form before they are read.
  ImportChoice* const choice = fe.import_choice();
  auto reading = ReadFiles(fe, files, opts, {.headers_only = choice != nullptr});
  if (!reading) return std::unexpected(ReportReadFailure(fe, files, reading.error()));
  if (!reading->info) return std::unexpected(PassFailure::kNoEdf);
  ChannelSet& set = reading->set;

  // The recording start comes from the first EDF file and cannot be edited, so a start that
  // cannot be read stops the pass before the user is asked for anything.
  const UserInfo& read = *reading->info;
  const auto start = raw::rawdatetime(read.startdate + " " + read.starttime);
  if (!start) {
    fe.ReportFailure(Quoted(reading->first_file) + ": the recording start (date \"" +
                         read.startdate + "\", time \"" + read.starttime +
                         "\", from the header's StartDate and StartTime) cannot be read.",
                     kStartAdvice);
    return std::unexpected(PassFailure::kStartDate);
  }

  // The details: shown again after an empty destination, an unreadable birthdate or a
  // declined replacement of an existing file, until confirmed or cancelled.
  // The comment the form proposes; a split keeps it for each piece's own start.
  const std::string default_comment(Strip(read.startdate + " " + read.starttime));
  UserInfo uinfo = *std::move(reading->info);
  std::int64_t birth_day = 0;
  bool have_details = false;
  std::filesystem::path dest;
  PassFailure refused = PassFailure::kCancelled;
  ProposedName proposed;
  bool replace = opts.force;
  for (;;) {
    auto got = ObtainDetails(fe, uinfo, opts, &proposed);
    if (!got) {
      fe.ReportFailure(got.error().message, StoreAdvice(got.error(), opts.root));
      return std::unexpected(PassFailure::kStore);
    }
    if (!*got) {
      if (opts.debug) fe.Print("abort userinfo");
      break;
    }
    uinfo = **std::move(got);
    if (uinfo.filename.empty()) {
      if (opts.debug) fe.Print("no filename");
      refused = PassFailure::kNoFilename;
      fe.DetailsRefused(refused, uinfo);
      continue;
    }
    birth_day = 0;
    if (!uinfo.ubdate.empty()) {
      birth_day = raw::rawdateofbirth(uinfo.ubdate);
      if (birth_day == 0) {
        if (opts.debug) fe.Print("bad date");
        refused = PassFailure::kBadDate;
        fe.DetailsRefused(refused, uinfo);
        continue;
      }
    }
    // The store name the form proposed may have been taken by another import since: then
    // the first free one now (the write below moves on again if it is taken meanwhile).
    const bool store_named = !opts.out && uinfo.filename == proposed.name;
    if (store_named)
      uinfo.filename = proposed.name = store::ImportNameForCode(proposed.folder, proposed.code);
    dest = PathFromUtf8(uinfo.filename);
    if (const auto refused_dest = RefuseDestination(fe, dest, files))
      return std::unexpected(*refused_dest);
    std::error_code ec;
    // A store name is never asked about nor replaced: another import may take it between here
    // and the write, which then moves on to the next free one. A dangling link counts as
    // existing too.
    replace = opts.force && !store_named;
    if (!store_named && !opts.force &&
        std::filesystem::exists(std::filesystem::symlink_status(dest, ec))) {
      if (!fe.ConfirmOverwrite(dest)) {
        refused = PassFailure::kExists;
        continue;
      }
      replace = true;
    }
    have_details = true;
    break;
  }
  if (!have_details) {
    if (opts.debug) fe.Print("no uinfo");
    return std::unexpected(refused);
  }

  std::optional<std::pair<std::int64_t, double>> start_at = start;
  if (choice != nullptr) {
    // The channels and the window chosen on the form; a window that starts later moves the
    // recording's start, and with it the comment and store name the form proposed, unless
    // the user changed them.
    PassOptions chosen = opts;
    chosen.channels = choice->channels;
    chosen.start_s = choice->start_s;
    chosen.duration_s = choice->duration_s;
    chosen.split = choice->split;
    auto full = ReadFiles(fe, files, chosen, {.on_form = true});
    if (!full) return std::unexpected(ReportReadFailure(fe, files, full.error()));
    if (!full->info) return std::unexpected(PassFailure::kNoEdf);
    const UserInfo& moved = *full->info;
    if (moved.startdate != uinfo.startdate || moved.starttime != uinfo.starttime) {
      if (uinfo.comment == default_comment) uinfo.comment = moved.startdate + " " + moved.starttime;
      if (!opts.out && uinfo.filename == proposed.name && moved.startdate != uinfo.startdate) {
        UserInfo at_start = uinfo;
        at_start.startdate = moved.startdate;
        auto next = NextDestination(fe, at_start, opts);
        if (!next) {
          fe.ReportFailure(next.error().message, StoreAdvice(next.error(), opts.root));
          return std::unexpected(PassFailure::kStore);
        }
        uinfo.filename = PathToUtf8(*next);
        dest = *next;
        proposed = ProposedName{};
      }
      uinfo.startdate = moved.startdate;
      uinfo.starttime = moved.starttime;
      start_at = raw::rawdatetime(uinfo.startdate + " " + uinfo.starttime);
      if (!start_at) {
        fe.ReportFailure(Quoted(full->first_file) + ": the start of the window cannot be computed.",
                         "Set Start to a time within the recording, then convert again.");
        return std::unexpected(PassFailure::kStartDate);
      }
    }
    reading->set = std::move(full->set);
    reading->pieces = std::move(full->pieces);
  }

  const std::size_t count = set.samples.size();
  if (count == 0 || count > 4) {
    fe.Print("wrong structure " + std::to_string(count));
    return std::unexpected(PassFailure::kWrongStructure);
  }
  // One recording of the whole set, or (--split) one for each piece of it.
  std::vector<SampleSpan> pieces = reading->pieces;
  if (pieces.empty()) {
    const std::size_t n = set.samples.front().size();
    if (n < 1 || n > kMaxSamples) {
      fe.Print("size too big or too small");
      return std::unexpected(PassFailure::kSize);
    }
    pieces.push_back({0, n});
  }
  if (count % 2 == 1) {
    set.labels.emplace_back();
    set.scales.push_back(raw::DUMMYSCALEFACTOR);
  }
  WarnOfLatin1(fe, uinfo, std::vector<std::string>(set.labels.begin(), set.labels.begin() + count));
  if (summary) {
    summary->sites = set.labels;
    summary->origins = set.origins;
    summary->padded = count % 2 == 1;
    summary->lengths.clear();
  }

  const SplitWindow window{.start_s = choice != nullptr ? choice->start_s : opts.start_s,
                           .duration_s = choice != nullptr ? choice->duration_s : opts.duration_s,
                           .on_form = choice != nullptr};
  std::vector<std::filesystem::path> done;  // the recordings written so far
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const SampleSpan piece = pieces[k];
    UserInfo u = uinfo;
    std::filesystem::path to = dest;
    std::optional<std::pair<std::int64_t, double>> at = start_at;
    if (k > 0) {
      // Each further piece starts where the one before it ends, with its own default comment
      // and the next free name for its start.
      const auto shifted = ShiftStart(uinfo.startdate, uinfo.starttime,
                                      static_cast<std::int64_t>(piece.first / kRawRate));
      if (shifted) {
        u.startdate = shifted->first;
        u.starttime = shifted->second;
      }
      if (uinfo.comment == default_comment) u.comment = u.startdate + " " + u.starttime;
      at = raw::rawdatetime(u.startdate + " " + u.starttime);
      auto next = NextDestination(fe, u, opts);
      if (!next || !at) {
        ReportPieceFailure(fe, window, k, pieces, done,
                           next ? Quoted(reading->first_file) + ": the start of piece " +
                                      std::to_string(k + 1) + " cannot be computed."
                                : next.error().message,
                           next ? std::string(kStartAdvice) : StoreAdvice(next.error(), opts.root));
        return std::unexpected(PassFailure::kStore);
      }
      to = *next;
    }

    fe.ShowBusy("Creating data file");
    std::vector<raw::ChannelSamples> channels;
    channels.reserve(count + 1);
    for (const auto& s : set.samples) {
      const std::size_t from = std::min(piece.first, s.size());
      const std::size_t end = std::min(piece.first + piece.count, s.size());
      channels.push_back({.samples = std::span<const std::int16_t>(s).subspan(from, end - from)});
    }
    if (count % 2 == 1) channels.push_back({.silent = true, .silent_length = piece.count});
    const raw::ClientRecord client{u.ucode, u.uname, birth_day, u.usex, at->first, at->second};
    // Another process may take the destination between the check above and the write: the
    // write never replaces what it was not allowed to. A store name taken meanwhile moves on to
    // the next free counter; any other destination taken meanwhile is asked about again. The
    // further pieces of a split always take free store names.
    WriteTarget target(to);
    target.placed = &to;
    if (k > 0) {
      target.next_name = [&fe, &u, &opts](const std::filesystem::path&) {
        auto next = NextDestination(fe, u, opts);
        return next ? std::optional(*next) : std::nullopt;
      };
    } else if (!opts.out && uinfo.filename == proposed.name) {
      target.next_name = [&proposed](const std::filesystem::path&) {
        return std::optional(
            PathFromUtf8(store::ImportNameForCode(proposed.folder, proposed.code)));
      };
    }
    Result<void> written;
    for (;;) {
      target.existing = replace && k == 0 ? Existing::kReplace : Existing::kKeep;
      written = raw::WriteRecording(target, kRawRate, channels, u.comment, set.labels, set.scales,
                                    client);
      if (written || written.error().code != raw::kRecordingExists || replace || k > 0) break;
      target.path = to;
      fe.CloseBusy();
      if (!fe.ConfirmOverwrite(to)) return std::unexpected(PassFailure::kExists);
      fe.ShowBusy("Creating data file");
      replace = true;
    }
    fe.CloseBusy();
    if (!written) {
      const std::string& error = written.error().message;
      const std::string what =
          error.empty() ? "The recording " + Quoted(to) + " could not be written." : error;
      const std::string next_step =
          "Choose a destination in a folder that exists and can be written, with enough free "
          "space, then convert again.";
      if (k == 0) {
        fe.ReportFailure(what, next_step);
      } else {
        ReportPieceFailure(fe, window, k, pieces, done, what,
                           "Make room in the Corvane client folder, or check that it can be "
                           "written.");
      }
      return std::unexpected(PassFailure::kWrite);
    }
    done.push_back(to);
    fe.Written(to);
    if (summary) summary->lengths.push_back(piece.count);
    dest = to;
  }
  return dest;
}

void doall(FrontEnd& fe, const PassOptions& opts) {
  for (;;) {
    const PassResult pass = RunPass(fe, opts);
    if (!pass && pass.error() == PassFailure::kEnded) return;
    fe.PassEnded(pass);
  }
}

}  // namespace corvane::importer

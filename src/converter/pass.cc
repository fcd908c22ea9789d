#include "converter/pass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "converter/details.h"
#include "converter/resample.h"
#include "converter/sites.h"
#include "edf/edf_reader.h"
#include "raw/dates.h"
#include "raw/layout.h"
#include "raw/writer.h"
#include "util/error.h"
#include "util/path_text.h"

namespace corvane::converter {

namespace {

// The merged channel set of one pass: channel i is described by index i of each list.
struct ChannelSet {
  std::vector<std::vector<std::int16_t>> samples;
  std::vector<std::string> labels;
  std::vector<double> scales;
};

// What ended a pass without a recording; the outcome for RunPass.
PassOutcome Nothing(PassFailure reason, PassFailure* why) {
  if (why) *why = reason;
  return PassOutcome::kNothingWritten;
}

std::string Quoted(const std::filesystem::path& p) {
  std::string q = PathToUtf8(p);
  q.insert(q.begin(), '"');
  q.push_back('"');
  return q;
}

// The label of the signal a file gives.
std::string TakenLabel(const edf::EdfData& d) {
  return d.signal_index < d.labels.size() ? d.labels[d.signal_index] : std::string();
}

// Brings one signal's samples to the recording's clock rate. A signal sampled at another rate
// is resampled; one whose record duration is 0 or unreadable is taken as it is, with a
// warning. The result is kept to kMaxSamples + 1 samples at most: a longer channel is refused
// (first channel) or cut by the writer (others) anyway.
Result<void> ToClockRate(FrontEnd& fe, const std::filesystem::path& file,
                         std::vector<std::int16_t>& samples, std::int64_t samples_per_record,
                         std::optional<double> duration) {
  if (samples.empty()) return {};
  if (!duration || !std::isfinite(*duration) || *duration <= 0) {
    fe.ReportWarning(Quoted(file) +
                     ": the data record duration is 0 or cannot be read, so the sample rate is "
                     "unknown. Its samples are taken as they are, at " +
                     std::to_string(kRawRate) + " per second.");
    return {};
  }
  const double rate = static_cast<double>(samples_per_record) / *duration;
  if (!NeedsResampling(rate, kRawRate)) return {};
  auto resampled = Resample(samples, rate, kRawRate, kMaxSamples + 1);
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

// Reads the picked files into the pass's details and channel set. Every file gives at most
// one channel, its taken signal: the first EDF file always (its label may be empty), each
// further file only when that signal's label is not empty. Files that are not EDF are
// skipped. nullopt details: no file was EDF.
struct Reading {
  std::optional<UserInfo> info;
  std::filesystem::path first_file;
  ChannelSet set;
};

Result<Reading> ReadFiles(FrontEnd& fe, const std::vector<std::filesystem::path>& files) {
  Reading r;
  for (const std::filesystem::path& file : files) {
    auto got = edf::GetDataFromEDF(file);
    if (!got) return Fail(std::move(got.error()));
    if (!*got) continue;
    edf::EdfData& d = **got;
    const bool first = !r.info;
    if (first) {
      r.info = DetailsFromHeader(d.info);
      r.first_file = file;
    }
    if (d.samples.empty()) continue;  // a file without signals gives no channel
    std::string label = TakenLabel(d);
    if (!first && label.empty()) continue;
    if (auto done =
            ToClockRate(fe, file, d.samples.front(), d.samples_per_record, d.record_duration);
        !done)
      return std::unexpected(done.error());
    // The scale, mended where physMax / digMax is plainly wrong.
    auto header = edf::ReadEDFHeader(file);
    if (!header) return Fail(std::move(header.error()));
    if (!*header) return Fail(Quoted(file) + ": no longer an EDF file");
    auto gain = edf::ReadEDFGain(file, **header, d.signal_index);
    if (!gain) return Fail(std::move(gain.error()));
    for (const std::string& w : gain->warnings) fe.ReportWarning(w);
    r.set.samples.push_back(std::move(d.samples.front()));
    r.set.labels.push_back(std::move(label));
    r.set.scales.push_back(gain->scale);
  }
  return r;
}

// A picked file that is EDF, with its header.
struct HeaderOf {
  std::filesystem::path file;
  edf::EdfHeader header;
};

// One signal at the recording's clock rate, with its gain.
struct ClockedSignal {
  std::vector<std::int16_t> samples;
  edf::EdfGain gain;
};

Result<ClockedSignal> ReadClocked(FrontEnd& fe, const HeaderOf& f, std::size_t signal) {
  ClockedSignal s;
  auto gain = edf::ReadEDFGain(f.file, f.header, signal);
  if (!gain) return Fail(std::move(gain.error()));
  for (const std::string& w : gain->warnings) fe.ReportWarning(w);
  s.gain = *std::move(gain);
  auto samples = edf::ReadEDFSignal(f.file, f.header, signal);
  if (!samples) return Fail(std::move(samples.error()));
  s.samples = *std::move(samples);
  const auto spr = f.header.signals[signal].samples_per_record;
  if (auto done = ToClockRate(fe, f.file, s.samples, spr, f.header.record_duration); !done)
    return std::unexpected(done.error());
  return s;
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

// Reads the channels asked for in `specs`: every file's header first, then each channel
// resolved against the headers (so a channel that cannot be resolved stops the pass before any
// sample is read), then the samples of the signals the channels use, each read once. Files
// that are not EDF are skipped. A channel that cannot be resolved fails with code
// kUnresolvedChannel.
Result<Reading> ReadChosenChannels(FrontEnd& fe, const std::vector<std::filesystem::path>& files,
                                   const std::vector<std::string>& specs) {
  std::vector<ChannelSpec> parsed;
  for (const std::string& text : specs) {
    auto spec = ParseChannelSpec(text);
    if (!spec) return std::unexpected(spec.error());
    parsed.push_back(*std::move(spec));
  }

  Reading r;
  std::vector<HeaderOf> edfs;
  std::vector<FileSignals> signals;
  for (const std::filesystem::path& file : files) {
    auto header = edf::ReadEDFHeader(file);
    if (!header) return Fail(std::move(header.error()));
    if (!*header) continue;
    if (!r.info) {
      auto facts = edf::ReadEDFFacts(file, **header);
      if (!facts) return Fail(std::move(facts.error()));
      r.info = DetailsFromHeader(*facts);
      r.first_file = file;
    }
    FileSignals fs{.file = PathToUtf8(file), .label_fields = {}};
    for (const edf::EdfSignalHeader& s : (*header)->signals) fs.label_fields.push_back(s.sites);
    signals.push_back(std::move(fs));
    edfs.push_back({file, **std::move(header)});
  }
  if (!r.info) return r;

  std::vector<ResolvedChannel> resolved;
  for (const ChannelSpec& spec : parsed) {
    auto got = ResolveChannel(spec, signals);
    if (!got) return std::unexpected(got.error());
    for (const std::string& w : got->warnings) fe.ReportWarning(w);
    resolved.push_back(*std::move(got));
  }

  std::map<std::pair<std::size_t, std::size_t>, ClockedSignal> read;
  const auto signal = [&](std::size_t file, std::size_t index) -> Result<const ClockedSignal*> {
    auto it = read.find({file, index});
    if (it == read.end()) {
      auto s = ReadClocked(fe, edfs[file], index);
      if (!s) return std::unexpected(s.error());
      it = read.emplace(std::pair{file, index}, *std::move(s)).first;
    }
    return &it->second;
  };
  for (std::size_t c = 0; c < resolved.size(); ++c) {
    const ResolvedChannel& ch = resolved[c];
    auto a = signal(ch.file, ch.signal);
    if (!a) return std::unexpected(a.error());
    if (ch.minus) {
      auto b = signal(ch.file, *ch.minus);
      if (!b) return std::unexpected(b.error());
      r.set.samples.push_back(Difference(fe, parsed[c].name, **a, **b));
    } else {
      r.set.samples.push_back((*a)->samples);
    }
    r.set.labels.push_back(parsed[c].name);
    r.set.scales.push_back((*a)->gain.scale);
  }
  return r;
}

}  // namespace

PassOutcome RunPass(FrontEnd& fe, const PassOptions& opts, std::filesystem::path* written,
                    PassFailure* why) {
  if (why) *why = PassFailure::kNone;
  const std::vector<std::filesystem::path> files = fe.PickFiles();
  if (files.empty()) {
    if (opts.debug) fe.Print("no filenames");
    return PassOutcome::kEnded;
  }

  auto reading =
      opts.channels.empty() ? ReadFiles(fe, files) : ReadChosenChannels(fe, files, opts.channels);
  if (!reading && reading.error().code == kUnresolvedChannel) {
    const std::string& message = reading.error().message;
    const std::size_t hint = message.rfind('\n');
    fe.ReportFailure(message.substr(0, hint),
                     hint == std::string::npos ? std::string() : message.substr(hint + 1));
    return Nothing(PassFailure::kChannel, why);
  }
  if (!reading) {
    fe.ReportFailure(reading.error().message,
                     "Check that the file is a complete EDF recording that can be read (copy it "
                     "again if it was cut short), or leave it out of the selection.");
    return Nothing(PassFailure::kUnreadable, why);
  }
  if (!reading->info) return Nothing(PassFailure::kNoEdf, why);
  ChannelSet& set = reading->set;

  // The recording start comes from the first EDF file and cannot be edited, so a start that
  // cannot be read stops the pass before the user is asked for anything.
  const UserInfo& read = *reading->info;
  const auto start = raw::rawdatetime(read.startdate + " " + read.starttime);
  if (!start) {
    fe.ReportFailure(Quoted(reading->first_file) + ": the recording start (date \"" +
                         read.startdate + "\", time \"" + read.starttime +
                         "\", from the header's StartDate and StartTime) cannot be read.",
                     "Correct the start date (dd.mm.yy) and time (hh.mm.ss) in the EDF header, "
                     "then convert the file again.");
    return Nothing(PassFailure::kStartDate, why);
  }

  // The details: shown again after an empty destination, an unreadable birthdate or a
  // declined replacement of an existing file, until confirmed or cancelled.
  UserInfo uinfo = *std::move(reading->info);
  std::int64_t birth_day = 0;
  bool have_details = false;
  std::filesystem::path dest;
  PassFailure refused = PassFailure::kCancelled;
  for (;;) {
    auto got = ObtainDetails(fe, uinfo, opts);
    if (!got) {
      fe.ReportFailure(got.error().message,
                       "Check that the Corvane client folder can be created there (permissions, "
                       "free space, the --root folder or CORVANE_ROOT), then convert again.");
      return Nothing(PassFailure::kStore, why);
    }
    if (!*got) {
      if (opts.debug) fe.Print("abort userinfo");
      break;
    }
    uinfo = **std::move(got);
    if (uinfo.filename.empty()) {
      if (opts.debug) fe.Print("no filename");
      refused = PassFailure::kNoFilename;
      continue;
    }
    birth_day = 0;
    if (!uinfo.ubdate.empty()) {
      birth_day = raw::rawdateofbirth(uinfo.ubdate);
      if (birth_day == 0) {
        if (opts.debug) fe.Print("bad date");
        refused = PassFailure::kBadDate;
        continue;
      }
    }
    dest = PathFromUtf8(uinfo.filename);
    std::error_code ec;
    if (std::filesystem::exists(dest, ec) && !opts.force && !fe.ConfirmOverwrite(dest)) {
      refused = PassFailure::kExists;
      continue;
    }
    have_details = true;
    break;
  }
  if (!have_details) {
    if (opts.debug) fe.Print("no uinfo");
    return Nothing(refused, why);
  }

  const std::size_t count = set.samples.size();
  if (count == 0 || count > 4) {
    fe.Print("wrong structure " + std::to_string(count));
    return Nothing(PassFailure::kWrongStructure, why);
  }
  const std::size_t n = set.samples.front().size();
  if (n < 1 || n > kMaxSamples) {
    fe.Print("size too big or too small");
    return Nothing(PassFailure::kSize, why);
  }

  fe.ShowBusy("Creating data file");
  std::vector<raw::ChannelSamples> channels;
  channels.reserve(count + 1);
  for (const auto& s : set.samples) channels.push_back({.samples = s});
  if (count % 2 == 1) {
    channels.push_back({.silent = true, .silent_length = n});
    set.labels.emplace_back();
    set.scales.push_back(raw::DUMMYSCALEFACTOR);
  }
  const raw::ClientRecord client{uinfo.ucode, uinfo.uname,  birth_day,
                                 uinfo.usex,  start->first, start->second};
  std::string error;
  const int rc = raw::create_pseudo_file(dest, kRawRate, channels, uinfo.comment, set.labels,
                                         set.scales, client, &error);
  fe.CloseBusy();
  if (rc != 0) {
    fe.ReportFailure(
        error.empty() ? "The recording " + Quoted(dest) + " could not be written." : error,
        "Choose a destination in a folder that exists and can be written, with "
        "enough free space, then convert again.");
    return Nothing(PassFailure::kWrite, why);
  }
  if (written) *written = dest;
  return PassOutcome::kWritten;
}

void doall(FrontEnd& fe, const PassOptions& opts) {
  while (RunPass(fe, opts) != PassOutcome::kEnded) {
  }
}

}  // namespace corvane::converter

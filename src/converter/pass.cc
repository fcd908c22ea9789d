#include "converter/pass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "converter/details.h"
#include "converter/resample.h"
#include "edf/edf_annotations.h"
#include "edf/edf_reader.h"
#include "raw/dates.h"
#include "raw/layout.h"
#include "raw/writer.h"
#include "util/error.h"
#include "util/file_cause.h"
#include "util/path_text.h"
#include "util/text.h"

namespace corvane::converter {

namespace {

// The merged channel set of one pass: channel i is described by index i of each list.
struct ChannelSet {
  std::vector<std::vector<std::int16_t>> samples;
  std::vector<std::string> labels;
  std::vector<double> scales;
  std::vector<ChannelOrigin> origins;  // for the summary; may be shorter than the others
};

// Files of one recording whose starts lie further apart than this are told of.
constexpr double kStartTolerance = 60;

// "h:mm:ss" of a whole number of seconds.
std::string Duration(double seconds) {
  const auto s = static_cast<long long>(seconds + 0.5);
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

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

// Brings the taken signal of `d` to the recording's clock rate. A file sampled at another rate
// is resampled; one whose record duration is 0 or unreadable is taken as it is, with a
// warning. The result is kept to kMaxSamples + 1 samples at most: a longer channel is refused
// (first channel) or cut by the writer (others) anyway.
Result<void> ToClockRate(FrontEnd& fe, const std::filesystem::path& file, edf::EdfData& d) {
  std::vector<std::int16_t>& samples = d.samples.front();
  if (samples.empty()) return {};
  const std::optional<double> duration = d.record_duration;
  if (!duration || !std::isfinite(*duration) || *duration <= 0) {
    fe.ReportWarning(Quoted(file) +
                     ": the data record duration is 0 or cannot be read, so the sample rate is "
                     "unknown. Its samples are taken as they are, at " +
                     std::to_string(kRawRate) + " per second.");
    return {};
  }
  const double rate = static_cast<double>(d.samples_per_record) / *duration;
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

// Tells of what a file holds that the recording does not take: its EDF+ annotations, and a
// start that differs from the first file's by more than kStartTolerance.
void WarnOfFile(FrontEnd& fe, const std::filesystem::path& file, const edf::EdfFacts& facts,
                const Reading& r) {
  if (auto notes = edf::CountAnnotations(file); notes && *notes > 0) {
    fe.ReportWarning(Quoted(file) + ": " + std::to_string(*notes) + " EDF+ annotation" +
                     (*notes == 1 ? " is" : "s are") +
                     " not carried over; the recording takes the signals only.");
  }
  if (!r.info || r.first_file == file) return;
  const auto first = raw::rawdatetime(r.info->startdate + " " + r.info->starttime);
  const auto here = raw::rawdatetime(facts.startdate + " " + facts.starttime);
  if (!first || !here) return;
  const double apart = (here->first - first->first) * 86400.0 + (here->second - first->second);
  if (std::abs(apart) <= kStartTolerance) return;
  fe.ReportWarning(Quoted(file) + " starts at " + facts.startdate + " " + facts.starttime + ", " +
                   Duration(std::abs(apart)) + (apart > 0 ? " after " : " before ") +
                   Quoted(r.first_file) + " (" + r.info->startdate + " " + r.info->starttime +
                   "); the channels are put side by side from their first samples all the same.");
}

// Where the taken signal of `d` comes from, and whether ToClockRate resamples it.
ChannelOrigin OriginOf(const std::filesystem::path& file, const edf::EdfData& d) {
  ChannelOrigin o;
  o.file = file;
  o.signal = d.signal_index;
  o.signal_label = TakenLabel(d);
  const std::optional<double> duration = d.record_duration;
  if (duration && std::isfinite(*duration) && *duration > 0) {
    o.rate = static_cast<double>(d.samples_per_record) / *duration;
    o.resampled = !d.samples.front().empty() && NeedsResampling(o.rate, kRawRate);
  }
  return o;
}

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
    WarnOfFile(fe, file, d.info, r);
    if (d.samples.empty()) continue;  // a file without signals gives no channel
    std::string label = TakenLabel(d);
    if (!first && label.empty()) continue;
    ChannelOrigin origin = OriginOf(file, d);
    if (auto done = ToClockRate(fe, file, d); !done) return std::unexpected(done.error());
    r.set.origins.push_back(std::move(origin));
    r.set.samples.push_back(std::move(d.samples.front()));
    r.set.labels.push_back(std::move(label));
    r.set.scales.push_back(d.scales.empty() ? raw::DUMMYSCALEFACTOR : d.scales.front());
  }
  return r;
}

}  // namespace

// Words and advice for `message`, the failure of reading `files` in order. The files are read
// in order and the first failure ends the reading, so the first file that cannot be opened is
// the one that failed; when every file opens, the failure lies in what the file holds.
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
  if (edf::EndsEarly(message)) {
    return {message,
            "The file was cut short, most often by a copy or a download that stopped early: "
            "copy it again from where it was recorded, then convert again."};
  }
  return {message,
          "Check that the file is an EDF recording whose header is intact, or leave it out of "
          "the selection."};
}

// Tells of each text of the recording that holds characters Latin-1 lacks: they are stored
// as "?".
static void WarnOfLatin1(FrontEnd& fe, const UserInfo& u, const std::vector<std::string>& labels) {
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

PassOutcome RunPass(FrontEnd& fe, const PassOptions& opts, std::filesystem::path* written,
                    PassFailure* why, PassSummary* summary) {
  if (why) *why = PassFailure::kNone;
  const std::vector<std::filesystem::path> files = fe.PickFiles();
  if (files.empty()) {
    if (opts.debug) fe.Print("no filenames");
    return PassOutcome::kEnded;
  }

  auto reading = ReadFiles(fe, files);
  if (!reading) {
    const Unreadable told = ExplainUnreadable(files, reading.error().message);
    fe.ReportFailure(told.what, told.next_step);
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

  WarnOfLatin1(fe, uinfo, set.labels);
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
  if (summary) {
    summary->sites = set.labels;
    summary->origins = std::move(set.origins);
    summary->padded = count % 2 == 1;
    summary->samples = n;
  }
  return PassOutcome::kWritten;
}

void doall(FrontEnd& fe, const PassOptions& opts) {
  while (RunPass(fe, opts) != PassOutcome::kEnded) {
  }
}

}  // namespace corvane::converter

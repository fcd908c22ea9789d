#include "converter/pass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "converter/details.h"
#include "converter/resample.h"
#include "edf/edf_reader.h"
#include "raw/dates.h"
#include "raw/layout.h"
#include "raw/writer.h"
#include "store/store.h"
#include "util/error.h"
#include "util/file.h"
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
  bool first_too_long = false;  // the first file's header promises more than kMaxSamples
};

// How much of a file the recording can use, from its header alone, so that a header promising
// hours (or a sparse file of millions of records) costs neither the time nor the memory.
struct ReadPlan {
  bool too_long = false;                   // surely more than kMaxSamples at kRawRate
  std::uint64_t max_records = UINT64_MAX;  // enough for kMaxSamples and the resampler's window
};

ReadPlan PlanRead(const edf::EdfHeader& h) {
  ReadPlan plan;
  const edf::EdfSignalHeader* taken = nullptr;
  for (const edf::EdfSignalHeader& s : h.signals) {
    if (!edf::IsAnnotationSignal(s.sites)) {
      taken = &s;
      break;
    }
  }
  if (taken == nullptr || h.record_count <= 0 || taken->samples_per_record <= 0) return plan;
  // Samples one record gives the recording: as many as it holds when taken as they are, its
  // duration at kRawRate when resampled. The smaller of the two keeps both checks safe.
  double per_record = static_cast<double>(taken->samples_per_record);
  if (h.record_duration && std::isfinite(*h.record_duration) && *h.record_duration > 0)
    per_record = std::min(per_record, *h.record_duration * kRawRate);
  if (!(per_record > 0)) return plan;
  const double promised = static_cast<double>(h.record_count) * per_record;
  // A second beyond the limit: a header never refuses what reading the samples would accept.
  plan.too_long = promised > static_cast<double>(kMaxSamples + kRawRate);
  // Two seconds beyond the limit cover the resampler's window at the cut.
  const double wanted = std::ceil(static_cast<double>(kMaxSamples + 2 * kRawRate) / per_record);
  if (wanted < static_cast<double>(UINT64_MAX / 2))
    plan.max_records = static_cast<std::uint64_t>(wanted) + 1;
  return plan;
}

Result<Reading> ReadFiles(FrontEnd& fe, const std::vector<std::filesystem::path>& files) {
  Reading r;
  for (const std::filesystem::path& file : files) {
    auto header = edf::ReadEDFHeader(file);
    if (!header) return std::unexpected(std::move(header.error()));
    if (!*header) continue;
    const ReadPlan plan = PlanRead(**header);
    // The first file decides the length: one that is surely too long is refused later without
    // its samples being read. Further files are cut to the first one's length anyway.
    const bool skip_samples = !r.info && plan.too_long;
    auto got = edf::GetDataFromEDF(file, skip_samples ? 0 : plan.max_records);
    if (!got) return std::unexpected(std::move(got.error()));
    if (!*got) continue;
    edf::EdfData& d = **got;
    const bool first = !r.info;
    if (first) {
      r.info = DetailsFromHeader(d.info);
      r.first_file = file;
      r.first_too_long = skip_samples;
    }
    if (d.samples.empty()) continue;  // a file without signals gives no channel
    std::string label = TakenLabel(d);
    if (!first && label.empty()) continue;
    if (auto done = ToClockRate(fe, file, d); !done) return std::unexpected(done.error());
    r.set.samples.push_back(std::move(d.samples.front()));
    r.set.labels.push_back(std::move(label));
    r.set.scales.push_back(d.scales.empty() ? raw::DUMMYSCALEFACTOR : d.scales.front());
  }
  return r;
}

}  // namespace

PassResult RunPass(FrontEnd& fe, const PassOptions& opts) {
  const std::vector<std::filesystem::path> files = fe.PickFiles();
  if (files.empty()) {
    if (opts.debug) fe.Print("no filenames");
    return std::unexpected(PassFailure::kEnded);
  }

  auto reading = ReadFiles(fe, files);
  if (!reading) {
    fe.ReportFailure(reading.error().message,
                     "Check that the file is a complete EDF recording that can be read (copy it "
                     "again if it was cut short), or leave it out of the selection.");
    return std::unexpected(PassFailure::kUnreadable);
  }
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
                     "Correct the start date (dd.mm.yy) and time (hh.mm.ss) in the EDF header, "
                     "then convert the file again.");
    return std::unexpected(PassFailure::kStartDate);
  }

  // The details: shown again after an empty destination, an unreadable birthdate or a
  // declined replacement of an existing file, until confirmed or cancelled.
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
      fe.ReportFailure(got.error().message,
                       "Check that the Corvane client folder can be created there (permissions, "
                       "free space, the --root folder or CORVANE_ROOT), then convert again.");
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
    // The store name the form proposed may have been taken by another import since: then
    // the first free one now (the write below moves on again if it is taken meanwhile).
    if (!opts.out && uinfo.filename == proposed.name)
      uinfo.filename = proposed.name = store::ImportNameForCode(proposed.folder, proposed.code);
    dest = PathFromUtf8(uinfo.filename);
    std::error_code ec;
    // A dangling link counts as existing too.
    replace = opts.force;
    if (std::filesystem::exists(std::filesystem::symlink_status(dest, ec)) && !opts.force) {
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

  const std::size_t count = set.samples.size();
  if (count == 0 || count > 4) {
    fe.Print("wrong structure " + std::to_string(count));
    return std::unexpected(PassFailure::kWrongStructure);
  }
  const std::size_t n = set.samples.front().size();
  if (reading->first_too_long || n < 1 || n > kMaxSamples) {
    fe.Print("size too big or too small");
    return std::unexpected(PassFailure::kSize);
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
  // Another process may take the destination between the check above and the write: the
  // write never replaces what it was not allowed to. A store name taken meanwhile moves on to
  // the next free counter; any other destination taken meanwhile is asked about again.
  WriteTarget target(dest);
  target.placed = &dest;
  if (!opts.out && uinfo.filename == proposed.name) {
    target.next_name = [&proposed](const std::filesystem::path&) {
      return std::optional(PathFromUtf8(store::ImportNameForCode(proposed.folder, proposed.code)));
    };
  }
  std::string error;
  int rc = 0;
  for (;;) {
    target.existing = replace ? Existing::kReplace : Existing::kKeep;
    rc = raw::create_pseudo_file(target, kRawRate, channels, uinfo.comment, set.labels, set.scales,
                                 client, &error);
    if (rc != raw::kRecordingExists || replace) break;
    target.path = dest;
    fe.CloseBusy();
    if (!fe.ConfirmOverwrite(dest)) return std::unexpected(PassFailure::kExists);
    fe.ShowBusy("Creating data file");
    replace = true;
  }
  fe.CloseBusy();
  if (rc != 0) {
    fe.ReportFailure(
        error.empty() ? "The recording " + Quoted(dest) + " could not be written." : error,
        "Choose a destination in a folder that exists and can be written, with "
        "enough free space, then convert again.");
    return std::unexpected(PassFailure::kWrite);
  }
  return dest;
}

void doall(FrontEnd& fe, const PassOptions& opts) {
  for (;;) {
    const PassResult pass = RunPass(fe, opts);
    if (!pass && pass.error() == PassFailure::kEnded) return;
  }
}

}  // namespace corvane::converter

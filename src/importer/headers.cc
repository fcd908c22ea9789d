#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "edf/edf_annotations.h"
#include "edf/edf_reader.h"
#include "importer/stages.h"
#include "importer/window.h"
#include "raw/dates.h"
#include "util/text.h"

namespace corvane::importer {

namespace {

// Files of one recording whose starts lie further apart than this, in seconds, are told of.
constexpr std::int64_t kStartTolerance = 60;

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

// Tells of a start of `file` that differs from the first EDF file's (`first`, with its start in
// `info`) by more than kStartTolerance. A start that cannot be read is left for the reading of
// the samples to judge.
void WarnOfStart(FrontEnd& fe, const std::filesystem::path& file, const edf::EdfHeader& h,
                 const std::filesystem::path& first, const UserInfo& info) {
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

// Tells of what a file holds that the recording does not take: the bytes after its complete
// records when they were counted from the file size, its EDF+ annotations, and a start apart
// from the first file's. None stops the pass: a file whose annotations cannot be read is left
// for the reading of its samples to judge.
void WarnOfFile(FrontEnd& fe, const std::filesystem::path& file, const edf::EdfHeader& h,
                const std::filesystem::path& first, const UserInfo& info) {
  if (const std::string counted = edf::RecordsCounted(h); !counted.empty())
    fe.ReportWarning(Quoted(file) + ": " + counted);
  if (auto notes = edf::CountAnnotations(file, h); notes && *notes > 0) {
    fe.ReportWarning(Quoted(file) + ": " + std::to_string(*notes) + " EDF+ annotation" +
                     (*notes == 1 ? " is" : "s are") +
                     " not carried over; the recording takes the signals only.");
  }
  if (file != first) WarnOfStart(fe, file, h, first, info);
}

}  // namespace

std::expected<std::vector<sites::ChannelSpec>, Failure> ParseChannels(
    const std::vector<std::string>& texts) {
  std::vector<sites::ChannelSpec> specs;
  for (const std::string& text : texts) {
    auto spec = sites::ParseChannelSpec(text);
    if (!spec) return std::unexpected(ReadFailure({}, spec.error()));
    specs.push_back(*std::move(spec));
  }
  return specs;
}

std::expected<Headers, Failure> ReadHeaders(FrontEnd& fe,
                                            const std::vector<std::filesystem::path>& files) {
  Headers r;
  r.picked = files;
  for (const std::filesystem::path& file : files) {
    auto header = edf::ReadEDFHeader(file);
    if (!header) return std::unexpected(ReadFailure(files, header.error()));
    if (!*header) continue;
    if (!r.info) {
      auto facts = edf::ReadEDFFacts(file, **header);
      if (!facts) return std::unexpected(ReadFailure(files, facts.error()));
      r.info = DetailsFromHeader(*facts);
      r.info->patient = std::string(Strip((**header).patient));
      r.first_file = file;
    }
    WarnOfFile(fe, file, **header, r.first_file, *r.info);
    r.edfs.push_back({file, **std::move(header)});
  }
  return r;
}

}  // namespace corvane::importer

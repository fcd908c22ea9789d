// A RAW recording as an EDF+ file: which channels become signals, their labels, ranges and
// samples, the patient and recording fields, and the annotations. The bytes are made by the
// EDF+ writer; putting them in place is the caller's.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "edf/edf_writer.h"
#include "raw/recording.h"
#include "util/error.h"

namespace corvane::exporter {

// The Error code of a recording that EDF+ cannot hold (a start outside 1985..2084, a clock rate
// of 0, a scale that does not fit the physical range, no channel with data).
inline constexpr int kNotExportable = 1;

struct EdfExport {
  edf::EdfPlusFile file;
  std::int64_t clamped = 0;          // counts of -32768, written as -32767
  std::int64_t events_left_out = 0;  // events other than the comment
  // For each signal: the recording's channel it holds, and its length in samples.
  std::vector<std::size_t> channels;
  std::vector<std::int64_t> lengths;
};

// What the plan needs of a channel's counts.
struct ChannelFacts {
  std::int64_t length = 0;  // counts
  bool all_zero = true;     // every count is 0 (so too when there are none)
};

// The EDF+ file of `rec`:
// - one signal per channel, leaving out the silent padding channel (no site label, every
//   count 0); label "EEG " + site cut to 16 characters, or "Channel N" (N from 1) for a channel
//   without a site; the counts as digital values in -32767..32767; physical range
//   +-32767 x scale in "uV", written in 7 characters plus the sign and rounded outward; one
//   record per second of the clock rate, the last padded with zeros;
// - patient "CODE SEX DD-MMM-YYYY NAME", recording "Startdate DD-MMM-YYYY X X corvane";
// - the comment (the first kind-0 event at time 0) as an annotation at 0, and "recording
//   ends" at the true end when the last second is partial. Other events are left out.
Result<EdfExport> PlanEdfExport(const raw::Recording& rec);

// The same for a recording read without its counts (`head`, whose `counts` are not looked at)
// and the facts of each of its channels: the signals are left without samples and `clamped` at
// 0, for the caller to write the counts as above (-32768 as -32767) and to count those.
Result<EdfExport> PlanEdfExport(const raw::Recording& head, std::span<const ChannelFacts> channels);

// The digital value a count is written as: -32768 becomes -32767.
inline std::int16_t DigitalValue(std::int16_t count) {
  return count < -32767 ? std::int16_t{-32767} : count;
}

// One EDF+ subfield from Latin-1 bytes: spaces become "_", other characters outside printable
// ASCII become "?", and an empty text becomes "X".
std::string Subfield(std::string_view latin1);

// The signal label of channel `channel` (from 0) with site `site` (Latin-1 bytes): "EEG " +
// site cut to 16 characters (spaces at the cut dropped), or "Channel N" (N from 1).
std::string SignalLabel(std::string_view site, std::size_t channel);

// "DD-MMM-YYYY" of an absolute day number ("02-AUG-1951").
std::string EdfPlusDate(std::int64_t day_number);

}  // namespace corvane::exporter

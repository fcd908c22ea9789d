// A whole recording in one record, for people: its format, client, dates, clock, length and
// channels, and its comment and events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "raw/cut_short.h"
#include "util/error.h"
#include "util/random_access_file.h"

namespace corvane::raw {

struct ChannelSummary {
  std::string site;  // the initial site label (Latin-1 bytes); channels 0 to 3 only, else ""
  double scale = 0;
  std::uint64_t samples = 0;         // the samples the file holds along the channel's data chain
  std::uint64_t stated_samples = 0;  // the samples its block headers state; more than `samples`
                                     // when the file ends inside the channel's data
  bool counted = true;               // false: left out of the length (length-exclusion byte set)
};

struct RecordingSummary {
  std::uint16_t version = 0;
  std::string format_string;  // FORMATSTRING, cut at its first NUL
  std::string client_code;    // Latin-1 bytes, cut at the first NUL
  std::string client_name;
  std::optional<char> sex;         // BSEX; nullopt for format 104 (no extended block) or a 0 byte
  std::int64_t birth_day = 0;      // JDOB, absolute day number; 0 when none
  std::int64_t start_day = 0;      // DATECODE
  std::int64_t start_seconds = 0;  // TIMECODE, seconds of day
  std::uint16_t clock_rate = 0;
  std::uint64_t length_seconds = 0;  // longest counted channel (the samples held) / clock rate,
                                     // rounded up
  std::vector<ChannelSummary> channels;
  std::uint64_t file_size = 0;
  std::vector<CutChannel> cut_short;   // the channels whose data goes on past the end of the file
  std::optional<std::string> comment;  // the text of the first event of kind 0, when one has
  std::size_t events = 0;              // the events, apart from the one that gave the comment
};

// Reads the summary of the recording in `file`. error: the file is not a RAW recording of
// version 104, 106, 108 or 110, or its header, extended block, channel headers or control chain
// cannot be read (the message names the file and what could not be read).
Result<RecordingSummary> SummarizeRecording(const RandomAccessFile& file);

}  // namespace corvane::raw

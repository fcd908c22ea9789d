// A whole RAW recording read at once: header facts, every channel's counts and scales, site
// labels and events. For the tools that hand a recording to other programs (the EDF+ export,
// the Python module); the Corvane readers of the other files stay as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raw/channels.h"  // the error codes
#include "raw/events.h"
#include "util/error.h"
#include "util/random_access_file.h"

namespace corvane::raw {

struct Recording {
  std::uint16_t version = 0;
  std::uint16_t clock_rate = 0;     // samples per second
  std::string client_code;          // Latin-1 bytes, cut at the first NUL
  std::string client_name;          // Latin-1 bytes, cut at the first NUL
  std::uint8_t sex = 0;             // BSEX: the sex letter's character code; 0 when none
  std::int64_t birth_day = 0;       // JDOB: absolute day number; 0 when none
  std::int64_t start_day = 0;       // DATECODE: absolute day number
  std::uint32_t start_seconds = 0;  // TIMECODE: seconds of day
  std::vector<double> scales;       // one per channel: physical units per count
  std::vector<std::string> sites;   // one per channel; "" when none (channels past 3 have none)
  std::vector<std::vector<std::int16_t>> counts;  // one per channel, corrected as rawread does
  std::vector<Event> events;                      // in file order
};

// Reads the recording in `file`. A channel without data blocks gives no counts. The error
// (code kInvalidVersion or kReadFailed of rawread) names the file and what could not be read:
// a version that is not valid, a header, channel header or control chain cut short or damaged.
Result<Recording> ReadRecording(const RandomAccessFile& file);

// The same without the counts (`counts` stays empty), for a reader that takes them a block at
// a time (ChannelCounts in raw/data_chain.h).
Result<Recording> ReadRecordingHead(const RandomAccessFile& file);

}  // namespace corvane::raw

// The RAW writer: one recording in format 106 (up to two channels) or 110 (three or four, up
// to sixteen), written to a temporary file and renamed into place. raw/compat.h holds its
// entry points with integer results, `create_pseudo_file`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "raw/layout.h"
#include "util/error.h"
#include "util/file.h"

namespace corvane::raw {

// The client record stored in a recording's header.
struct ClientRecord {
  std::string code;            // client code, UTF-8; at most 32 stored bytes kept
  std::string name;            // client name, UTF-8; at most 64 stored bytes kept
  std::int64_t birth_day = 0;  // absolute day number, 0 when none
  std::string sex;             // first character stored; empty stores 0
  std::int64_t day = 0;        // recording start, absolute day number
  double seconds = 0;          // recording start, seconds of day (fraction dropped)
};

// One channel's samples as counts. `silent` stands for `silent_length` zero samples without
// holding them in memory.
struct ChannelSamples {
  std::span<const std::int16_t> samples;
  bool silent = false;
  std::size_t silent_length = 0;

  std::size_t size() const { return silent ? silent_length : samples.size(); }
};

inline const std::vector<std::string> kDefaultSites{"C3-A1", "C4-A2", "P3-A1", "P4-A2"};

// Longest text a control entry can carry; longer comments and labels are cut to it, so an
// entry's 16-bit length never wraps.
inline constexpr std::size_t kMaxEntryText = 32758;

// WriteRecording's failure codes.
inline constexpr int kRecordingNotWritten = 1;  // the destination cannot be created or written
inline constexpr int kRecordingExists = 2;      // it exists and the target says to keep it

// Writes a recording of counts with their scales (`sf`, one per channel) to `fname` (see
// WriteTarget: replace or keep an existing file, the next name on a clash, where it went). An
// odd channel count is padded with a copy of the last channel. At most 16 channels. Texts are
// UTF-8 and stored as Latin-1, "?" for characters Latin-1 lacks.
Result<void> WriteRecording(const WriteTarget& fname, std::uint16_t rate,
                            std::vector<ChannelSamples>& data, std::string_view comment,
                            const std::vector<std::string>& sites, std::span<const double> sf,
                            const ClientRecord& user);

// WriteRecording for physical values without scales: an odd channel count is padded with a
// copy of the last channel, every channel gets DUMMYSCALEFACTOR and every value is divided by
// it, truncated toward zero and clamped to the 16-bit range.
Result<void> WriteRecordingOfValues(const WriteTarget& fname, std::uint16_t rate,
                                    std::vector<std::vector<double>>& data,
                                    std::string_view comment, const std::vector<std::string>& sites,
                                    const ClientRecord& user);

// `_makecb` [product name]
// The bytes of one control block: the comment as an event of kind 0 at time 0 (when not
// empty), then one site entry per label. Texts are stored padded to an even length of at least
// 8. `comment` and `sites` are UTF-8.
Bytes _makecb(std::string_view comment, std::span<const std::string> sites);

// `_reformat` [product name]
// The bytes of one data block holding `dta` as counts.
Bytes _reformat(std::span<const std::int16_t> dta);
// `_reformat` [product name]
// The bytes of one data block holding values divided by `sf` (non-zero), truncated toward
// zero and clamped.
Bytes _reformat(double sf, std::span<const double> dta);
// One value divided by a scale as the writer stores it.
std::int16_t ScaleToCount(double value, double sf);

}  // namespace corvane::raw

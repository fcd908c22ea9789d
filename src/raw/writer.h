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

// A recording written a block at a time: the header, from the channels' lengths and the
// texts, goes out when it is created; each channel's samples are then appended in order, in
// blocks of any size; Commit puts the file in place. The bytes are those WriteRecording writes
// for the same channels. A writer dropped before Commit leaves nothing behind.
class RecordingWriter {
 public:
  // Starts a recording of channels of `lengths` samples (an even count, at most 16; the first
  // channel's length is every channel's block size, a longer channel is cut to it), with the
  // scales `sf` (one per channel, or none: DUMMYSCALEFACTOR). Fails (kRecordingNotWritten)
  // naming the file.
  static Result<RecordingWriter> Create(const WriteTarget& fname, std::uint16_t rate,
                                        std::span<const std::size_t> lengths,
                                        std::string_view comment,
                                        const std::vector<std::string>& sites,
                                        std::span<const double> sf, const ClientRecord& user);

  // Appends the next samples of `channel`; those past its length are dropped.
  Result<void> Append(std::size_t channel, std::span<const std::int16_t> samples);
  // Appends `count` zero samples to `channel` (those past its length are dropped) without
  // writing them: Commit extends the file over them.
  Result<void> AppendSilence(std::size_t channel, std::size_t count);
  // Flushes and moves the file into place (kRecordingExists when the target keeps an existing
  // file and offers no other name); tells the target where it went.
  Result<void> Commit();
  // After a Commit that found the destination taken: what the next Commit does about it.
  void set_existing(Existing existing) { file_.set_existing(existing); }

 private:
  RecordingWriter(AtomicFileWriter file, const WriteTarget& target) noexcept
      : file_(std::move(file)), placed_(target.placed) {}

  AtomicFileWriter file_;
  std::filesystem::path* placed_;
  std::vector<std::uint64_t> next_;  // where each channel's next sample goes
  std::vector<std::uint64_t> end_;   // where each channel's samples end
};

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

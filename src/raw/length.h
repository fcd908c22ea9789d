// RAW recording lengths, summaries, header dates and client ages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "raw/events.h"
#include "raw/layout.h"
#include "util/error.h"
#include "util/random_access_file.h"

namespace corvane::raw {

// " {" + minutes right-aligned in two places + ":" + two-digit seconds + "}", e.g. " { 5:07}".
std::string LengthText(std::uint64_t seconds);
// The length text that stands for a failed read.
inline constexpr std::string_view kLengthError = "{err}";

// 'YYYY-MM-DD HH:MM' of the header's DATECODE and TIMECODE; nullopt when they do not make a
// date of years 1 to 9999.
std::optional<std::string> DateTimeText(const MainHeader& header);

// Samples of the data chain that starts at `first`: (block size - 14) / 2 over its blocks. The
// walk ends after a block whose next offset is 0, at a block header that cannot be read in
// full, at a block smaller than its header (which adds nothing), or at a link that repeats a
// block or points outside the file. `why` >= 1 gives each block as a diagnostic line.
std::uint64_t DataChainSamples(const RandomAccessFile& f, std::uint64_t first, int why);

// A data chain as its block headers state it, and how much of it the file holds.
struct ChainCount {
  std::uint64_t stated = 0;  // the samples DataChainSamples counts
  std::uint64_t held = 0;    // of those, the samples whose bytes lie within the file
  bool past_end = false;     // the file ends before the chain does: a block's samples, a block
                             // header or a next link lies beyond its last byte
};

// Walks the data chain that starts at `first` as DataChainSamples does.
ChainCount CountDataChain(const RandomAccessFile& f, std::uint64_t first);

// `_rawlength` [product name]
// The length text of a recording whose channel headers start at `position` (for format 110
// with `adjust` set, `position` is where the 64-byte extended block starts and is skipped).
// Channels with no data or with the length-exclusion byte set are left out; the longest
// remaining channel's samples are divided by CLOCKRATE and rounded up to whole seconds.
// kLengthError when the clock rate is 0 or the channel header table cannot be read.
// `why` >= 1 gives the progress as diagnostic lines (util/diagnostics.h).
std::string _rawlength(const RandomAccessFile& file, const MainHeader& header,
                       std::uint64_t position, bool adjust, int why);

// What rawinfofd reports: the first channel's sample count, the clock rate, and the events
// with the sites record.
struct RawInfo {
  std::uint64_t samples = 0;
  std::uint16_t clock_rate = 0;
  EventList events;
};

// `rawinfofd` [product name]
// Summarises an open recording, or kStatusFailed when its header, first channel's data chain
// or control chain cannot be read or its version is not valid. `pathname` only names the file
// in diagnostics (`why` >= 2).
Result<RawInfo> rawinfofd(const RandomAccessFile& file, int why, std::string_view pathname);
// `rawinfo` [product name]
// The same for a path; a file that cannot be opened gives kStatusFailed.
Result<RawInfo> rawinfo(const std::filesystem::path& path, int why);

// `rawdate` [product name]
// The date-time text followed by the length text; nullopt when the file or its header cannot
// be read or the version is not valid.
std::optional<std::string> rawdate(const std::filesystem::path& path, int why);
// `rawdatefromstring` [product name]
// The date-time text of a main header held in memory (at least its first 270 bytes).
std::optional<std::string> rawdatefromstring(ByteSpan bytes, int why);

// `rawageofclient` [product name]
// The age in years of a client born on an "MM/DD/YYYY" date: (now - birth date at midnight)
// in days / 365.24, in local time. 0.0 when the date cannot be read.
double rawageofclient(std::string_view birthdate);

}  // namespace corvane::raw

// RAW channel data: channel count and scales, a channel's samples as raw byte segments or as
// scaled values, and the correction of the "PB=422p " release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "util/coding.h"
#include "util/error.h"
#include "util/random_access_file.h"

namespace corvane::raw {

// rawread's failure codes, the Error's `code`.
enum RawReadError : int {
  kNoSuchChannel = 1,   // the channel number is not below NUMBERCHANNELS
  kInvalidVersion = 2,  // the version is not valid
  kReadFailed = 3,      // a read or decode failed
  kNoData = 4,          // the channel has no data blocks
};

struct ChannelParams {
  std::uint16_t count = 0;     // NUMBERCHANNELS
  std::vector<double> scales;  // one per channel, in order
};

// `rawparams` [product name]
// The channel count and scales; nullopt when the header cannot be read, the version is not
// valid or a channel header cannot be read.
std::optional<ChannelParams> rawparams(const RandomAccessFile& file);

// `rawread` [product name]
// The samples of `channel` (from 0) as byte segments, one per data block in chain order,
// corrected with _fixup when FILLER starts with "PB=422p " and the channel's device type is 1.
// A next link that repeats a block or points outside the file ends the chain, and so does a
// block that would take the samples read past the file's size.
Result<std::vector<Bytes>> rawread(const RandomAccessFile& file, std::size_t channel);

// `rawreadvalues` [product name]
// The samples of `channel` as sample x the channel's scale, every whole 16-bit sample of every
// segment in order. Failures as rawread (kReadFailed also when the scales cannot be read).
Result<std::vector<double>> rawreadvalues(const RandomAccessFile& file, std::size_t channel);

// `_fixup` [product name]
// Each signed little-endian 16-bit sample shifted right arithmetically by 3 bits (divided by 8
// rounding toward minus infinity). A trailing odd byte is kept as it is.
Bytes _fixup(ByteSpan segment);

}  // namespace corvane::raw

// Recordings that end before their data does. A file cut short (a copy or a transfer that
// stopped part-way) still reads, but holds fewer samples than its block headers state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "raw/length.h"
#include "util/random_access_file.h"

namespace corvane::raw {

// A channel whose data chain runs past the end of the file.
struct CutChannel {
  std::uint32_t channel = 0;
  ChainCount count;
};

// The channels of the recording in `file` whose data chains run past the end of the file, in
// channel order. Empty when none does, and when the main header cannot be read or its version
// is not valid (the readers report those); the channels whose headers the file holds are
// looked at.
std::vector<CutChannel> ChannelsCutShort(const RandomAccessFile& file);

// What the file holds of each channel of `cut`, for messages: "at byte 640: channel 0 holds 185
// of the 1000 samples its data blocks state; channel 1 holds none, its data lies past the end".
std::string CutShortText(std::uint64_t file_size, std::span<const CutChannel> cut);

}  // namespace corvane::raw

// Where a channel's samples lie: the segments of its data chain, found from the block headers
// alone, and its counts read from them a bounded block at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/error.h"
#include "util/random_access_file.h"

namespace corvane::raw {

// One data block's samples: `bytes` bytes at `at` of the file.
struct Segment {
  std::uint64_t at = 0;
  std::uint64_t bytes = 0;
};

struct DataChain {
  std::vector<Segment> segments;  // in chain order
  bool corrected = false;         // the samples are shifted right by 3 bits (see _fixup)
};

// The data chain of `channel` (from 0), walked as rawread walks it and failing as it does
// (kInvalidVersion, kNoSuchChannel, kReadFailed, kNoData), without reading the samples.
Result<DataChain> WalkDataChain(const RandomAccessFile& file, std::size_t channel);

// A channel's counts as ReadRecording gives them (every whole 16-bit sample of each segment,
// corrected), read a block at a time: memory follows the block, not the channel.
class ChannelCounts {
 public:
  // The counts of `channel`; a channel without data blocks has none. Errors as WalkDataChain,
  // kNoData aside.
  static Result<ChannelCounts> Open(const RandomAccessFile& file, std::size_t channel);

  std::uint64_t size() const { return size_; }

  // Makes the next Read start at count `index` (from 0; size() or more: after the last),
  // stepping over whole segments by the sizes their block headers state, without reading a
  // count.
  void Seek(std::uint64_t index);

  // The next counts, at most `max` of them, in *out (replacing what it held); empty after the
  // last. The error names the file and the byte offset that could not be read.
  Result<void> Read(std::size_t max, std::vector<std::int16_t>* out);

 private:
  ChannelCounts(const RandomAccessFile& file, DataChain chain);

  const RandomAccessFile* file_;
  DataChain chain_;
  std::uint64_t size_ = 0;
  std::size_t segment_ = 0;  // the segment read next
  std::uint64_t done_ = 0;   // counts of it read
  Bytes bytes_;
};

}  // namespace corvane::raw

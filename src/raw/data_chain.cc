/*
 * Turns a channel's linked data blocks into a list of byte ranges, then reads samples through that
 * list. WalkDataChain checks the headers and follows the links without reading a sample.
 * ChannelCounts keeps the list with a cursor, `segment_` and the samples `done_` within it, which
 * Seek sets and Read advances. It holds a pointer to the file, so the file must outlive it.
 */
#include "raw/data_chain.h"

#include <algorithm>
#include <string>
#include <variant>

#include "raw/channels.h"
#include "raw/header_fields.h"
#include "raw/layout.h"
#include "raw/walk.h"
#include "util/coding.h"
#include "util/path_text.h"

namespace corvane::raw {

namespace {

// The release with this FILLER tag stored device-type-1 samples eight times too large, so they
// are divided by 8 on reading.
constexpr std::string_view kCorrectedRelease = "PB=422p ";
constexpr std::uint8_t kCorrectedDeviceType = 1;

// A failure of the read of `file`, its message naming the file.
std::unexpected<Error> ReadFail(const RandomAccessFile& file, int code, const std::string& what) {
  return Fail(code, PathToUtf8(file.path()) + ": " + what);
}

std::string At(std::uint64_t offset) {
  return " at byte " + std::to_string(offset);
}

bool NeedsCorrection(const RandomAccessFile& file) {
  // A missing field and one that holds no string both mean that no correction is made.
  const std::optional<HeaderFieldValue> filler = rawheaderfield(file, "FILLER", false);
  const std::string* text = filler ? std::get_if<std::string>(&*filler) : nullptr;
  return text != nullptr && text->starts_with(kCorrectedRelease);
}

}  // namespace

Result<DataChain> WalkDataChain(const RandomAccessFile& file, std::size_t channel) {
  const bool corrected_release = NeedsCorrection(file);
  MainHeader h;
  if (!ReadRecord(file, 0, &h))
    return ReadFail(file, kReadFailed, "the main header cannot be read");
  if (!IsValidFormat(h.version))
    return ReadFail(file, kInvalidVersion,
                    "the version" + At(hgfmt::kVersion.offset) + " is " +
                        std::to_string(h.version) + ", not one of 104, 106, 108, 110");
  if (channel >= h.numberchannels)
    return ReadFail(file, kNoSuchChannel,
                    "no channel " + std::to_string(channel) + "; the recording has " +
                        std::to_string(h.numberchannels));
  ChannelHeader ch;
  const std::uint64_t header_at =
      ChannelTableOffset(h.version) + std::uint64_t{hchanfmt::kSize} * channel;
  if (!ReadRecord(file, header_at, &ch))
    return ReadFail(file, kReadFailed,
                    "the header of channel " + std::to_string(channel) + At(header_at) +
                        " runs past the end of the file");
  DataChain chain;
  // The release tag applies to the whole file and the device type to one channel, so channels of
  // the same file can differ.
  chain.corrected = corrected_release && ch.device_type == kCorrectedDeviceType;

  ChainWalk walk(file.size(), hdbfmt::kSize);
  std::uint64_t at = ch.first_block;
  // The first block is entered here because Follow is called only for the next links.
  if (at != 0) walk.Enter(at);
  while (at != 0) {
    DataBlockHeader d;
    if (!ReadRecord(file, at, &d))
      return ReadFail(file, kReadFailed,
                      "the data block header" + At(at) + " runs past the end of the file");
    // Must come before the subtraction below, which is unsigned: a size of 10 less 14 would wrap
    // to a huge count.
    if (d.size < hdbfmt::kSize)
      return ReadFail(file, kReadFailed,
                      "the data block" + At(at) + " states size " + std::to_string(d.size) +
                          ", smaller than its 14-byte header");
    const std::uint64_t n = d.size - hdbfmt::kSize;
    // Compares with the room left instead of adding `n` to an offset. In a 1000-byte file with a
    // block at 900, 86 bytes follow the header, so 87 fails. The header was just read, so the
    // subtraction does not go below zero.
    if (n > file.size() - (at + hdbfmt::kSize))
      return ReadFail(file, kReadFailed,
                      "the data block" + At(at) + " runs past the end of the file");
    // Unlike the failures above, a refusal here or by Follow ends the chain quietly and keeps the
    // segments gathered so far.
    if (!walk.Spend(n)) break;
    chain.segments.push_back({at + hdbfmt::kSize, n});
    if (d.next == 0 || !walk.Follow(d.next)) break;
    at = d.next;
  }
  // A channel whose first block offset is 0 skips the loop and ends up here.
  if (chain.segments.empty())
    return ReadFail(file, kNoData, "channel " + std::to_string(channel) + " holds no data blocks");
  return chain;
}

ChannelCounts::ChannelCounts(const RandomAccessFile& file, DataChain chain)
    : file_(&file), chain_(std::move(chain)) {
  // Halves each segment separately, dropping an odd last byte, so the total agrees with how Seek
  // and Read count.
  for (const Segment& s : chain_.segments) size_ += s.bytes / 2;
}

Result<ChannelCounts> ChannelCounts::Open(const RandomAccessFile& file, std::size_t channel) {
  auto chain = WalkDataChain(file, channel);
  // A channel without data opens as an empty chain: its size is 0 and Read returns no samples.
  // Other failures are passed on.
  if (!chain && chain.error().code != kNoData) return std::unexpected(chain.error());
  return ChannelCounts(file, chain ? std::move(*chain) : DataChain{});
}

void ChannelCounts::Seek(std::uint64_t index) {
  segment_ = 0;
  done_ = 0;
  // With segments of 100 and 50 samples, index 120 lands in segment 1 at sample 20, and index 100
  // at its sample 0. Index 150 runs off the list, after which Read returns nothing.
  while (segment_ < chain_.segments.size() && index >= chain_.segments[segment_].bytes / 2) {
    index -= chain_.segments[segment_].bytes / 2;
    ++segment_;
  }
  if (segment_ < chain_.segments.size()) done_ = index;
}

Result<void> ChannelCounts::Read(std::size_t max, std::vector<std::int16_t>* out) {
  out->clear();
  while (out->size() < max && segment_ < chain_.segments.size()) {
    const Segment& s = chain_.segments[segment_];
    // Takes the smaller of what the segment has left and what `out` still has room for. Asked for
    // 60 at sample 80 of 100, it reads 20 here and 40 from the next segment if that holds enough.
    const std::uint64_t n = std::min<std::uint64_t>(s.bytes / 2 - done_, max - out->size());
    const std::uint64_t at = s.at + 2 * done_;
    // `n` is 0 for a segment too short for one sample; the read is skipped and the step below
    // moves past it.
    if (n > 0 && !file_->ReadAt(at, 2 * n, &bytes_))
      return ReadFail(*file_, kReadFailed, "reading the samples" + At(at) + " failed");
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::int16_t v = DecodeInt16(bytes_.data() + 2 * i);
      // The same shift as _fixup, so both ways of reading give equal samples.
      out->push_back(chain_.corrected ? static_cast<std::int16_t>(v >> 3) : v);
    }
    done_ += n;
    // Moving on as soon as a segment is used up keeps `done_` below its sample count, and lets the
    // loop end at the last one.
    if (done_ == s.bytes / 2) {
      ++segment_;
      done_ = 0;
    }
  }
  return {};
}

}  // namespace corvane::raw

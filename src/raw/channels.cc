#include "raw/channels.h"

#include <string>
#include <variant>

#include "raw/header_fields.h"
#include "raw/layout.h"
#include "raw/walk.h"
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
  const std::optional<HeaderFieldValue> filler = rawheaderfield(file, "FILLER", false);
  const std::string* text = filler ? std::get_if<std::string>(&*filler) : nullptr;
  return text != nullptr && text->starts_with(kCorrectedRelease);
}

}  // namespace

Bytes _fixup(ByteSpan segment) {
  Bytes out(segment.begin(), segment.end());
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
    const std::int16_t v = DecodeInt16(out.data() + i);
    EncodeFixed16(out.data() + i, static_cast<std::uint16_t>(static_cast<std::int16_t>(v >> 3)));
  }
  return out;
}

std::optional<ChannelParams> rawparams(const RandomAccessFile& file) {
  MainHeader h;
  if (!ReadRecord(file, 0, &h) || !IsValidFormat(h.version)) return std::nullopt;
  const std::uint64_t table = ChannelTableOffset(h.version);
  ChannelParams out;
  out.count = h.numberchannels;
  for (std::uint32_t c = 0; c < h.numberchannels; ++c) {
    ChannelHeader ch;
    if (!ReadRecord(file, table + std::uint64_t{hchanfmt::kSize} * c, &ch)) return std::nullopt;
    out.scales.push_back(ch.scale);
  }
  return out;
}

Result<std::vector<Bytes>> rawread(const RandomAccessFile& file, std::size_t channel) {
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
  const bool correct = corrected_release && ch.device_type == kCorrectedDeviceType;

  std::vector<Bytes> segments;
  ChainWalk walk(file.size(), hdbfmt::kSize);
  std::uint64_t at = ch.first_block;
  if (at != 0) walk.Enter(at);
  while (at != 0) {
    DataBlockHeader d;
    if (!ReadRecord(file, at, &d))
      return ReadFail(file, kReadFailed,
                      "the data block header" + At(at) + " runs past the end of the file");
    if (d.size < hdbfmt::kSize)
      return ReadFail(file, kReadFailed,
                      "the data block" + At(at) + " states size " + std::to_string(d.size) +
                          ", smaller than its 14-byte header");
    const std::uint64_t n = d.size - hdbfmt::kSize;
    if (n > file.size() - (at + hdbfmt::kSize))
      return ReadFail(file, kReadFailed,
                      "the data block" + At(at) + " runs past the end of the file");
    if (!walk.Spend(n)) break;
    Bytes seg;
    if (!file.ReadAt(at + hdbfmt::kSize, n, &seg))
      return ReadFail(file, kReadFailed,
                      "reading the samples" + At(at + hdbfmt::kSize) + " failed");
    segments.push_back(correct ? _fixup(seg) : std::move(seg));
    if (d.next == 0 || !walk.Follow(d.next)) break;
    at = d.next;
  }
  if (segments.empty())
    return ReadFail(file, kNoData, "channel " + std::to_string(channel) + " holds no data blocks");
  return segments;
}

Result<std::vector<double>> rawreadvalues(const RandomAccessFile& file, std::size_t channel) {
  auto segments = rawread(file, channel);
  if (!segments) return std::unexpected(segments.error());
  const std::optional<ChannelParams> params = rawparams(file);
  if (!params || channel >= params->scales.size())
    return ReadFail(file, kReadFailed, "the channel headers with the scales cannot be read");
  const double scale = params->scales[channel];
  std::vector<double> out;
  std::size_t total = 0;
  for (const Bytes& s : *segments) total += s.size() / 2;
  out.reserve(total);
  for (const Bytes& s : *segments)
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
      out.push_back(DecodeInt16(s.data() + i) * scale);
  return out;
}

}  // namespace corvane::raw

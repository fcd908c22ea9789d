/*
 * Reads a whole channel into memory, as bytes or as scaled numbers. rawread gets the position and
 * size of each block's samples from WalkDataChain, along with whether they need correcting, and
 * then fetches them segment by segment. rawreadvalues decodes those segments and applies the scale
 * that rawparams reads from the channel headers.
 */
#include "raw/channels.h"

#include <string>

#include "raw/data_chain.h"
#include "raw/layout.h"
#include "util/path_text.h"

namespace corvane::raw {

namespace {

// A failure of the read of `file`, its message naming the file.
std::unexpected<Error> ReadFail(const RandomAccessFile& file, int code, const std::string& what) {
  return Fail(code, PathToUtf8(file.path()) + ": " + what);
}

}  // namespace

Bytes _fixup(ByteSpan segment) {
  Bytes out(segment.begin(), segment.end());
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
    const std::int16_t v = DecodeInt16(out.data() + i);
    // The shift rounds down where a division would round toward zero: -9 becomes -2, not -1.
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
    // One unreadable channel header fails the whole call, so a returned `scales` has exactly
    // `count` entries.
    if (!ReadRecord(file, table + std::uint64_t{hchanfmt::kSize} * c, &ch)) return std::nullopt;
    out.scales.push_back(ch.scale);
  }
  return out;
}

Result<std::vector<Bytes>> rawread(const RandomAccessFile& file, std::size_t channel) {
  auto chain = WalkDataChain(file, channel);
  if (!chain) return std::unexpected(chain.error());
  std::vector<Bytes> segments;
  for (const Segment& s : chain->segments) {
    Bytes seg;
    if (!file.ReadAt(s.at, s.bytes, &seg))
      return ReadFail(file, kReadFailed,
                      "reading the samples at byte " + std::to_string(s.at) + " failed");
    segments.push_back(chain->corrected ? _fixup(seg) : std::move(seg));
  }
  return segments;
}

Result<std::vector<double>> rawreadvalues(const RandomAccessFile& file, std::size_t channel) {
  auto segments = rawread(file, channel);
  if (!segments) return std::unexpected(segments.error());
  const std::optional<ChannelParams> params = rawparams(file);
  // Guards the index below; the header is read a second time here, separately from rawread's own
  // check of the channel number.
  if (!params || channel >= params->scales.size())
    return ReadFail(file, kReadFailed, "the channel headers with the scales cannot be read");
  const double scale = params->scales[channel];
  std::vector<double> out;
  std::size_t total = 0;
  // Halved per segment, as in the decoding loop: segments of 5 and 4 bytes give 2 + 2 values, and
  // the odd byte is not joined to the next segment.
  for (const Bytes& s : *segments) total += s.size() / 2;
  out.reserve(total);
  for (const Bytes& s : *segments)
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
      out.push_back(DecodeInt16(s.data() + i) * scale);
  return out;
}

}  // namespace corvane::raw

#include "raw/channels.h"

#include <string>
#include <variant>

#include "raw/header_fields.h"
#include "raw/layout.h"
#include "raw/walk.h"

namespace corvane::raw {

namespace {

constexpr std::string_view kCorrectedRelease = "PB=422p ";
constexpr std::uint8_t kCorrectedDeviceType = 1;

bool ReadMainHeader(const RandomAccessFile& f, MainHeader* h) {
  std::uint8_t buf[hgfmt::kSize];
  return f.ReadAt(0, buf) && DecodeMainHeader(ByteSpan(buf), h);
}

bool ReadChannelHeader(const RandomAccessFile& f, std::uint64_t at, ChannelHeader* c) {
  std::uint8_t buf[hchanfmt::kSize];
  return f.ReadAt(at, buf) && DecodeChannelHeader(ByteSpan(buf), c);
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
  if (!ReadMainHeader(file, &h) || !IsValidFormat(h.version)) return std::nullopt;
  const std::uint64_t table = ChannelTableOffset(h.version);
  ChannelParams out;
  out.count = h.numberchannels;
  for (std::uint32_t c = 0; c < h.numberchannels; ++c) {
    ChannelHeader ch;
    if (!ReadChannelHeader(file, table + std::uint64_t{hchanfmt::kSize} * c, &ch))
      return std::nullopt;
    out.scales.push_back(ch.scale);
  }
  return out;
}

std::expected<std::vector<Bytes>, int> rawread(const RandomAccessFile& file, std::size_t channel) {
  const bool corrected_release = NeedsCorrection(file);
  MainHeader h;
  if (!ReadMainHeader(file, &h)) return std::unexpected(kReadFailed);
  if (!IsValidFormat(h.version)) return std::unexpected(kInvalidVersion);
  if (channel >= h.numberchannels) return std::unexpected(kNoSuchChannel);
  ChannelHeader ch;
  if (!ReadChannelHeader(
          file, ChannelTableOffset(h.version) + std::uint64_t{hchanfmt::kSize} * channel, &ch))
    return std::unexpected(kReadFailed);
  const bool correct = corrected_release && ch.device_type == kCorrectedDeviceType;

  std::vector<Bytes> segments;
  ChainWalk walk(file.size(), hdbfmt::kSize);
  std::uint64_t at = ch.first_block;
  if (at != 0) walk.Enter(at);
  while (at != 0) {
    std::uint8_t hbuf[hdbfmt::kSize];
    DataBlockHeader d;
    if (!file.ReadAt(at, hbuf) || !DecodeDataBlockHeader(ByteSpan(hbuf), &d))
      return std::unexpected(kReadFailed);
    if (d.size < hdbfmt::kSize) return std::unexpected(kReadFailed);
    const std::uint64_t n = d.size - hdbfmt::kSize;
    if (n > file.size() - (at + hdbfmt::kSize)) return std::unexpected(kReadFailed);
    if (!walk.Spend(n)) break;
    Bytes seg;
    if (!file.ReadAt(at + hdbfmt::kSize, n, &seg)) return std::unexpected(kReadFailed);
    segments.push_back(correct ? _fixup(seg) : std::move(seg));
    if (d.next == 0 || !walk.Follow(d.next)) break;
    at = d.next;
  }
  if (segments.empty()) return std::unexpected(kNoData);
  return segments;
}

std::expected<std::vector<double>, int> rawreadvalues(const RandomAccessFile& file,
                                                      std::size_t channel) {
  auto segments = rawread(file, channel);
  if (!segments) return std::unexpected(segments.error());
  const std::optional<ChannelParams> params = rawparams(file);
  if (!params || channel >= params->scales.size()) return std::unexpected(kReadFailed);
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

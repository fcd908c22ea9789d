// A builder of hand-made RAW recordings for tests: any accepted version (104, 106, 108, 110),
// chosen channel headers, data chains of several blocks and control chains of several blocks.
//
// Layout of a built file:
//   main header (270)
//   104:      channel headers, one per channel
//   106, 108: 15 channel-header slots (more when there are more channels), then the extended
//             block (`extended_size` bytes, 60 by default)
//   110:      64-byte extended block, then 16 channel-header slots (or more)
//   control blocks in chain order, then the data blocks of channel 0, 1, ... in chain order.
//
// Every offset (control chain start, first data blocks, next offsets, NUMBERCHANNELS, lengths)
// is filled in from the layout unless the RawSpec overrides it; RawImage records where everything
// went so a test can then corrupt single fields (cycles, offsets past the end, truncation).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "raw/layout.h"
#include "util/coding.h"

namespace corvane::testing {

// One control entry. The stored text is `text` NUL-padded to an even length of at least 8,
// and the entry length is 8 + that, unless `length` is given: then the entry occupies a 16-byte
// head plus (length - 16) further bytes when length > 16, and `text` is cut or padded to fit.
struct RawCbEntry {
  std::uint16_t action = 0;
  std::uint32_t time = 0;
  std::string text;
  std::optional<std::uint16_t> length;
};

struct RawCbBlock {
  std::vector<RawCbEntry> entries;
  std::optional<std::uint32_t> length;  // default 8 + the entries' lengths
};

struct RawDataBlock {
  std::vector<std::int16_t> samples;
  std::optional<std::uint32_t> size;  // default 14 + 2 x samples
};

struct RawChannel {
  raw::ChannelHeader header;  // first_block is filled in (0 when `blocks` is empty)
  std::vector<RawDataBlock> blocks;
  bool keep_first_block = false;  // true: header.first_block is written as given
};

struct RawSpec {
  std::uint16_t version = 106;
  raw::MainHeader header;            // filetype, clock rate, ... as given; offsets filled in
  bool keep_numberchannels = false;  // true: header.numberchannels is written as given
  bool keep_control_start = false;   // true: header.control_start is written as given
  raw::ExtendedBlock extended;
  std::uint32_t extended_size = raw::hxtra::kSize;  // 106/108 only; 110 always writes 64
  std::vector<RawChannel> channels;
  std::vector<RawCbBlock> control;
};

struct RawImage {
  Bytes bytes;
  std::uint32_t channel_table = 0;               // offset of the first channel header
  std::vector<std::uint32_t> control_blocks;     // offset of each control block
  std::vector<std::vector<std::uint32_t>> data;  // offset of each data block, per channel

  std::uint32_t channel_header(std::size_t ch) const {
    return channel_table + static_cast<std::uint32_t>(ch * raw::hchanfmt::kSize);
  }
  void SetU8(std::size_t at, std::uint8_t v) { bytes.at(at) = v; }
  void SetU16(std::size_t at, std::uint16_t v) {
    if (at + 2 > bytes.size()) throw std::out_of_range("RawImage::SetU16");
    EncodeFixed16(bytes.data() + at, v);
  }
  void SetU32(std::size_t at, std::uint32_t v) {
    if (at + 4 > bytes.size()) throw std::out_of_range("RawImage::SetU32");
    EncodeFixed32(bytes.data() + at, v);
  }
  // Next-offset fields, for making cycles and dangling links.
  void SetControlNext(std::size_t block, std::uint32_t next) {
    SetU32(control_blocks.at(block) + raw::hctl::kNext.offset, next);
  }
  void SetDataNext(std::size_t ch, std::size_t block, std::uint32_t next) {
    SetU32(data.at(ch).at(block) + raw::hdbfmt::kNext.offset, next);
  }
  std::string text() const { return std::string(AsText(bytes)); }
};

// Stored text length as the writer uses it: even, at least 8.
inline std::size_t RawStoredLength(std::size_t n) {
  return std::max<std::size_t>(n + (n & 1), 8);
}

inline Bytes EncodeRawCbEntry(const RawCbEntry& e) {
  const std::size_t declared =
      e.length ? *e.length
               : raw::hcb::kSize - raw::hcb::kText.size + RawStoredLength(e.text.size());
  const std::size_t text_bytes = 8 + (declared > 16 ? declared - 16 : 0);
  Bytes out;
  PutFixed16(&out, static_cast<std::uint16_t>(declared));
  PutFixed16(&out, e.action);
  PutFixed32(&out, e.time);
  PutFixedText(&out, e.text, text_bytes);
  return out;
}

inline std::uint32_t RawCbEntryLength(const RawCbEntry& e) {
  return e.length ? *e.length : static_cast<std::uint32_t>(8 + RawStoredLength(e.text.size()));
}

inline RawImage BuildRaw(const RawSpec& spec) {
  using namespace raw;
  RawImage img;
  const std::uint32_t nch = static_cast<std::uint32_t>(spec.channels.size());
  const bool f110 = spec.version == 110;
  const bool f104 = spec.version == 104;
  const std::uint32_t slots = f104 ? nch : std::max(f110 ? kSlots110 : kSlots106, nch);
  const std::uint32_t xsize = f104 ? 0 : f110 ? hxtra110::kSize : spec.extended_size;
  img.channel_table = f110 ? hgfmt::kSize + hxtra110::kSize : hgfmt::kSize;

  // Positions: control blocks, then data blocks.
  std::uint32_t at = hgfmt::kSize + slots * hchanfmt::kSize + xsize;
  std::vector<Bytes> cbs;
  for (const RawCbBlock& b : spec.control) {
    Bytes entries;
    std::uint32_t declared = hctl::kSize;
    for (const RawCbEntry& e : b.entries) {
      const Bytes eb = EncodeRawCbEntry(e);
      entries.insert(entries.end(), eb.begin(), eb.end());
      declared += RawCbEntryLength(e);
    }
    Bytes block;
    PutFixed32(&block, b.length ? *b.length : declared);
    PutFixed32(&block, 0);  // next, filled in below
    block.insert(block.end(), entries.begin(), entries.end());
    img.control_blocks.push_back(at);
    at += static_cast<std::uint32_t>(block.size());
    cbs.push_back(std::move(block));
  }
  for (std::size_t i = 0; i + 1 < cbs.size(); ++i)
    EncodeFixed32(cbs[i].data() + hctl::kNext.offset, img.control_blocks[i + 1]);
  img.data.resize(nch);
  for (std::uint32_t c = 0; c < nch; ++c) {
    for (const RawDataBlock& b : spec.channels[c].blocks) {
      img.data[c].push_back(at);
      at += static_cast<std::uint32_t>(hdbfmt::kSize + 2 * b.samples.size());
    }
  }

  MainHeader h = spec.header;
  h.version = spec.version;
  if (!spec.keep_numberchannels) h.numberchannels = static_cast<std::uint16_t>(nch);
  if (!spec.keep_control_start)
    h.control_start = img.control_blocks.empty() ? 0 : img.control_blocks[0];
  EncodeMainHeader(h, &img.bytes);
  if (f110) EncodeExtendedBlock(spec.extended, hxtra110::kSize, &img.bytes);
  for (std::uint32_t c = 0; c < slots; ++c) {
    if (c >= nch) {
      PutZeros(&img.bytes, hchanfmt::kSize);
      continue;
    }
    ChannelHeader ch = spec.channels[c].header;
    if (!spec.channels[c].keep_first_block)
      ch.first_block = img.data[c].empty() ? 0 : img.data[c][0];
    EncodeChannelHeader(ch, &img.bytes);
  }
  if (!f104 && !f110) EncodeExtendedBlock(spec.extended, xsize, &img.bytes);
  for (const Bytes& b : cbs) img.bytes.insert(img.bytes.end(), b.begin(), b.end());
  for (std::uint32_t c = 0; c < nch; ++c) {
    const auto& blocks = spec.channels[c].blocks;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const RawDataBlock& b = blocks[i];
      DataBlockHeader d;
      d.size = b.size ? *b.size : static_cast<std::uint32_t>(hdbfmt::kSize + 2 * b.samples.size());
      d.next = i + 1 < blocks.size() ? img.data[c][i + 1] : 0;
      EncodeDataBlockHeader(d, &img.bytes);
      for (std::int16_t s : b.samples) PutInt16(&img.bytes, s);
    }
  }
  return img;
}

// A spec with sensible defaults: "RAWD", 256 samples per second, a client, the given version,
// and `nch` channels with scale 0.5 and no data.
inline RawSpec DefaultRawSpec(std::uint16_t version, std::size_t nch = 2) {
  RawSpec s;
  s.version = version;
  s.header.filetype = "RAWD";
  s.header.datecode = 733184;  // 22 May 2008
  s.header.timecode = 36000;   // 10:00:00
  s.header.clientcode = "C0042";
  s.header.clientname = "Test Client";
  s.header.machineid = 59999;
  s.header.clockrate = 256;
  s.header.formatstring = "CCIRI";
  s.extended.lcode = 5;
  s.extended.bsex = 'M';
  for (std::size_t c = 0; c < nch; ++c) {
    RawChannel ch;
    ch.header.rate_divisor = 1;
    ch.header.unused4 = 9999;
    ch.header.scale = 0.5;
    s.channels.push_back(ch);
  }
  return s;
}

// A site entry (group 4) for channel `ch`, and an event entry (group 15) of `kind`.
inline RawCbEntry RawSite(std::uint16_t ch, std::string label, std::uint32_t time = 0) {
  return {static_cast<std::uint16_t>(0x4000 + ch), time, std::move(label), std::nullopt};
}
inline RawCbEntry RawEvent(std::uint16_t kind, std::uint32_t time, std::string text = "") {
  return {static_cast<std::uint16_t>(0xF000 + kind * 16), time, std::move(text), std::nullopt};
}

}  // namespace corvane::testing

// Reads back what the conversion loop wrote: the header fields, each channel's scale and
// samples, the site labels and the comment. Test-only and trusting: it assumes the layout the
// writer produces and fails the calling test (through ParseRaw's result) on anything short.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "raw/layout.h"
#include "support/temp_dir.h"
#include "util/coding.h"

namespace corvane::testing {

// Holds what ParseRaw finds by loading the whole file and following its offsets. The version
// decides where the channel table and extended header lie, each table entry points to a block of
// samples, and the control offset leads to a run of entries with the labels and comment. Offsets
// taken from the file are checked against its size before use, and a bad one gives nullopt.
struct RawProbe {
  std::uint16_t version = 0;
  std::uint32_t datecode = 0;
  std::uint32_t timecode = 0;
  std::string code, name;
  std::uint16_t rate = 0;
  std::uint8_t bsex = 0;
  std::uint32_t jdob = 0;
  std::vector<double> scales;
  std::vector<std::vector<std::int16_t>> channels;
  std::vector<std::string> labels;  // by channel; "" where none
  std::string comment;
};

inline std::string CutAtNul(std::string s) {
  // Without a NUL, find gives npos and the whole text is kept.
  return s.substr(0, s.find('\0'));
}

inline std::optional<RawProbe> ParseRaw(const std::filesystem::path& path) {
  const std::string f = ReadFile(path);
  const auto* b = reinterpret_cast<const std::uint8_t*>(f.data());
  // Works in 64 bits, so adding two 32-bit values from the file cannot wrap round.
  const auto fits = [&](std::uint64_t at, std::uint64_t n) { return at + n <= f.size(); };
  if (!fits(0, 270) || f.substr(0, 4) != "RAWD") return std::nullopt;
  RawProbe p;
  p.version = DecodeFixed16(b + 4);
  p.datecode = DecodeFixed32(b + 6);
  p.timecode = DecodeFixed32(b + 10);
  p.code = CutAtNul(f.substr(14, 32));
  p.name = CutAtNul(f.substr(46, 64));
  p.rate = DecodeFixed16(b + 114);
  const std::uint16_t nchan = DecodeFixed16(b + 116);
  const std::uint32_t control = DecodeFixed32(b + 262);
  const std::uint32_t table = p.version == 110 ? raw::kChannelTable110 : raw::kChannelTable106;
  const std::uint32_t extended = p.version == 110 ? raw::hgfmt::kSize : raw::kExtended106;
  if (!fits(extended, 24)) return std::nullopt;
  p.bsex = b[extended + 2];
  p.jdob = DecodeFixed32(b + extended + 20);
  for (std::uint16_t c = 0; c < nchan; ++c) {
    // Entries are 20 bytes long, with the scale at 8 and the block offset at 16.
    const std::uint64_t at = table + 20ull * c;
    if (!fits(at, 20)) return std::nullopt;
    p.scales.push_back(DecodeDouble(b + at + 8));
    const std::uint32_t block = DecodeFixed32(b + at + 16);
    if (!fits(block, 14)) return std::nullopt;
    const std::uint32_t size = DecodeFixed32(b + block);
    // The size counts the block's own 14-byte head: 512 samples make 14 + 1,024 = 1,038. A smaller
    // value than 14 would wrap in the subtraction below.
    if (size < 14 || !fits(block, size)) return std::nullopt;
    std::vector<std::int16_t> s((size - 14) / 2);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = DecodeInt16(b + block + 14 + 2 * i);
    p.channels.push_back(std::move(s));
  }
  p.labels.assign(nchan, "");
  if (!fits(control, 8)) return std::nullopt;
  const std::uint32_t length = DecodeFixed32(b + control);
  if (!fits(control, length)) return std::nullopt;
  // The length includes the 8 bytes before the first entry.
  for (std::uint64_t at = control + 8; at + 16 <= control + length;) {
    const std::uint16_t len = DecodeFixed16(b + at);
    const std::uint16_t action = DecodeFixed16(b + at + 2);
    // Also keeps the loop moving, since a length of 0 would never advance it.
    if (len < 16) return std::nullopt;
    const std::string text = CutAtNul(f.substr(at + 8, len - 8));
    // The low four bits are the channel: 0x4001 labels channel 1.
    if ((action & 0xF000) == 0x4000 && (action & 0xF) < nchan) p.labels[action & 0xF] = text;
    if (action == 0xF000) p.comment = text;
    at += len;
  }
  return p;
}

}  // namespace corvane::testing

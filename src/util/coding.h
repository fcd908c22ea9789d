// Little-endian encoding and decoding of fixed-width integers and doubles.
//
// Encode* write exactly sizeof(T) bytes at dst; Put* append them to a byte buffer.
// Decode* read exactly sizeof(T) bytes at src: the caller guarantees they are there.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace corvane {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

// The low byte goes first whatever the machine's own order: 0x1234 is stored as 34 12.
inline void EncodeFixed16(std::uint8_t* dst, std::uint16_t v) {
  dst[0] = static_cast<std::uint8_t>(v);
  dst[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void EncodeFixed32(std::uint8_t* dst, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) dst[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void EncodeFixed64(std::uint8_t* dst, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) dst[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The bytes widen to int before the shift, so the high byte is not lost.
inline std::uint16_t DecodeFixed16(const std::uint8_t* src) {
  return static_cast<std::uint16_t>(src[0] | (src[1] << 8));
}
// Each byte is made an unsigned 32-bit value before its shift; as a plain int, a top byte of 0x80
// or more would reach the sign bit.
inline std::uint32_t DecodeFixed32(const std::uint8_t* src) {
  return static_cast<std::uint32_t>(src[0]) | (static_cast<std::uint32_t>(src[1]) << 8) |
         (static_cast<std::uint32_t>(src[2]) << 16) | (static_cast<std::uint32_t>(src[3]) << 24);
}
// Joins two 32-bit halves, the lower one first in memory.
inline std::uint64_t DecodeFixed64(const std::uint8_t* src) {
  return static_cast<std::uint64_t>(DecodeFixed32(src)) |
         (static_cast<std::uint64_t>(DecodeFixed32(src + 4)) << 32);
}
// Reads the unsigned bits as two's complement: FF FF gives -1.
inline std::int16_t DecodeInt16(const std::uint8_t* src) {
  return static_cast<std::int16_t>(DecodeFixed16(src));
}
// Takes the 64 bits as they are, with no numeric conversion; PutDouble is the reverse.
inline double DecodeDouble(const std::uint8_t* src) {
  return std::bit_cast<double>(DecodeFixed64(src));
}

inline void PutU8(Bytes* dst, std::uint8_t v) {
  dst->push_back(v);
}
// Goes through a local buffer so that the byte order is set in one place, EncodeFixed16.
inline void PutFixed16(Bytes* dst, std::uint16_t v) {
  std::uint8_t buf[2];
  EncodeFixed16(buf, v);
  dst->insert(dst->end(), buf, buf + 2);
}
inline void PutInt16(Bytes* dst, std::int16_t v) {
  PutFixed16(dst, static_cast<std::uint16_t>(v));
}
inline void PutFixed32(Bytes* dst, std::uint32_t v) {
  std::uint8_t buf[4];
  EncodeFixed32(buf, v);
  dst->insert(dst->end(), buf, buf + 4);
}
inline void PutFixed64(Bytes* dst, std::uint64_t v) {
  std::uint8_t buf[8];
  EncodeFixed64(buf, v);
  dst->insert(dst->end(), buf, buf + 8);
}
inline void PutDouble(Bytes* dst, double v) {
  PutFixed64(dst, std::bit_cast<std::uint64_t>(v));
}

// Appends `text` cut or NUL-padded to exactly `width` bytes.
inline void PutFixedText(Bytes* dst, std::string_view text, std::size_t width) {
  // The width counts bytes. With width 5, "abc" gets two NULs; with width 2 it becomes "ab" and
  // has no terminator.
  const std::size_t n = text.size() < width ? text.size() : width;
  dst->insert(dst->end(), reinterpret_cast<const std::uint8_t*>(text.data()),
              reinterpret_cast<const std::uint8_t*>(text.data()) + n);
  dst->insert(dst->end(), width - n, 0);
}
inline void PutZeros(Bytes* dst, std::size_t n) {
  dst->insert(dst->end(), n, 0);
}

// No copy is made, so the span is valid only as long as the text's storage.
inline ByteSpan AsBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
inline std::string_view AsText(ByteSpan b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace corvane

// A settings entry as bytes: the key's size and the value's size as variable-length numbers
// (seven bits a byte, low bits first, the top bit set on every byte but the last), then the
// key, then the value. An entry of a short key and a short value takes two bytes beside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace corvane::settings {

// The bytes a record of `key` and `value` takes.
std::size_t RecordSize(std::string_view key, std::string_view value);

// Writes the record of `key` and `value` at `out`, which has room for RecordSize bytes.
void EncodeRecord(char* out, std::string_view key, std::string_view value);

// The number at `in`, made by EncodeRecord, into *n; returns where it ends.
inline const char* DecodeVarint(const char* in, std::size_t* n) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*in++);
    value |= std::uint64_t{byte & 0x7fu} << shift;
    if (byte < 0x80) break;
  }
  *n = static_cast<std::size_t>(value);
  return in;
}

// The key and the value of the record at `in`, made by EncodeRecord.
inline std::pair<std::string_view, std::string_view> DecodeRecord(const char* in) {
  std::size_t key_size, value_size;
  // Sizes below 128 take one byte.
  if (static_cast<unsigned char>(in[0]) < 0x80 && static_cast<unsigned char>(in[1]) < 0x80) {
    key_size = static_cast<unsigned char>(in[0]);
    value_size = static_cast<unsigned char>(in[1]);
    in += 2;
  } else {
    in = DecodeVarint(in, &key_size);
    in = DecodeVarint(in, &value_size);
  }
  return {std::string_view(in, key_size), std::string_view(in + key_size, value_size)};
}

}  // namespace corvane::settings

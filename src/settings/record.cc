/*
 * Packs a key and a value behind their two sizes. RecordSize and EncodeRecord must agree byte for
 * byte, since the caller's buffer is sized by the first.
 */
#include "settings/record.h"

namespace corvane::settings {

namespace {

std::size_t VarintSize(std::uint64_t n) {
  std::size_t size = 1;
  for (; n >= 0x80; n >>= 7) ++size;
  return size;
}

char* EncodeVarint(char* out, std::uint64_t n) {
  // 300 becomes 0xAC 0x02: its low seven bits with the top bit set, then 2.
  for (; n >= 0x80; n >>= 7) *out++ = static_cast<char>((n & 0x7f) | 0x80);
  *out++ = static_cast<char>(n);
  return out;
}

}  // namespace

std::size_t RecordSize(std::string_view key, std::string_view value) {
  return VarintSize(key.size()) + VarintSize(value.size()) + key.size() + value.size();
}

void EncodeRecord(char* out, std::string_view key, std::string_view value) {
  out = EncodeVarint(out, key.size());
  out = EncodeVarint(out, value.size());
  // An empty view may hold a null pointer, which memcpy must not get.
  if (!key.empty()) std::memcpy(out, key.data(), key.size());
  if (!value.empty()) std::memcpy(out + key.size(), value.data(), value.size());
}

}  // namespace corvane::settings

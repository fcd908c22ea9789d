#include "settings/record.h"

namespace corvane::settings {

namespace {

std::size_t VarintSize(std::uint64_t n) {
  std::size_t size = 1;
  for (; n >= 0x80; n >>= 7) ++size;
  return size;
}

char* EncodeVarint(char* out, std::uint64_t n) {
  for (; n >= 0x80; n >>= 7) *out++ = static_cast<char>((n & 0x7f) | 0x80);
  *out++ = static_cast<char>(n);
  return out;
}

const char* DecodeVarint(const char* in, std::size_t* n) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*in++);
    value |= std::uint64_t{byte & 0x7fu} << shift;
    if (byte < 0x80) break;
  }
  *n = static_cast<std::size_t>(value);
  return in;
}

}  // namespace

std::size_t RecordSize(std::string_view key, std::string_view value) {
  return VarintSize(key.size()) + VarintSize(value.size()) + key.size() + value.size();
}

void EncodeRecord(char* out, std::string_view key, std::string_view value) {
  out = EncodeVarint(out, key.size());
  out = EncodeVarint(out, value.size());
  if (!key.empty()) std::memcpy(out, key.data(), key.size());
  if (!value.empty()) std::memcpy(out + key.size(), value.data(), value.size());
}

std::pair<std::string_view, std::string_view> DecodeRecord(const char* in) {
  std::size_t key_size, value_size;
  in = DecodeVarint(in, &key_size);
  in = DecodeVarint(in, &value_size);
  return {std::string_view(in, key_size), std::string_view(in + key_size, value_size)};
}

}  // namespace corvane::settings

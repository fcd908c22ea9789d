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

// The key and the value of the record at `in`, made by EncodeRecord.
std::pair<std::string_view, std::string_view> DecodeRecord(const char* in);

}  // namespace corvane::settings

/*
 * Makes GUID text and converts it to and from a 26-character base-32 form. Both directions work on
 * four groups of 40 bits, since ten hexadecimal digits and eight base-32 characters hold the same
 * number of bits. A GUID fills 128 of those 160 bits, and zero padding supplies the rest.
 */
#include "store/guid.h"

#include <array>
#include <cstdint>
#include <cstdio>

#ifdef _WIN32
#include <objbase.h>
#else
#include <uuid/uuid.h>
#endif

namespace corvane::store {

namespace {

// The 4-bit value of an upper- or lower-case hexadecimal digit, or -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The 5-bit value of a character of `conversion`, or -1.
int AlphabetValue(char c) {
  const std::size_t pos = conversion.find(c);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

}  // namespace

std::optional<std::string> getGUID() {
  char text[40];
#ifdef _WIN32
  GUID g;
  if (FAILED(CoCreateGuid(&g))) return std::nullopt;
  std::snprintf(text, sizeof text, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
#else
  uuid_t u;
  uuid_generate(u);
  uuid_unparse_upper(u, text);
#endif
  std::string out = "{";
  out += text;
  out += '}';
  return out;
}

std::optional<std::string> xconvert(std::string_view text) {
  std::string hex;
  for (char c : text) {
    const int v = HexValue(c);
    if (v >= 0) hex += conversion[static_cast<std::size_t>(v)];
    if (hex.size() == 40) break;  // later digits fall outside the four pieces
  }
  hex.append(8, '0');
  std::string out;
  for (std::size_t start = 0; start < 40; start += 10) {
    // 22 digits plus the padding make 30, so the fourth piece would start at the very end; 23
    // digits leave it one digit.
    if (start >= hex.size()) return std::nullopt;  // an empty piece
    const std::string_view piece = std::string_view(hex).substr(start, 10);
    std::uint64_t value = 0;
    for (char c : piece) value = value * 16 + static_cast<std::uint64_t>(HexValue(c));
    // Cuts the 40 bits into eight 5-bit values, highest first, by shifts of 35 down to 0.
    for (int i = 0; i < 8; ++i) out += conversion[(value >> ((7 - i) * 5)) & 31];
  }
  // 26 characters carry 130 bits: the 128 of the GUID and two more.
  out.resize(26);
  return out;
}

std::optional<std::string> convertx(std::string_view text) {
  for (char c : text)
    if (AlphabetValue(c) < 0) return std::nullopt;
  std::string padded(text);
  padded.append(6, '0');
  std::string hex;
  for (std::size_t start = 0; start < 32; start += 8) {
    std::uint64_t value = 0;
    // Even padded, a short text may not reach the later groups, which then stay 0.
    if (start < padded.size()) {
      for (char c : std::string_view(padded).substr(start, 8))
        value = value * 32 + static_cast<std::uint64_t>(AlphabetValue(c));
    }
    char digits[16];
    // Leading zeros matter: each group must give exactly ten digits for the cuts below to line up.
    std::snprintf(digits, sizeof digits, "%010llX", static_cast<unsigned long long>(value));
    hex += digits;
  }
  // "{" 8 "-" 4 "-" 4 "-" 4 "-" 12 "}" of the first 32 digits.
  std::string out = "{";
  std::size_t from = 0;
  for (std::size_t len : {8, 4, 4, 4, 12}) {
    if (from > 0) out += '-';
    out.append(hex, from, len);
    from += len;
  }
  out += '}';
  return out;
}

}  // namespace corvane::store

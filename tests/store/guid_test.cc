/*
 * Checks the conversion between a GUID in registry form and a compact text of 26 characters, five
 * bits to a character, in both directions. Fixed vectors cover known pairs, short input and
 * characters that are refused. Freshly made GUIDs and random bytes then go through xconvert and
 * back through convertx, which must return the starting text. For the random bytes the compact
 * text is also compared with a plain bit-by-bit encoder kept here, so an error that cancels out in
 * the round trip still shows.
 */
#include "store/guid.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <regex>
#include <set>
#include <string>

namespace corvane::store {
namespace {

const std::regex kRegistryForm(
    R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
// The last character carries only three GUID bits above two zero bits, so its value is a multiple
// of four: 0, 4, 8, 12 and so on up to 28, which are the eight characters listed.
const std::regex kCompactForm("[0-9A-HJ-NP-X]{25}[048CGLQU]");

std::string RegistryForm(const std::array<std::uint8_t, 16>& b) {
  // The text takes 32 digits, 4 hyphens, 2 braces and the closing null, 39 of the 40 bytes.
  char text[40];
  std::snprintf(text, sizeof text,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                b[14], b[15]);
  return text;
}

// Reference: the 128 bits followed by two zero bits, five bits per character.
std::string CompactByBits(const std::array<std::uint8_t, 16>& b) {
  std::string out;
  for (int group = 0; group < 26; ++group) {
    int value = 0;
    for (int k = 0; k < 5; ++k) {
      const int bit = group * 5 + k;
      // Bits count from the top of the first byte, matching the order in which RegistryForm prints
      // them. The 26 groups cover 130 bits, so bits 128 and 129 lie past the array and must be
      // taken as zero without reading it.
      const int v = bit < 128 ? (b[static_cast<std::size_t>(bit / 8)] >> (7 - bit % 8)) & 1 : 0;
      value = value * 2 + v;
    }
    out += conversion[static_cast<std::size_t>(value)];
  }
  return out;
}

TEST(Conversion, Alphabet) {
  EXPECT_EQ(conversion.size(), 32u);
  EXPECT_EQ(conversion.substr(0, 16), "0123456789ABCDEF");
  EXPECT_EQ(conversion.find('I'), std::string_view::npos);
  EXPECT_EQ(conversion.find('O'), std::string_view::npos);
}

TEST(Xconvert, Vectors) {
  // In the first row D55C begins with the bits 11010 10101, which are 26 and 21, hence S and M.
  // Case, braces, spaces, colons and hyphens make no difference. In the rows with extra digits,
  // the two high bits of the 33rd digit are used: F gives 3, while 3 gives 0.
  const struct {
    const char* guid;
    const char* compact;
  } cases[] = {
      {"{D55C72A9-F10D-4CF7-BEC3-1C6BE1AC0F90}", "SME75AFH1M6FFFN33HMW3B0FJ0"},
      {"{d55c72a9-f10d-4cf7-bec3-1c6be1ac0f90}", "SME75AFH1M6FFFN33HMW3B0FJ0"},
      {"D55C72A9F10D4CF7BEC31C6BE1AC0F90", "SME75AFH1M6FFFN33HMW3B0FJ0"},
      {" D55C72A9 F10D:4CF7 BEC3 1C6B-E1AC0F90 ", "SME75AFH1M6FFFN33HMW3B0FJ0"},
      {"{00000000-0000-0000-0000-000000000000}", "00000000000000000000000000"},
      {"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", "XXXXXXXXXXXXXXXXXXXXXXXXXU"},
      // A 33rd digit gives the last character its two low bits; later ones are lost.
      {"{D55C72A9-F10D-4CF7-BEC3-1C6BE1AC0F90}FFFF", "SME75AFH1M6FFFN33HMW3B0FJ3"},
      {"{D55C72A9-F10D-4CF7-BEC3-1C6BE1AC0F90}3FFF", "SME75AFH1M6FFFN33HMW3B0FJ0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.guid);
    EXPECT_EQ(xconvert(c.guid), std::optional<std::string>(c.compact));
  }
}

TEST(Xconvert, TooFewDigits) {
  const std::string digits = "D55C72A9F10D4CF7BEC31C6BE1AC0F90";
  for (std::size_t n = 0; n < 23; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(xconvert(digits.substr(0, n)), std::nullopt);
  }
  // 23 to 31 digits are short GUIDs: well formed, zero-filled.
  EXPECT_EQ(xconvert(digits.substr(0, 23)), xconvert(digits.substr(0, 23) + "000000000"));
  // At most nine of these letters are hexadecimal digits, well below the 23 that are needed.
  EXPECT_EQ(xconvert("{braces-and-dashes-only}"), std::nullopt);
}

TEST(Convertx, Vectors) {
  const struct {
    const char* compact;
    const char* guid;
  } cases[] = {
      {"SME75AFH1M6FFFN33HMW3B0FJ0", "{D55C72A9-F10D-4CF7-BEC3-1C6BE1AC0F90}"},
      {"00000000000000000000000000", "{00000000-0000-0000-0000-000000000000}"},
      {"XXXXXXXXXXXXXXXXXXXXXXXXXU", "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
      // The two low bits of the last character fall away.
      {"XXXXXXXXXXXXXXXXXXXXXXXXXX", "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
      {"", "{00000000-0000-0000-0000-000000000000}"},
      // A short text gives a short first piece: "1000000" is 1 x 32^6.
      {"1", "{00400000-0000-0000-0000-000000000000}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.compact);
    EXPECT_EQ(convertx(c.compact), std::optional<std::string>(c.guid));
  }
}

TEST(Convertx, OutsideTheAlphabet) {
  // Unlike xconvert, convertx skips nothing: lower case, braces and a space are refused, and so is
  // a wrong character in the 27th place, after a complete text.
  for (const char* text : {"SME75AFH1M6FFFN33HMW3B0FJI", "OME75AFH1M6FFFN33HMW3B0FJ0",
                           "sme75afh1m6fffn33hmw3b0fj0", "SME75AFH1M6FFFN33HMW3B0FJ0Y",
                           "{SME75AFH1M6FFFN33HMW3B0FJ0}", "SME75AFH 1M6FFFN33HMW3B0FJ0"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(convertx(text), std::nullopt);
  }
  // The explicit length keeps the null and the three letters after it in the view; without it the
  // view would end at "SME75", which holds only valid characters.
  EXPECT_EQ(convertx(std::string_view("SME75\0AFH", 9)), std::nullopt);
}

TEST(Guid, NewGuidsAreRegistryFormAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::optional<std::string> guid = getGUID();
    ASSERT_TRUE(guid.has_value());
    ASSERT_TRUE(std::regex_match(*guid, kRegistryForm)) << *guid;
    EXPECT_TRUE(seen.insert(*guid).second) << *guid;
    const std::optional<std::string> compact = xconvert(*guid);
    ASSERT_TRUE(compact.has_value());
    ASSERT_TRUE(std::regex_match(*compact, kCompactForm)) << *compact;
    // Equality needs upper-case digits from getGUID, since convertx writes upper case; the pattern
    // check above ensures that.
    EXPECT_EQ(convertx(*compact), guid);
  }
}

TEST(Guid, RoundTripOfAnyBits) {
  // The fixed seed gives the same 20000 GUIDs on every run, so a failure can be repeated.
  std::mt19937_64 rng(20151231);
  for (int i = 0; i < 20000; ++i) {
    std::array<std::uint8_t, 16> bytes;
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    const std::string guid = RegistryForm(bytes);
    const std::optional<std::string> compact = xconvert(guid);
    ASSERT_EQ(compact, CompactByBits(bytes)) << guid;
    ASSERT_TRUE(std::regex_match(*compact, kCompactForm)) << *compact;
    ASSERT_EQ(convertx(*compact), guid) << *compact;
  }
}

}  // namespace
}  // namespace corvane::store

/*
 * Pins the text helpers to exact results for small inputs, malformed ones included. Splitting and
 * digit parsing run through tables that print the failing input, while the other parsers and the
 * encoders are checked call by call. A refused number comes back as an empty optional, so zero
 * stays a real value.
 */
#include "util/text.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(SplitTest, KeepsEmptyPieces) {
  struct Case {
    std::string_view in;
    char sep;
    std::vector<std::string_view> want;
  };
  const Case cases[] = {
      {"", ' ', {""}},
      {"a b", ' ', {"a", "b"}},
      {"a  b", ' ', {"a", "", "b"}},
      {"X123 M 02-AUG-1951 X", ' ', {"X123", "M", "02-AUG-1951", "X"}},
      {"16.09.87", '.', {"16", "09", "87"}},
      {"a.", '.', {"a", ""}},
  };
  // Pieces number one more than separators: "a  b" holds two spaces and gives three pieces, so
  // later fields keep their index.
  for (const Case& c : cases) EXPECT_EQ(Split(c.in, c.sep), c.want) << c.in;
}

TEST(ParseTest, NumbersAsTheHeaderFieldsHoldThem) {
  EXPECT_EQ(ParseInt(" 42 "), 42);
  EXPECT_EQ(ParseInt("-1"), -1);
  EXPECT_EQ(ParseInt("+7"), 7);
  EXPECT_EQ(ParseInt(""), std::nullopt);
  EXPECT_EQ(ParseInt("4 2"), std::nullopt);
  EXPECT_EQ(ParseInt("1.5"), std::nullopt);
  EXPECT_EQ(ParseInt("++1"), std::nullopt);
  EXPECT_EQ(ParseInt("99999999999999999999"), std::nullopt);
  EXPECT_DOUBLE_EQ(*ParseDouble(" 500 "), 500.0);
  EXPECT_DOUBLE_EQ(*ParseDouble("-3.25e2"), -325.0);
  EXPECT_EQ(ParseDouble("abc"), std::nullopt);
  EXPECT_EQ(ParseDouble("1,5"), std::nullopt);
}

TEST(ParseTest, DigitsAreBareDigitsOfTheirLength) {
  struct Case {
    std::string_view in;
    std::size_t max_digits;
    std::optional<std::int64_t> want;
  };
  const Case cases[] = {
      {"0", 1, 0},
      {"07", 2, 7},
      {"123", 2, std::nullopt},  // longer than allowed
      {"", 4, std::nullopt},
      {" 1", 2, std::nullopt},  // no white space
      {"-1", 2, std::nullopt},  // no sign
      {"1a", 2, std::nullopt},
      {"999999999999999999", 20, 999999999999999999},
      {"9999999999999999999", 20, std::nullopt},  // would overflow
  };
  // A limit of 20 lets both long rows past the length check; nineteen nines fail on value, being
  // above 9223372036854775807.
  for (const Case& c : cases) EXPECT_EQ(ParseDigits(c.in, c.max_digits), c.want) << c.in;
}

TEST(EncodingTest, OutsideBytesAndLatin1) {
  EXPECT_EQ(BytesToUtf8("abc"), "abc");
  EXPECT_EQ(BytesToUtf8("J\xc3\xb8rn"), "J\xc3\xb8rn");  // valid UTF-8 kept
  EXPECT_EQ(BytesToUtf8("J\xf8rn"), "J\xc3\xb8rn");      // Latin-1 re-encoded
  EXPECT_EQ(Utf8ToLatin1("J\xc3\xb8rn"), "J\xf8rn");
  // U+20AC lies above 0xFF, so its three bytes become one "?".
  EXPECT_EQ(Utf8ToLatin1("\xe2\x82\xac"), "?");  // euro sign
  EXPECT_EQ(Utf8ToLatin1("a\xff"), "a?");        // malformed
}

}  // namespace
}  // namespace corvane

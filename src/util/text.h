// Small text helpers with the semantics the file formats rely on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// ASCII white space: space, \t, \n, \v, \f, \r.
bool IsSpace(char c);
std::string_view Strip(std::string_view s);
std::string_view LStrip(std::string_view s);
std::string_view RStrip(std::string_view s);

// Splits at every occurrence of `sep` (not collapsing runs): "a  b" at ' ' gives
// {"a", "", "b"}; an empty text gives {""}.
std::vector<std::string_view> Split(std::string_view s, char sep);
// Splits at runs of white space, dropping empty pieces.
std::vector<std::string_view> SplitWords(std::string_view s);

std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);

// Base-10 integer: optional white space, optional sign, one or more digits, optional white
// space. Nothing else is accepted. Values outside int64 give nullopt.
std::optional<std::int64_t> ParseInt(std::string_view s);
// A run of 1 to `max_digits` (at most 18) ASCII digits and nothing else, as a number.
std::optional<std::int64_t> ParseDigits(std::string_view s, std::size_t max_digits);
// Real number: optional white space, then a decimal number with optional sign, fraction and
// exponent (also "inf"/"nan"), then optional white space.
std::optional<double> ParseDouble(std::string_view s);

// Text from outside bytes: valid UTF-8 is kept as it is, anything else is taken as Latin-1 and
// re-encoded as UTF-8. Never fails.
std::string BytesToUtf8(std::string_view bytes);
// UTF-8 text to single Latin-1 bytes; characters Latin-1 lacks, and malformed sequences,
// become '?'.
std::string Utf8ToLatin1(std::string_view text);
// Lower-case hexadecimal digits, two per byte.
std::string HexText(std::string_view bytes);

// Latin-1 bytes to UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);

}  // namespace corvane

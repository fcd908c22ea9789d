// GUIDs and their compact text: the 128 bits in base 32 as 26 characters of `conversion`,
// instead of the 38-character registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::store {

// `conversion` [product name]
// The digits, then the letters A to X without I and O. A character's position is its 5-bit
// value; the first 16 are also the hexadecimal digits.
inline constexpr std::string_view conversion = "0123456789ABCDEFGHJKLMNPQRSTUVWX";

// `getGUID` [product name]
// A new GUID from the operating system's generator (libuuid on Linux, CoCreateGuid on
// Windows) in registry form with braces, upper case; nullopt when the generator fails.
std::optional<std::string> getGUID();

// `xconvert` [product name]
// The compact form of a GUID text. Case, braces, dashes and any other non-hexadecimal
// characters are ignored. nullopt when the text holds fewer than 23 hexadecimal digits; 23 to
// 31 digits give a well-formed but meaningless result. Of further digits only the top two bits
// of the 33rd count (in the last character), so the compact form of a GUID always ends in one
// of "048CGLQU".
std::optional<std::string> xconvert(std::string_view text);

// `convertx` [product name]
// The registry form (upper case) of a compact text. A text shorter than 26 characters is
// padded with "0"; characters past the 32nd are ignored. nullopt when the text holds any
// character outside `conversion` (lower-case letters included).
std::optional<std::string> convertx(std::string_view text);

}  // namespace corvane::store

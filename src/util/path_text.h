// File names as texts. Every text in this program is UTF-8, file names included; these two
// functions are the only crossings between such texts and std::filesystem::path.
//
// On Linux a path is its bytes and both are the identity. On Windows a path is UTF-16: the
// conversion is UTF-8 both ways (the standard library's own narrow conversion would use the
// ANSI code page, garble names it cannot spell, or throw).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane {

// The path a UTF-8 text names. On Windows a text that is not valid UTF-8 is taken in the ANSI
// code page, as the system would.
std::filesystem::path PathFromUtf8(std::string_view text);

// The path as UTF-8 text, for messages, listings and the details form. Never fails.
std::string PathToUtf8(const std::filesystem::path& path);

// The same with forward slashes as separators.
std::string GenericPathToUtf8(const std::filesystem::path& path);

}  // namespace corvane

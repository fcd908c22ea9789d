/*
 * Converts between UTF-8 text and paths. Off Windows the bytes pass through unchanged; on Windows
 * they go through char8_t strings, which the library takes as UTF-8, and each conversion has a
 * fallback for when the library throws.
 */
#include "util/path_text.h"

#include <exception>

namespace corvane {

namespace fs = std::filesystem;

#ifdef _WIN32
namespace {

// Only the character type changes here; the bytes are copied as they are.
std::string FromU8(const std::u8string& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

}  // namespace
#endif

fs::path PathFromUtf8(std::string_view text) {
#ifdef _WIN32
  try {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
  } catch (const std::exception&) {
    return fs::path(std::string(text));
  }
#else
  return fs::path(std::string(text));
#endif
}

std::string PathToUtf8(const fs::path& path) {
#ifdef _WIN32
  try {
    return FromU8(path.u8string());
  } catch (const std::exception&) {  // a lone surrogate in a Windows name
    return "(a file name that cannot be shown)";
  }
#else
  return path.string();
#endif
}

std::string GenericPathToUtf8(const fs::path& path) {
#ifdef _WIN32
  try {
    return FromU8(path.generic_u8string());
  } catch (const std::exception&) {
    return "(a file name that cannot be shown)";
  }
#else
  return path.generic_string();
#endif
}

}  // namespace corvane

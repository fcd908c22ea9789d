// Helpers for the settings tests: texts made of lines with the platform line end.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "settings/ini.h"

namespace corvane::settings {

// Each line followed by kLineEnd.
inline std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) out.append(line).append(kLineEnd);
  return out;
}

inline std::string Written(const Mapping& mapping,
                           std::optional<std::string_view> sorted = std::nullopt,
                           int* misnamed = nullptr) {
  std::string out;
  const int n = WriteConfigFD(&out, &mapping, sorted);
  if (misnamed != nullptr) *misnamed = n;
  return out;
}

}  // namespace corvane::settings

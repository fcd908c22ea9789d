#include "edf/edf_dates.h"

#include <cstdio>

#include "edf/edf_layout.h"
#include "util/text.h"

namespace corvane::edf {

namespace {

// printf into a std::string; the values here are bounded, so 64 bytes always suffice.
template <typename... Args>
std::string Format(const char* fmt, Args... args) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  return std::string(buf, n < 0 ? 0 : static_cast<std::size_t>(n));
}

}  // namespace

std::string convertdate(std::string_view text) {
  const std::vector<std::string_view> pieces = Split(text, '-');
  if (pieces.size() != 3) return "";
  const std::string month_text = ToUpper(pieces[1]);
  long long month = 1;
  for (std::size_t i = 0; i < engmos.size(); ++i) {
    if (engmos[i] == month_text) month = static_cast<long long>(i) + 1;
  }
  const std::optional<std::int64_t> day = ParseInt(pieces[0]);
  const std::optional<std::int64_t> year = ParseInt(pieces[2]);
  if (!day || !year) return "";
  return Format("%02lld/%02lld/%4lld", month, static_cast<long long>(*day),
                static_cast<long long>(*year));
}

std::optional<std::string> convertdotdate(std::string_view text) {
  const std::vector<std::string_view> pieces = Split(text, '.');
  if (pieces.size() != 3) return std::string();
  const std::optional<std::int64_t> yy = ParseInt(pieces[2]);
  // Bounded so the year arithmetic below cannot overflow; no real field comes near.
  if (!yy || *yy > 1'000'000'000 || *yy < -1'000'000'000) return std::nullopt;
  const std::int64_t year = *yy > 84 ? 1900 + *yy : 2000 + *yy;
  return std::string(pieces[1]) + "/" + std::string(pieces[0]) + "/" +
         Format("%4lld", static_cast<long long>(year));
}

std::string convertdottime(std::string_view text) {
  const std::vector<std::string_view> pieces = Split(text, '.');
  if (pieces.size() != 3) return "";
  return std::string(pieces[0]) + ":" + std::string(pieces[1]) + ":" + std::string(pieces[2]);
}

}  // namespace corvane::edf

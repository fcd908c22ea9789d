/*
 * Splits date and time texts at their separators and either rewrites the three pieces or says why
 * they name no real moment. Each converter of dotted text has a fault finder beside it, and an
 * empty fault alone does not mean a good text: it also comes back where the converter itself gives
 * an empty or null result, so a caller needs both answers. The two functions for dotted dates
 * share one year rule and so agree on the century.
 */
#include "edf/edf_dates.h"

#include <cstdio>

#include "edf/edf_layout.h"
#include "util/calendar.h"
#include "util/text.h"

namespace corvane::edf {

namespace {

// printf into a std::string; the values here are bounded, so 64 bytes always suffice.
template <typename... Args>
std::string Format(const char* fmt, Args... args) {
  char buf[64];
  // snprintf returns the untruncated length, which becomes the string's length, so a format must
  // stay within 63 characters. The longest here is three 64-bit numbers of up to 20 characters and
  // two slashes, 62 in all.
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  return std::string(buf, n < 0 ? 0 : static_cast<std::size_t>(n));
}

// The year "yy" stands for: 85..99 are 1985..1999, the rest 2000 + yy. nullopt when yy is not
// a whole number, or too far out for the arithmetic.
std::optional<std::int64_t> ClippedYear(std::string_view yy_text) {
  const std::optional<std::int64_t> yy = ParseInt(yy_text);
  // Bounded before the addition below, which could overflow for a number near the 64-bit limit.
  if (!yy || *yy > 1'000'000'000 || *yy < -1'000'000'000) return std::nullopt;
  return *yy > 84 ? 1900 + *yy : 2000 + *yy;
}

// Why piece `text` is not a whole number from `low` to `high`, named `what`; empty when it is.
std::string RangeFault(std::string_view text, const char* what, std::int64_t low,
                       std::int64_t high) {
  const std::optional<std::int64_t> v = ParseInt(text);
  if (!v)
    return "its " + std::string(what) + " \"" + std::string(text) + "\" is not a whole number";
  if (*v < low || *v > high) {
    return "its " + std::string(what) + " " + std::to_string(*v) + " is not " +
           std::to_string(low) + " to " + std::to_string(high);
  }
  return "";
}

}  // namespace

std::string convertdate(std::string_view text) {
  const std::vector<std::string_view> pieces = Split(text, '-');
  if (pieces.size() != 3) return "";
  const std::string month_text = ToUpper(pieces[1]);
  long long month = 1;
  for (std::size_t i = 0; i < engmos.size(); ++i) {
    // The index counts from 0, so "AUG" at index 7 gives month 8; without a match the initial 1
    // stays.
    if (engmos[i] == month_text) month = static_cast<long long>(i) + 1;
  }
  const std::optional<std::int64_t> day = ParseInt(pieces[0]);
  const std::optional<std::int64_t> year = ParseInt(pieces[2]);
  if (!day || !year) return "";
  // The year is padded with spaces, not zeros: 951 comes out as " 951".
  return Format("%02lld/%02lld/%4lld", month, static_cast<long long>(*day),
                static_cast<long long>(*year));
}

std::optional<std::string> convertdotdate(std::string_view text) {
  const std::vector<std::string_view> pieces = Split(text, '.');
  // An empty string, not nullopt: ReadEDFFacts refuses a file on nullopt but accepts an empty
  // date.
  if (pieces.size() != 3) return std::string();
  const std::optional<std::int64_t> year = ClippedYear(pieces[2]);
  if (!year) return std::nullopt;
  return std::string(pieces[1]) + "/" + std::string(pieces[0]) + "/" +
         Format("%4lld", static_cast<long long>(*year));
}

std::string StartDateFault(std::string_view text) {
  const std::vector<std::string_view> pieces = Split(text, '.');
  if (pieces.size() != 3) return "";
  const std::optional<std::int64_t> year = ClippedYear(pieces[2]);
  if (!year) return "";
  if (std::string f = RangeFault(pieces[0], "day", 1, 31); !f.empty()) return f;
  if (std::string f = RangeFault(pieces[1], "month", 1, 12); !f.empty()) return f;
  // Both dereferences rely on the two range checks above, which return early for a piece that does
  // not parse.
  const std::int64_t day = *ParseInt(pieces[0]), month = *ParseInt(pieces[1]);
  // Catches what the separate ranges let through: "30.02.15" passes both, but February 2015 has no
  // day 30.
  if (!DayNumber(*year, month, day)) {
    return "day " + std::to_string(day) + " of month " + std::to_string(month) + " of " +
           std::to_string(*year) + " does not exist";
  }
  return "";
}

std::string StartTimeFault(std::string_view text) {
  const std::vector<std::string_view> pieces = Split(text, '.');
  if (pieces.size() != 3) return "";
  if (std::string f = RangeFault(pieces[0], "hour", 0, 23); !f.empty()) return f;
  if (std::string f = RangeFault(pieces[1], "minute", 0, 59); !f.empty()) return f;
  // The last check's text is the answer itself, empty when the second is in range; 60 is refused.
  return RangeFault(pieces[2], "second", 0, 59);
}

std::string convertdottime(std::string_view text) {
  const std::vector<std::string_view> pieces = Split(text, '.');
  if (pieces.size() != 3) return "";
  // The pieces are copied without padding or checks, so "9.5.0" gives "9:5:0".
  return std::string(pieces[0]) + ":" + std::string(pieces[1]) + ":" + std::string(pieces[2]);
}

}  // namespace corvane::edf

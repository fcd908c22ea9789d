/*
 * Turns slash-separated date texts into calendar dates, day numbers and seconds of the day. The
 * public functions share DayNumberOf and differ in how they report a text it cannot read: two pass
 * on nullopt, one returns 0. Day numbers come from util/calendar, so a date goes from text to
 * number first and, where wanted, from number back to a date.
 */
#include "raw/dates.h"

#include <cmath>
#include <string>
#include <vector>

#include "util/calendar.h"
#include "util/text.h"

namespace corvane::raw {

namespace {

// Steps shared by _rawdb and rawdatetime: three pieces, with the short-year rule.
std::optional<std::int64_t> DayNumberOf(std::string_view text) {
  const std::vector<std::string_view> parts = Split(text, '/');
  if (parts.size() != 3) return std::nullopt;
  const auto month = ParseInt(parts[0]);
  const auto day = ParseInt(parts[1]);
  auto year = ParseInt(parts[2]);
  if (!month || !day || !year) return std::nullopt;
  // Three-digit years are shifted too: 108 becomes 2008.
  if (*year < 1900) *year += *year < 8 ? 2000 : 1900;
  return DayNumber(*year, *month, *day);
}

}  // namespace

std::optional<std::chrono::year_month_day> _rawdb(std::string_view text) {
  const auto dn = DayNumberOf(text);
  if (!dn) return std::nullopt;
  return DateOfDayNumber(*dn);
}

std::int64_t rawdateofbirth(std::string_view text) {
  return DayNumberOf(text).value_or(0);
}

std::optional<std::pair<std::int64_t, double>> rawdatetime(std::string_view text) {
  const std::vector<std::string_view> pieces = Split(text, ' ');
  const auto dn = DayNumberOf(pieces[0]);
  if (!dn) return std::nullopt;
  double seconds = 12 * 3600.0;
  if (pieces.size() > 1) {
    const std::vector<std::string_view> hms = Split(pieces[1], ':');
    if (hms.size() == 3) {
      const auto h = ParseInt(hms[0]);
      const auto m = ParseInt(hms[1]);
      const auto s = ParseDouble(hms[2]);
      // The isfinite test keeps an infinity or NaN out of the sum.
      if (!h || !m || !s || !std::isfinite(*s)) return std::nullopt;
      // 01:30:15.5 gives 3600 + 1800 + 15.5 = 5415.5.
      seconds = static_cast<double>(*h) * 3600.0 + static_cast<double>(*m) * 60.0 + *s;
    }
  }
  return std::make_pair(*dn, seconds);
}

}  // namespace corvane::raw

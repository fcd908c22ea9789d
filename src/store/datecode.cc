/*
 * Turns date text into an integer code in two steps that a caller chains. reformat_date rewrites a
 * slash-separated date as fixed columns; datecode cuts those columns, checks them and packs the
 * result through DateCodeOf. Absent text passes through the first step as nullopt and makes the
 * second take the current day, while empty text passes as "0" and yields 0.
 */
#include "store/datecode.h"

#include <cstdio>
#include <vector>

#include "util/calendar.h"
#include "util/text.h"

namespace corvane::store {

namespace {

// Python-style int() of a slice: nullopt when it is not a whole number (an empty slice
// included).
std::optional<std::int64_t> IntOf(std::string_view s) {
  return ParseInt(s);
}

std::string_view Slice(std::string_view s, std::size_t from, std::size_t to) {
  // A start past the end gives an empty slice, where substr could throw, so a short text such as
  // "2015" ends as "Bad day".
  if (from >= s.size()) return {};
  return s.substr(from, to - from);
}

}  // namespace

std::expected<std::optional<std::string>, MyError> reformat_date(
    std::optional<std::string_view> text) {
  if (!text) return std::optional<std::string>();
  if (text->empty()) return std::optional<std::string>("0");
  const std::vector<std::string_view> pieces = Split(*text, '/');
  if (pieces.size() != 3) return Fail("Bad string date");
  const std::optional<std::int64_t> month = IntOf(pieces[0]);
  const std::optional<std::int64_t> day = IntOf(pieces[1]);
  std::optional<std::int64_t> year = IntOf(pieces[2]);
  if (!month || !day || !year) return Fail("Bad string date");
  // Zero is left alone; 15 becomes 2015, and 1999 becomes 3999, which datecode then rejects.
  if (*year != 0 && *year < 2000) *year += 2000;
  char buf[80];  // three 64-bit numbers with signs
  std::snprintf(buf, sizeof buf, "%4lld%02lld%02lld", static_cast<long long>(*year),
                static_cast<long long>(*month), static_cast<long long>(*day));
  return std::optional<std::string>(buf);
}

std::int64_t DateCodeOf(int year, unsigned month, unsigned day) {
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                         std::chrono::day(day)};
  // 512 exceeds the 366 days of a year, so the two parts never overlap: 16 September 2015 is day
  // 259, giving 15 x 512 + 259 = 7939. Adding 100 keeps a negative year's remainder from going
  // below 0.
  return static_cast<std::int64_t>(((year % 100) + 100) % 100) * 512 + DayOfYear(date);
}

std::int64_t TodayDateCode() {
  const std::chrono::year_month_day today = LocalToday();
  return DateCodeOf(static_cast<int>(today.year()), static_cast<unsigned>(today.month()),
                    static_cast<unsigned>(today.day()));
}

std::expected<std::int64_t, MyError> datecode(std::optional<std::string_view> yyyymmdd) {
  if (!yyyymmdd) return TodayDateCode();
  const std::string_view text = *yyyymmdd;
  // Must come before the slicing: the "0" made from an empty date has no day column and would
  // fail.
  if (IntOf(text) == 0) return 0;
  const std::optional<std::int64_t> year = IntOf(Slice(text, 0, 4));
  const std::optional<std::int64_t> month = IntOf(Slice(text, 4, 6));
  const std::optional<std::int64_t> day = IntOf(Slice(text, 6, text.size()));
  if (!day || *day < 1 || *day > 31) return Fail("Bad day");
  if (!month || *month < 1 || *month > 12) return Fail("Bad month");
  std::int64_t y = year.value_or(0);
  if (y == 2038 || y == 2039) y = 2037;
  if (!year || y < 2003 || y > 2037) return Fail("Bad year");
  // The first of the month always exists; the day runs on from there.
  const std::optional<std::int64_t> first = DayNumber(y, *month, 1);
  if (!first) return Fail("Bad year");
  // December has 31 days, so the run-on never reaches another year.
  const std::chrono::year_month_day date = DateOfDayNumber(*first + *day - 1);
  return DateCodeOf(static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                    static_cast<unsigned>(date.day()));
}

}  // namespace corvane::store

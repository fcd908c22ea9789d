/*
 * Converts between calendar dates and absolute day numbers, and reads the local clock. The
 * arithmetic runs through std::chrono's sys_days, which counts from 1970, so kUnixEpochDayNumber
 * is added or subtracted on the way. DayNumber refuses impossible dates, while DateOfDayNumber
 * makes no range check.
 */
#include "util/calendar.h"

#include <cstdio>
#include <ctime>

namespace corvane {

using namespace std::chrono;

std::optional<std::int64_t> DayNumber(std::int64_t y, std::int64_t m, std::int64_t d) {
  // The ranges are checked before the narrowing casts, which could otherwise turn a huge value
  // into a plausible one.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  const year_month_day ymd{year{static_cast<int>(y)}, month{static_cast<unsigned>(m)},
                           day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd}.time_since_epoch().count() + kUnixEpochDayNumber;
}

year_month_day DateOfDayNumber(std::int64_t day_number) {
  return year_month_day{sys_days{days{day_number - kUnixEpochDayNumber}}};
}

int DayOfYear(const year_month_day& date) {
  const sys_days jan1{date.year() / January / 1};
  return static_cast<int>((sys_days{date} - jan1).count()) + 1;
}

namespace {
std::tm LocalTm() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return tm;
}
}  // namespace

year_month_day LocalToday() {
  const std::tm tm = LocalTm();
  // tm counts years from 1900 and months from 0.
  return year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
         day{static_cast<unsigned>(tm.tm_mday)};
}

double LocalNowMjd() {
  const std::tm tm = LocalTm();
  const year_month_day today = year{tm.tm_year + 1900} /
                               month{static_cast<unsigned>(tm.tm_mon + 1)} /
                               day{static_cast<unsigned>(tm.tm_mday)};
  const std::int64_t dn = sys_days{today}.time_since_epoch().count() + kUnixEpochDayNumber;
  const double secs = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec;
  // A time of 18:00 adds 64800 / 86400 = 0.75 to the whole days.
  return static_cast<double>(dn - kMjdEpochDayNumber) + secs / 86400.0;
}

std::string IsoDateTime(std::int64_t day_number, std::int64_t seconds_of_day) {
  // 90000 seconds become one day and 3600 seconds, shown as 01:00:00 of the next day; a negative
  // count is shown as midnight of the given day.
  const std::int64_t carry = seconds_of_day >= 0 ? seconds_of_day / 86400 : 0;
  const std::int64_t secs = seconds_of_day >= 0 ? seconds_of_day % 86400 : 0;
  const year_month_day ymd = DateOfDayNumber(day_number + carry);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                static_cast<int>(secs % 60));
  return buf;
}

}  // namespace corvane

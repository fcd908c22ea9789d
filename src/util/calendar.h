// Proleptic Gregorian calendar arithmetic on absolute day numbers (1 = 1 January of year 1,
// so 733184 = 22 May 2008), as stored in recordings.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// Day number of 1 January 1970.
inline constexpr std::int64_t kUnixEpochDayNumber = 719163;

// The day number of a valid date; nullopt when the date does not exist (30 February, month 13)
// or lies outside years 1..9999.
std::optional<std::int64_t> DayNumber(std::int64_t year, std::int64_t month, std::int64_t day);
std::chrono::year_month_day DateOfDayNumber(std::int64_t day_number);

// 1 for 1 January.
int DayOfYear(const std::chrono::year_month_day& date);

// Today in the local time zone.
std::chrono::year_month_day LocalToday();
// Now as a Modified Julian Day number (days since 17 November 1858, with the fraction), in
// local time.
double LocalNowMjd();
inline constexpr std::int64_t kMjdEpochDayNumber = 678576;  // 17 November 1858

// 'YYYY-MM-DD HH:MM:SS' for a day number and seconds of day (seconds past a day carry on).
std::string IsoDateTime(std::int64_t day_number, std::int64_t seconds_of_day);

}  // namespace corvane

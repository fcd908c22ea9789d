// The date helpers behind the day numbers a recording stores.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace corvane::raw {

// `_rawdb` [product name]
// The Gregorian date of an "MM/DD/YYYY" text: exactly three pieces at "/", read as month, day
// and year. A year below 1900 is short: below 8 it means 2000 + year, else 1900 + year
// ('7' is 2007, '8' is 1908, '99' is 1999). nullopt when the text is not such a date.
std::optional<std::chrono::year_month_day> _rawdb(std::string_view text);

// `rawdateofbirth` [product name]
// The absolute day number of an "MM/DD/YYYY" text, or 0 when it cannot be read as a date.
std::int64_t rawdateofbirth(std::string_view text);

// `rawdatetime` [product name]
// 'MM/DD/YYYY hh:mm:ss' to (absolute day number, seconds of day). A time that is not three
// pieces at ":" means noon. nullopt when the date part, or a three-piece time, cannot be read.
std::optional<std::pair<std::int64_t, double>> rawdatetime(std::string_view text);

}  // namespace corvane::raw

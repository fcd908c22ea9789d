// File-name date codes of the client store: a day within a century as (year mod 100) x 512 +
// day of the year, where 1 January is day 1.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace corvane::store {

// `MyError` [product name]
// Why a date code could not be formed: the libraries' Error, code 0, whose `message` is one of
// "Bad string date", "Bad day", "Bad month", "Bad year".
using MyError = corvane::Error;

// `reformat_date` [product name]
// "MM/DD/YYYY" (month and day need not be zero-padded) to 'YYYYMMDD': the year right-aligned
// in four places, month and day as two zero-padded digits. A year that is not 0 and below 2000
// gets 2000 added, so "9/16/15" gives "20150916".
//   absent text            -> nullopt (datecode then gives today's code)
//   empty text             -> "0"     (the number 0; datecode gives 0)
//   not three "/" pieces, or a piece that is not an integer -> "Bad string date"
std::expected<std::optional<std::string>, MyError> reformat_date(
    std::optional<std::string_view> text);

// `datecode` [product name]
// 'YYYYMMDD' to its date code. Absent text gives today's code (local calendar); a text that
// reads as the integer 0 gives 0. Otherwise the year is characters 1-4, the month 5-6 and the
// day 7 to the end. Checked in this order: day outside 1..31 (or unreadable) -> "Bad day",
// month outside 1..12 -> "Bad month"; 2038 and 2039 count as 2037; a year outside
// 2003..2037 -> "Bad year". A day past the end of its month runs on into the next month
// (30 February 2015 is 2 March 2015).
std::expected<std::int64_t, MyError> datecode(std::optional<std::string_view> yyyymmdd);

// The code of today in the local calendar.
std::int64_t TodayDateCode();

// The code of a valid calendar date, without the year checks of datecode.
std::int64_t DateCodeOf(int year, unsigned month, unsigned day);

}  // namespace corvane::store

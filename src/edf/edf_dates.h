// The EDF date and time texts, turned into the "MM/DD/YYYY" and 'hh:mm:ss' texts of the import
// details.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::edf {

// `convertdate` [product name]
// "dd-MMM-yyyy" (the EDF+ patient birthdate) to "MM/DD/YYYY": month and day as two digits, the
// year right-aligned in at least four places; '02-AUG-1951' gives '08/02/1951'. A month not in
// `engmos` (matched in upper case) counts as January. Empty when the text does not split into
// exactly three pieces at "-" (so the placeholder "X" gives empty), or when the day or the year
// is not a whole number.
std::string convertdate(std::string_view text);

// `convertdotdate` [product name]
// "dd.mm.yy" (the EDF start date) to "MM/DD/YYYY": '16.09.87' gives '09/16/1987', '3.7.10' gives
// '7/3/2010'. Day and month are used as written; years 85..99 are 1985..1999, the rest
// 2000 + yy. Empty when the text does not split into exactly three pieces at "."; nullopt when it
// does but the year piece is not a whole number (such as the "yy" EDF+ allows after 2084).
std::optional<std::string> convertdotdate(std::string_view text);

// Why a start date "dd.mm.yy" of three pieces names no day of the calendar: a day or month
// that is not a whole number, a month outside 1..12, or a day its month does not have
// ("30.02.15"); the year is read as convertdotdate reads it. Empty when the date names a day,
// when the text does not split into three pieces (convertdotdate makes that an empty date) or
// when the year piece is not a whole number (convertdotdate's nullopt).
std::string StartDateFault(std::string_view text);

// Why a start time "hh.mm.ss" of three pieces is no time of day: a piece that is not a whole
// number, an hour outside 0..23, a minute or second outside 0..59 ("99.99.99"). Empty when it
// is one, or when the text does not split into three pieces (convertdottime makes that an
// empty time).
std::string StartTimeFault(std::string_view text);

// `convertdottime` [product name]
// "hh.mm.ss" to 'hh:mm:ss'; empty when the text does not split into exactly three pieces at ".".
std::string convertdottime(std::string_view text);

}  // namespace corvane::edf

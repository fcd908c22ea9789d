#include <gtest/gtest.h>

#include "edf/edf_dates.h"

namespace corvane::edf {
namespace {

TEST(ConvertDate, PatientBirthdates) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"02-AUG-1951", "08/02/1951"},
      {"02-aug-1951", "08/02/1951"},  // matched in upper case
      {"2-DEC-2001", "12/02/2001"},
      {"02-FOO-1951", "01/02/1951"},  // unknown month counts as January
      {"02-AUG-51", "08/02/  51"},    // year right-aligned in four places
      {"02-AUG-12345", "08/02/12345"},
      {"X", ""},
      {"", ""},
      {"02-AUG", ""},
      {"02-AUG-1951-X", ""},
      {"xx-AUG-1951", ""},  // day or year that is not a number: no birthdate
      {"02-AUG-yyyy", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(convertdate(in), want) << in;
}

TEST(ConvertDotDate, StartDatesWithClippingYear) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"16.09.87", "09/16/1987"},
      {"3.7.10", "7/3/2010"},
      {"01.01.85", "01/01/1985"},
      {"31.12.84", "12/31/2084"},
      {"01.01.00", "01/01/2000"},
      {"31.12.99", "12/31/1999"},
      {"16.09", ""},
      {"", ""},
      {"16.09.87.1", ""},
  };
  for (const auto& [in, want] : cases) {
    const std::optional<std::string> got = convertdotdate(in);
    ASSERT_TRUE(got.has_value()) << in;
    EXPECT_EQ(*got, want) << in;
  }
  // Three pieces whose year is not a number (EDF+ writes "yy" after 2084).
  EXPECT_EQ(convertdotdate("01.01.yy"), std::nullopt);
  EXPECT_EQ(convertdotdate("01.01."), std::nullopt);
}

TEST(ConvertDotTime, ThreePiecesOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"20.35.00", "20:35:00"}, {"0.0.0", "0:0:0"}, {"20.35", ""}, {"", ""}, {"1.2.3.4", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(convertdottime(in), want) << in;
}

// Only a date that names no day is at fault; shapes convertdotdate makes empty or refuses are
// its own business.
TEST(StartDateFault, DaysTheCalendarDoesNotHave) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"16.09.15", ""},
      {"3.7.10", ""},
      {"29.02.16", ""},  // a leap year
      {"31.12.84", ""},
      {"01.01.85", ""},
      {"16.09", ""},     // not three pieces: an empty date
      {"16.09.yy", ""},  // the year is convertdotdate's to refuse
      {"29.02.15", "day 29 of month 2 of 2015 does not exist"},
      {"31.04.15", "day 31 of month 4 of 2015 does not exist"},
      {"32.01.15", "its day 32 is not 1 to 31"},
      {"00.01.15", "its day 0 is not 1 to 31"},
      {"01.13.15", "its month 13 is not 1 to 12"},
      {"01.00.15", "its month 0 is not 1 to 12"},
      {"99.99.99", "its day 99 is not 1 to 31"},
      {"aa.09.15", "its day \"aa\" is not a whole number"},
      {"16.Sep.15", "its month \"Sep\" is not a whole number"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(StartDateFault(in), want) << in;
}

TEST(StartTimeFault, TimesOfDayOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"00.00.00", ""},
      {"23.59.59", ""},
      {"20.35.00", ""},
      {"20.35", ""},  // not three pieces: an empty time, taken as noon
      {"", ""},
      {"24.00.00", "its hour 24 is not 0 to 23"},
      {"99.99.99", "its hour 99 is not 0 to 23"},
      {"-1.00.00", "its hour -1 is not 0 to 23"},
      {"23.60.00", "its minute 60 is not 0 to 59"},
      {"23.59.60", "its second 60 is not 0 to 59"},
      {"aa.bb.cc", "its hour \"aa\" is not a whole number"},
      {"20.35.5x", "its second \"5x\" is not a whole number"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(StartTimeFault(in), want) << in;
}

}  // namespace
}  // namespace corvane::edf

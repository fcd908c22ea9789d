/*
 * Pins the day count, in which 1 January of year 1 is day 1, and the text made from a day number
 * and a count of seconds.
 */
#include "util/calendar.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(CalendarTest, AbsoluteDayNumbers) {
  EXPECT_EQ(DayNumber(1, 1, 1), 1);
  EXPECT_EQ(DayNumber(2008, 5, 22), 733184);
  EXPECT_EQ(DayNumber(1970, 1, 1), kUnixEpochDayNumber);
  EXPECT_EQ(DayNumber(2015, 2, 30), std::nullopt);
  EXPECT_EQ(DayNumber(2015, 13, 1), std::nullopt);
  EXPECT_EQ(DayNumber(0, 1, 1), std::nullopt);
  const auto d = DateOfDayNumber(733184);
  EXPECT_EQ(d, std::chrono::year{2008} / 5 / 22);
  EXPECT_EQ(DayOfYear(std::chrono::year{2015} / 9 / 16), 259);
  EXPECT_EQ(DayOfYear(std::chrono::year{2016} / 12 / 31), 366);
}

TEST(CalendarTest, IsoText) {
  EXPECT_EQ(IsoDateTime(733184, 74100), "2008-05-22 20:35:00");
  // 86461 seconds are one day and 61 seconds, so the excess carries into the next date.
  EXPECT_EQ(IsoDateTime(733184, 86400 + 61), "2008-05-23 00:01:01");
}

}  // namespace
}  // namespace corvane

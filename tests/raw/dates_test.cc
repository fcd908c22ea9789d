/*
 * Checks, in tables of cases, how dates of birth and recording start times are read from text: an
 * unusable birth date gives 0, an unusable start time gives no value.
 */
#include "raw/dates.h"

#include <gtest/gtest.h>

#include "util/calendar.h"

namespace corvane::raw {
namespace {

TEST(RawDateOfBirthTest, Cases) {
  struct Case {
    std::string_view text;
    std::optional<std::int64_t> want;  // nullopt: 0
  };
  // One-digit years split between 7 and 8: 7 becomes 2007, 8 becomes 1908.
  const Case cases[] = {
      {"5/6/2004", DayNumber(2004, 5, 6)},
      {"1/2/3", DayNumber(2003, 1, 2)},
      {"1/2/7", DayNumber(2007, 1, 2)},
      {"1/2/8", DayNumber(1908, 1, 2)},
      {"1/2/99", DayNumber(1999, 1, 2)},
      {"05/06/2004", DayNumber(2004, 5, 6)},
      {"2/30/2004", std::nullopt},
      {"13/40/2000", std::nullopt},
      {"5-6-2004", std::nullopt},
      {"", std::nullopt},
      {"a/b/c", std::nullopt},
      {"1/2/3/4", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(rawdateofbirth(c.text), c.want.value_or(0)) << c.text;
}

TEST(RawDateTimeTest, Cases) {
  const auto day = *DayNumber(1987, 9, 16);
  // The time is in seconds from midnight: 20 * 3600 + 35 * 60 = 74100.
  EXPECT_EQ(rawdatetime("09/16/1987 20:35:00"), std::make_pair(day, 74100.0));
  EXPECT_EQ(rawdatetime("09/16/1987 12.00.00"), std::make_pair(day, 43200.0));
  EXPECT_EQ(rawdatetime("09/16/1987 20:35:00.5 extra"), std::make_pair(day, 74100.5));
  // A missing time of day means noon, 43200, but a missing date gives nothing.
  EXPECT_EQ(rawdatetime("09/16/1987"), std::make_pair(day, 43200.0));
  EXPECT_EQ(rawdatetime(" 20:35:00"), std::nullopt);
  EXPECT_EQ(rawdatetime("09-16-1987 20:35:00"), std::nullopt);
  EXPECT_EQ(rawdatetime("09/16/1987 aa:35:00"), std::nullopt);
}

}  // namespace
}  // namespace corvane::raw

/*
 * Checks the two steps that turn a slash-separated month/day/year date into a number:
 * reformat_date rewrites it with the year first, and datecode packs that text as the two-digit
 * year times 512 plus the day of the year. Tables of inputs drive each step alone, with refusals
 * compared by their message, and the last test chains the two. An absent date passes through the
 * first step and becomes today's code in the second, while an empty one ends as 0.
 */
#include "store/datecode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "util/calendar.h"

namespace corvane::store {
namespace {

std::optional<std::string> Some(const char* s) {
  return std::string(s);
}

TEST(ReformatDate, Cases) {
  const struct {
    std::optional<std::string> text;
    std::optional<std::string> want;  // nullopt: nothing
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"", Some("0")},
      {"9/16/2015", Some("20150916")},
      {"09/16/2015", Some("20150916")},
      {"9/16/15", Some("20150916")},  // two-digit years are 20xx
      {"1/2/3", Some("20030102")},
      {"12/31/1999", Some("39991231")},  // below 2000 gets 2000 added, whatever it was
      {"2/30/2015", Some("20150230")},   // not checked here
      {"0/0/0", Some("   00000")},       // year 0 stays 0, right-aligned
      {" 9/ 16 /2015 ", Some("20150916")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("<absent>"));
    auto got = reformat_date(c.text);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    // The result has two layers: the outer one tells whether the text could be read, the inner one
    // is nullopt for an absent date, which is not an error.
    EXPECT_EQ(*got, c.want);
  }
}

TEST(ReformatDate, BadStringDate) {
  // A date needs exactly three numeric parts split by slashes. "//" has three empty parts and is
  // refused, although a wholly empty text is accepted in the table above.
  for (const char* text : {"9/16", "9-16-2015", "9/16/2015/1", "/", "a/b/c", "9/16/20x5", "//"}) {
    SCOPED_TRACE(text);
    auto got = reformat_date(std::string_view(text));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, "Bad string date");
  }
}

TEST(Datecode, Codes) {
  // 512 is larger than the highest day number, 366, so the day never spills into the year:
  // 20160229 is 16 x 512 + 60 = 8252.
  const struct {
    const char* text;
    std::int64_t want;
  } cases[] = {
      {"20150916", 7939},  // 15 x 512 + 259
      {"20190928", 9999},
      {"20190929", 10000},  // five digits from here on
      {"20150230", 7741},   // runs on to 2 March 2015
      {"20150431", 7801},   // 1 May
      {"20160229", 8252},   // leap day
      {"20370229", 37 * 512 + 60},
      {"20391231", 19309},  // 2039 counts as 2037
      {"20381231", 19309},
      {"20390229", 37 * 512 + 60},  // 2037 has no 29 February
      {"20030101", 1537},
      {"20151231", 8045},
      {"20161231", 8558},   // day 366
      {"20151231 ", 8045},  // the day reads as an integer with white space
      {"0", 0},
      {"00000000", 0},
      {"   00000", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = datecode(std::string_view(c.text));
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(*got, c.want);
  }
}

TEST(Datecode, Errors) {
  // The rows fix the accepted years as 2003 to 2039 and the order of the checks: in "" all three
  // parts are missing and in "2015" both month and day, yet the day is the one reported.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"20021231", "Bad year"},  {"20400101", "Bad year"},  {"39991231", "Bad year"},
      {"   00101", "Bad year"},  {"20150100", "Bad day"},   {"20150132", "Bad day"},
      {"201501", "Bad day"},     {"2015", "Bad day"},       {"20150001", "Bad month"},
      {"20151301", "Bad month"}, {"2015xx01", "Bad month"}, {"abcd0101", "Bad year"},
      {"", "Bad day"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = datecode(std::string_view(c.text));
    ASSERT_FALSE(got.has_value()) << *got;
    EXPECT_EQ(got.error().message, c.message);
  }
}

TEST(Datecode, AbsentIsToday) {
  // Today's code is taken on both sides of the call, so the test still holds if midnight passes in
  // between.
  const std::int64_t before = TodayDateCode();
  auto got = datecode(std::nullopt);
  const std::int64_t after = TodayDateCode();
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(*got == before || *got == after);
  const auto today = LocalToday();
  const std::int64_t want = (static_cast<int>(today.year()) % 100) * 512 + DayOfYear(today);
  EXPECT_TRUE(want == before || want == after);
}

TEST(Datecode, ThroughReformat) {
  const struct {
    const char* date;
    std::int64_t want;
  } cases[] = {
      {"9/16/2015", 7939}, {"9/28/19", 9999}, {"2/30/2015", 7741}, {"12/31/2039", 19309}, {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    auto text = reformat_date(std::string_view(c.date));
    ASSERT_TRUE(text.has_value());
    // 9/28/19 arrives here as 20190928 and gives 19 x 512 + 271 = 9999.
    auto got = datecode(*text);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(*got, c.want);
  }
  // Years before 2000 are taken as 2000 later, far beyond the range.
  auto old = datecode(*reformat_date(std::string_view("1/1/1999")));
  ASSERT_FALSE(old.has_value());
  EXPECT_EQ(old.error().message, "Bad year");
}

}  // namespace
}  // namespace corvane::store

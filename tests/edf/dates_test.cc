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

}  // namespace
}  // namespace corvane::edf

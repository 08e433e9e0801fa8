/*
 * Pins the compact day and timestamp texts and their dashed form, with fixed inputs except for the
 * current time.
 */
#include "config/date_text.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(DateTextTest, CompactTextsOfAGivenTime) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so month 3 is April.
  t.tm_year = 2013 - 1900;
  t.tm_mon = 3;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 7;
  t.tm_sec = 3;
  EXPECT_EQ(FormatDayText(t), "20130405");
  EXPECT_EQ(FormatTimestampText(t), "20130405090703");
}

TEST(DateTextTest, NowTextsAreLocalAndConsistent) {
  // Day first: midnight in between then shows as 000000 in the later timestamp.
  const std::string day = GetTodayText();
  const std::string now = GetNowText();
  ASSERT_EQ(day.size(), 8u);
  ASSERT_EQ(now.size(), 14u);
  // Unless midnight passed between the two calls, the timestamp starts with the day.
  if (now.substr(8, 6) != "000000") {
    EXPECT_EQ(now.substr(0, 8), day);
  }
}

TEST(DateTextTest, FormatCompactDateTime) {
  // From 8 characters on, dashes follow characters 4 and 6 whatever these are; ten digits are no
  // full time, so 0509 stays together.
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"20130405", "2013-04-05"},
      {"201304050907", "2013-04-05 09:07"},
      {"20130405090703", "2013-04-05 09:07:03"},
      {"2013040509", "2013-04-0509"},
      {"2013-04-05", "2013--0-4-05"},
      {"2013040", "2013040"},
      {"", ""},
      {"二〇一三年四月五日", "二〇一三-年四-月五日"},  // positions count characters
  };
  for (const auto& c : cases) EXPECT_EQ(FormatCompactDateTime(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace tavrel

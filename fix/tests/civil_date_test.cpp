#include "civil_date.h"

#include <gtest/gtest.h>

// Held against a plain walk day by day from 1970-01-01, both ways, over
// years either side of it (the 400-year eras and negative days included),
// in both widths the callers use.
template <class Int>
void walk_days(Int first_year, Int last_year) {
  Int days = 0;
  // Back from 1970 to the first year, then forward to the last.
  for (Int y = 1969; y >= first_year; --y) days -= is_leap_year(y) ? 366 : 365;
  for (Int year = first_year; year <= last_year; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= days_in_month(year, month); ++day, ++days) {
        ASSERT_EQ(days_from_civil(year, month, day), days) << year << '-' << month << '-' << day;
        Int y = 0;
        int m = 0, d = 0;
        civil_from_days(days, &y, &m, &d);
        ASSERT_TRUE(y == year && m == month && d == day) << days;
      }
    }
  }
}

TEST(CivilDate, AgreesWithCountingDays) {
  walk_days<long>(-801, 2401);
  walk_days<long long>(1599, 2101);
}

TEST(CivilDate, KnownDaysAndTheirLeapRules) {
  EXPECT_EQ(days_from_civil<long>(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil<long>(2000, 1, 1), 10957);
  EXPECT_EQ(days_from_civil<long>(2000, 3, 1), 11017);  // 2000 is a leap year
  EXPECT_EQ(days_from_civil<long long>(9999, 12, 31), 2932896);
  EXPECT_EQ(days_from_civil<long long>(1, 1, 1), -719162);
  EXPECT_TRUE(is_leap_year(2000));
  EXPECT_FALSE(is_leap_year(1900));
  EXPECT_FALSE(is_leap_year(2100));
  EXPECT_TRUE(is_leap_year(2024));
  EXPECT_EQ(days_in_month(2100, 2), 28);
  EXPECT_EQ(days_in_month(2400, 2), 29);
}

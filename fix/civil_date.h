// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back. The algorithms are H. Hinnant's days_from_civil and civil_from_days
// ("chrono-Compatible Low-Level Date Algorithms", 2013,
// http://howardhinnant.github.io/date_algorithms.html): years are counted
// from March, so that the leap day falls last, in eras of 400 years
// (146,097 days), which keeps every division non-negative.
//
// Int is the caller's integer: long where a 32-bit division matters (the
// device has no divide instruction; a 64-bit one is a library call), long
// long for any day a 64-bit count of seconds can name. Exact for every
// date whose day count, and whose year times 365, fit Int.
#pragma once

#include <type_traits>

constexpr bool is_leap_year(long year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days of a month 1..12 of a year.
constexpr int days_in_month(long year, int month) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to year-month-day (month 1..12, day 1..31).
template <class Int>
constexpr Int days_from_civil(Int year, int month, int day) {
  static_assert(std::is_signed<Int>::value && sizeof(Int) >= 4, "a signed count of days");
  year -= month <= 2;
  const Int era = (year >= 0 ? year : year - 399) / 400;
  const Int yoe = year - era * 400;                                          // [0, 399]
  const Int doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;  // [0, 365]
  const Int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;                     // [0, 146096]
  return era * 146097 + doe - 719468;
}

// The date of a day count from 1970-01-01.
template <class Int>
constexpr void civil_from_days(Int days, Int* year, int* month, int* day) {
  static_assert(std::is_signed<Int>::value && sizeof(Int) >= 4, "a signed count of days");
  days += 719468;
  const Int era = (days >= 0 ? days : days - 146096) / 146097;
  const Int doe = days - era * 146097;                                   // [0, 146096]
  const Int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const Int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
  const Int mp = (5 * doy + 2) / 153;                                     // [0, 11], from March
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = yoe + era * 400 + (*month <= 2);
}

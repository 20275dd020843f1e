#include "fix_time.h"

#include <cstdio>

#include "civil_date.h"

namespace {

// The second byte is read only after a digit: a text read in place may
// end at the first.
bool two_digits(const char* p, int* value) {
  const unsigned tens = static_cast<unsigned>(p[0] - '0');
  if (tens > 9) return false;
  const unsigned ones = static_cast<unsigned>(p[1] - '0');
  if (ones > 9) return false;
  *value = static_cast<int>(tens * 10 + ones);
  return true;
}

constexpr long long kSecondsPerDay = 86400;
constexpr long kDaysTo2000 = 10957;  // from 1970-01-01

// The three two-digit numbers of a ddmmyy date as ddmmyy; -1 when it is no
// such text.
long date_key(const char* date) {
  int day = 0, month = 0, year = 0;
  if (!two_digits(date, &day) || !two_digits(date + 2, &month) || !two_digits(date + 4, &year)) {
    return -1;
  }
  return day * 10000L + month * 100L + year;
}

// Seconds from 2000-01-01 to the start of the day of a date key (20yy);
// false for an impossible date (31 April, 29 February of a common year).
bool date_start(long key, long long* seconds) {
  const int day = static_cast<int>(key / 10000);
  const int month = static_cast<int>(key / 100 % 100);
  const int year = static_cast<int>(key % 100) + 2000;
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  *seconds = (days_from_civil(static_cast<long>(year), month, day) - kDaysTo2000) * kSecondsPerDay;
  return true;
}

// Seconds into the day of an hhmmss[.s] time; a leap second (60) passes.
bool time_of_day(const char* utc_time, int* seconds) {
  int hour = 0, minute = 0, second = 0;
  if (!two_digits(utc_time, &hour) || !two_digits(utc_time + 2, &minute) ||
      !two_digits(utc_time + 4, &second) || hour > 23 || minute > 59 || second > 60) {
    return false;
  }
  *seconds = hour * 3600 + minute * 60 + second;
  return true;
}

}  // namespace

bool fix_time_seconds(const char* date, const char* utc_time, long long* seconds) {
  return FixClock().seconds(date, utc_time, seconds);
}

bool FixClock::seconds(const char* date, const char* utc_time, long long* seconds) {
  const long key = date_key(date);
  int in_day = 0;
  if (key < 0 || !time_of_day(utc_time, &in_day)) return false;
  if (key != key_) {
    key_ = key;
    valid_ = date_start(key, &day_);
  }
  if (!valid_) return false;
  *seconds = day_ + in_day;
  return true;
}

void format_date_time(long long seconds, char* buf, int size) {
  long long days = seconds / kSecondsPerDay;
  long long rest = seconds % kSecondsPerDay;
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  long year = 0;
  int month = 0;
  int day = 0;
  civil_from_days(static_cast<long>(days) + kDaysTo2000, &year, &month, &day);
  const int s = static_cast<int>(rest);
  std::snprintf(buf, static_cast<size_t>(size), "%04ld.%02d.%02d %02d:%02d:%02d", year, month, day,
                s / 3600, s / 60 % 60, s % 60);
}

bool parse_utc_offset(const char* text, int* minutes) {
  const char* p = text;
  int sign = 1;
  if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
  int digits = 0;
  while (p[digits] >= '0' && p[digits] <= '9') ++digits;
  int hours = 0;
  int mins = 0;
  if (digits == 1 || digits == 2) {
    for (int i = 0; i < digits; ++i) hours = hours * 10 + (p[i] - '0');
    p += digits;
    if (*p == ':') {
      if (!two_digits(p + 1, &mins)) return false;
      p += 3;
    }
  } else if (digits == 4) {
    two_digits(p, &hours);
    two_digits(p + 2, &mins);
    p += 4;
  } else {
    return false;
  }
  if (*p != '\0' || mins > 59) return false;
  const int total = sign * (hours * 60 + mins);
  if (total < -12 * 60 || total > 14 * 60) return false;
  *minutes = total;
  return true;
}

bool format_local_timestamp(const FixRecord& fix, int offset_minutes, char* buf, int size) {
  long long seconds = 0;
  if (!fix_time_seconds(fix.date, fix.utc_time, &seconds)) return false;
  format_date_time(seconds + offset_minutes * 60LL, buf, size);
  return true;
}

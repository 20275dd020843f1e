/*
 * Checks the fix time helpers against answers written out by hand: parsing a UTC offset text into
 * minutes, shifting a fix's UTC date and time by an offset into a local timestamp, and turning
 * date and time texts into seconds. FixClock, which keeps a day from call to call, is held to
 * fix_time_seconds itself, failures included, over a run of dates and times.
 */
#include "fix_time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Only the date and time fields are set. snprintf cuts a text longer than its field and always
// ends it, so texts of any length reach the parsers.
FixRecord fix_with(const char* date, const char* time) {
  FixRecord fix{};
  std::snprintf(fix.date, sizeof fix.date, "%s", date);
  std::snprintf(fix.utc_time, sizeof fix.utc_time, "%s", time);
  return fix;
}

}  // namespace

TEST(UtcOffset, Parsing) {
  struct Case {
    const char* text;
    bool ok;
    int minutes;
  };
  // Accepted offsets run from -12:00 to +14:00, with an optional sign, one or two hour digits and
  // optional minutes below 60, with or without a colon: "+0545" reads as 5 h 45 min, while three
  // digits, spaces, seconds, decimals and any other text fail.
  const Case cases[] = {
      {"+01:00", true, 60},   {"-05:30", true, -330}, {"+2", true, 120},
      {"+0545", true, 345},   {"-0330", true, -210},  {"0", true, 0},
      {"+14:00", true, 840},  {"-12:00", true, -720}, {"+00:00", true, 0},
      {"-12:01", false, 0},   {"+14:30", false, 0},   {"+1:60", false, 0},
      {"", false, 0},         {"+", false, 0},        {"UTC+1", false, 0},
      {" +1", false, 0},      {"+1 ", false, 0},      {"+1:3", false, 0},
      {"+123", false, 0},     {"+01:00:00", false, 0}, {"1.5", false, 0},
  };
  for (const Case& c : cases) {
    // 999 marks the output as unwritten: a failed parse must leave it so, as checked below.
    int minutes = 999;
    EXPECT_EQ(parse_utc_offset(c.text, &minutes), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(minutes, c.ok ? c.minutes : 999) << '"' << c.text << '"';
  }
}

TEST(LocalTime, ShiftsAcrossMidnightMonthsAndYears) {
  struct Case {
    const char* date;
    const char* time;
    int offset;
    const char* shown;
  };
  // Dates are day, month and two-digit year, read as 2000 to 2099; fractions of a second are
  // dropped. For example, 23:30 on the last day of a year plus 30 minutes lands on midnight of the
  // first day of the next.
  const Case cases[] = {
      {"150607", "134507.000", 60, "2007.06.15 14:45:07"},
      {"150607", "233000", 60, "2007.06.16 00:30:00"},
      {"300626", "230000", 120, "2026.07.01 01:00:00"},
      {"311226", "233000", 30, "2027.01.01 00:00:00"},
      {"010127", "010000", -330, "2026.12.31 19:30:00"},
      {"010300", "003000", -60, "2000.02.29 23:30:00"},  // leap year
      {"010325", "003000", -60, "2025.02.28 23:30:00"},
      {"010100", "001500", -60, "1999.12.31 23:15:00"},  // before the two-digit years
      {"311299", "230000", 840, "2100.01.01 13:00:00"},
      {"150607", "134507", 0, "2007.06.15 13:45:07"},
  };
  for (const Case& c : cases) {
    char text[32] = "";
    ASSERT_TRUE(format_local_timestamp(fix_with(c.date, c.time), c.offset, text, sizeof text))
        << c.date << " " << c.time;
    EXPECT_STREQ(text, c.shown) << c.date << " " << c.time << " " << c.offset;
  }
  // A failed call must leave the buffer as it was. The bad dates are empty, short, day 32, month
  // 00 and a 29th of February in a year that is not a leap year, and "2400" is a short time.
  char text[32] = "untouched";
  for (const char* bad_date : {"", "1506", "320607", "150007", "290225"}) {
    EXPECT_FALSE(format_local_timestamp(fix_with(bad_date, "120000"), 60, text, sizeof text))
        << bad_date;
  }
  EXPECT_FALSE(format_local_timestamp(fix_with("150607", "2400"), 60, text, sizeof text));
  EXPECT_STREQ(text, "untouched");
}

// The clock keeps a date's day from call to call: its answers stay those of
// fix_time_seconds as dates come, go, turn bad and come back.
TEST(FixClock, AnswersAsFixTimeSeconds) {
  // The dates repeat, change day, pass a month's end, go back, turn short, empty, leap-day valid
  // and invalid, or carry a trailing comma, and each time follows each date, so the clock meets
  // every switch between them.
  const char* const dates[] = {"150626", "150626", "160626", "310426", "310426", "150626",
                               "15062",  "",       "290224", "290225", "150626,", "150626"};
  const char* const times[] = {"120000", "235959.5", "000000", "120000", "120000", "1200",
                               "120000", "120000",   "120000", "120000", "246000", "120060"};
  FixClock clock;
  for (const char* date : dates) {
    for (const char* time : times) {
      long long want = -1, got = -1;
      const bool ok = fix_time_seconds(date, time, &want);
      ASSERT_EQ(clock.seconds(date, time, &got), ok) << date << " " << time;
      if (ok) {
        ASSERT_EQ(got, want) << date << " " << time;
      }
    }
  }
}

// A leap second is the second before the next day's first: receivers send
// 235960 on the day it is inserted.
TEST(FixTime, LeapSecondPasses) {
  // 235960 counts as midnight of the next day, one second after 235959, while 235961 is refused;
  // the clock also drops the half second.
  long long leap = -1, next_day = -1, before = -1;
  ASSERT_TRUE(fix_time_seconds("311216", "235960", &leap));
  ASSERT_TRUE(fix_time_seconds("010117", "000000", &next_day));
  ASSERT_TRUE(fix_time_seconds("311216", "235959", &before));
  EXPECT_EQ(leap, before + 1);
  EXPECT_EQ(leap, next_day);
  FixClock clock;
  long long kept = -1;
  ASSERT_TRUE(clock.seconds("311216", "235960.5", &kept));
  EXPECT_EQ(kept, leap);
  EXPECT_FALSE(fix_time_seconds("311216", "235961", &kept));
}

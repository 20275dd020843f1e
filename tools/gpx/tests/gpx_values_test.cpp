/*
 * Unit tests for the number, time and angle helpers used by the GPX converters: parsing and
 * formatting decimals, building UTC times from NMEA date and time fields and back, reading ISO
 * 8601 times with zone offsets, and reading and writing NMEA degree-and-minute angles. Each test
 * walks a Case table of input and expected result, and streams the input into any failure message.
 * Parse tests check the returned bool first and compare values only on success, so a rejected case
 * says nothing about its outputs.
 */
#include "gpx_values.h"

#include <gtest/gtest.h>

#include <string>

TEST(Decimal, ParsesNmeaAndSchemaNumbersOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
    int decimals;
  };
  // Every character is a digit, but 400 nines overflow double to infinity, so the text must still
  // be rejected.
  const std::string too_long(400, '9');  // beyond double: not finite
  // Only digits with an optional sign, one point and surrounding whitespace pass. decimals counts
  // the digits after the point, trailing zeros included: "-0029.80" gives 2 and "5." gives 0.
  const Case cases[] = {
      {"1234.6", true, 1234.6, 1},   {"-0029.80", true, -29.8, 2}, {" 7.250\n", true, 7.25, 3},
      {".5", true, 0.5, 1},          {"5.", true, 5, 0},           {"+3", true, 3, 0},
      {"", false, 0, 0},             {"  ", false, 0, 0},          {".", false, 0, 0},
      {"-", false, 0, 0},            {"1e5", false, 0, 0},         {"0x10", false, 0, 0},
      {"nan", false, 0, 0},          {"inf", false, 0, 0},         {"1.2.3", false, 0, 0},
      {"1 2", false, 0, 0},          {"12a", false, 0, 0},         {"--1", false, 0, 0},
      {too_long.c_str(), false, 0, 0},
  };
  for (const Case& c : cases) {
    Decimal d;
    EXPECT_EQ(parse_decimal(c.text, &d), c.ok) << c.text;
    // present must match the result, so a failed parse leaves it false.
    EXPECT_EQ(d.present, c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(d.value, c.value) << c.text;
      EXPECT_EQ(d.decimals, c.decimals) << c.text;
    }
  }
}

TEST(Decimal, FormatsWithoutNegativeZero) {
  char buf[32];
  // The return of 5 is the length of "0.000": -0.0004 rounds to zero at 3 decimals and is written
  // without a minus sign.
  EXPECT_EQ(format_decimal(-0.0004, 3, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "0.000");
  format_decimal(-29.8, 1, buf, sizeof buf);
  EXPECT_STREQ(buf, "-29.8");
  // 1e30 at 3 decimals needs more than the 20 bytes given, and -1 reports that it does not fit.
  EXPECT_EQ(format_decimal(1e30, 3, buf, 20), -1);  // does not fit a fix field
}

TEST(UtcTime, FromNmeaDateAndTime) {
  struct Case {
    const char* date;
    const char* time;
    const char* iso;  // nullptr: no time
  };
  // Date is ddmmyy and time is hhmmss with an optional fraction whose digits are kept as written:
  // "000346.03" gives ".03". A point with no digits after it, or a five-digit time, is rejected.
  const Case cases[] = {
      {"150607", "134507.000", "2007-06-15T13:45:07.000Z"},
      {"150607", "134507", "2007-06-15T13:45:07Z"},
      {"070419", "000346.03", "2019-04-07T00:03:46.03Z"},
      {"290224", "235959", "2024-02-29T23:59:59Z"},  // leap day
      {"050180", "120000", "2080-01-05T12:00:00Z"},  // two-digit years are 20yy
      {"290223", "120000", nullptr},                 // no 29 February in 2023
      {"150607", "", nullptr},                       // only both together make a time
      {"", "134507", nullptr},
      {"1506", "134507", nullptr},
      {"150607", "246000", nullptr},
      {"150607", "235960", nullptr},  // a leap second has no xsd:dateTime
      {"150607", "134507.", nullptr},
      {"150607", "13450", nullptr},
      {"151307", "134507", nullptr},
  };
  for (const Case& c : cases) {
    UtcTime t;
    ASSERT_EQ(utc_from_nmea(c.date, c.time, &t), c.iso != nullptr) << c.date << " " << c.time;
    if (c.iso == nullptr) continue;
    char buf[40];
    format_iso8601(t, buf, sizeof buf);
    EXPECT_STREQ(buf, c.iso);
  }
}

TEST(UtcTime, FromIso8601InUtc) {
  struct Case {
    const char* text;
    const char* utc;  // nullptr: rejected
  };
  // The offset is taken off to reach UTC: 23:45:07.25 at -02:00 becomes 01:45:07.25 the next day,
  // and 00:30 at +01:00 on 1 January falls back into 1999.
  const Case cases[] = {
      {"2007-06-15T13:45:07Z", "2007-06-15T13:45:07Z"},
      {" 2007-06-15T13:45:07.123456Z\n", "2007-06-15T13:45:07.123456Z"},
      {"2007-06-15T23:45:07.25-02:00", "2007-06-16T01:45:07.25Z"},
      {"2000-01-01T00:30:00+01:00", "1999-12-31T23:30:00Z"},
      {"2024-02-28T23:00:00-01:30", "2024-02-29T00:30:00Z"},
      {"2024-02-29T12:00:00", "2024-02-29T12:00:00Z"},  // no zone: UTC
      {"2023-02-29T12:00:00Z", nullptr},
      {"2007-06-15 13:45:07Z", nullptr},
      {"2007-06-15T24:00:00Z", nullptr},
      {"2007-06-15T13:45Z", nullptr},
      {"07-06-15T13:45:07Z", nullptr},
      {"2007-06-15T13:45:07+2:00", nullptr},
      {"2007-06-15T13:45:07Zjunk", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    UtcTime t;
    ASSERT_EQ(parse_iso8601(c.text, &t), c.utc != nullptr) << c.text;
    if (c.utc == nullptr) continue;
    char buf[40];
    format_iso8601(t, buf, sizeof buf);
    EXPECT_STREQ(buf, c.utc) << c.text;
  }
}

TEST(UtcTime, ToNmeaFields) {
  UtcTime t;
  ASSERT_TRUE(parse_iso8601("1999-08-22T01:02:03.4567Z", &t));
  char time[20];
  char date[20];
  nmea_from_utc(t, time, date);
  EXPECT_STREQ(time, "010203.456");  // cut, never rounded into the next second
  EXPECT_STREQ(date, "220899");
  // A one-digit fraction is padded to three decimals, while a time without a fraction is written
  // with none.
  ASSERT_TRUE(parse_iso8601("2007-06-15T13:45:07.5Z", &t));
  nmea_from_utc(t, time, date);
  EXPECT_STREQ(time, "134507.500");
  ASSERT_TRUE(parse_iso8601("2007-06-15T13:45:07Z", &t));
  nmea_from_utc(t, time, date);
  EXPECT_STREQ(time, "134507");
}

TEST(NmeaAngle, ReadsInDoublePrecision) {
  struct Case {
    const char* angle;
    const char* hemisphere;
    bool ok;
    double degrees;
  };
  // Each expected value is degrees plus minutes/60, negated for S and W. The hemisphere must be an
  // uppercase N, S, E or W.
  const Case cases[] = {
      {"4530.1234", "N", true, 45 + 30.1234 / 60},
      {"3340.8472", "S", true, -(33 + 40.8472 / 60)},
      {"00339.1630", "W", true, -(3 + 39.163 / 60)},
      {"730.12345", "E", true, 7 + 30.12345 / 60},  // no leading zeros needed
      {"3645.861835", "N", true, 36 + 45.861835 / 60},
      {"8960.000000", "N", true, 90},  // the receivers' placeholder: 89 degrees 60 minutes
      {"", "N", false, 0},
      {"4530.1234", "", false, 0},
      {"4530.1234", "n", false, 0},
      {"4530.1234", "X", false, 0},
  };
  for (const Case& c : cases) {
    double d = 0;
    ASSERT_EQ(nmea_angle_degrees(c.angle, c.hemisphere, &d), c.ok) << c.angle << c.hemisphere;
    if (c.ok) {
      // A tolerance of 1e-12 only holds if the angle is read in double, not single, precision.
      EXPECT_NEAR(d, c.degrees, 1e-12) << c.angle;
    }
  }
  // Counts the digits of minutes after the point, so "4530" gives 0.
  EXPECT_EQ(nmea_angle_decimals("3645.861835"), 6);
  EXPECT_EQ(nmea_angle_decimals("4530"), 0);
}

TEST(NmeaAngle, FormatsWithOneRounding) {
  struct Case {
    double degrees;
    int width;
    int decimals;
    const char* text;
  };
  // width is the number of zero-padded degree digits, so 7.5 at width 3 gives "007" and 30
  // minutes. Rounding is done once on the total minutes: 45.99999999 degrees is 2759.9999994
  // minutes, which rounds to 2760.0000, that is 46 degrees 0 minutes.
  const Case cases[] = {
      {45 + 30.1234 / 60, 2, 4, "4530.1234"},
      {-(33 + 40.8472 / 60), 2, 6, "3340.847200"},
      {7.5, 3, 4, "00730.0000"},
      {45.99999999, 2, 4, "4600.0000"},  // carries into the degrees, never 4560.0000
      {179.999999999, 3, 4, "18000.0000"},
      {0, 2, 4, "0000.0000"},
      {45.5, 2, 0, "4530"},
      {-(3 + 39.163 / 60), 3, 9, "00339.163000000"},
  };
  for (const Case& c : cases) {
    char buf[20];
    ASSERT_GT(format_nmea_angle(c.degrees, c.width, c.decimals, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, c.text) << c.degrees;
  }
}

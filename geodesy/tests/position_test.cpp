#include "position.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr int32_t kUntouched = 77;

struct Angle {
  int rc;
  int32_t deg, min;
  float sec;
  int32_t sign;
};

Angle parse(const char* text, const char* hemisphere) {
  Angle a{0, kUntouched, kUntouched, float(kUntouched), kUntouched};
  a.rc = parse_nmea_angle(text, hemisphere, &a.deg, &a.min, &a.sec, &a.sign);
  return a;
}

}  // namespace

TEST(ParseNmeaAngle, ReceiverTexts) {
  struct Case {
    const char* text;
    const char* hemisphere;
    int32_t deg, min;
    double sec;
    int32_t sign;
  };
  const Case cases[] = {
      // The float reading of 4530.1234 gives 7.4121 s, not the exact 7.404.
      {"4530.1234", "N", 45, 30, 7.4121, 0},
      {"00730.5000", "E", 7, 30, 30.0, 0},
      {"730.12345", "E", 7, 30, 7.4084, 0},  // degrees need no leading zeros
      {"3355.0000", "S", 33, 55, 0.0, -1},
      {"17959.9999", "W", 179, 59, 60.0, -1},  // the float rounds up to 17960
      {"4530.1234", "North", 45, 30, 7.4121, 0},  // only the first byte counts
      {"4530.1234", "E", 45, 30, 7.4121, 0},      // not checked against the axis
      {" \t4530.5", "N", 45, 30, 30.0, 0},         // leading blanks skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.hemisphere);
    const Angle a = parse(c.text, c.hemisphere);
    EXPECT_EQ(a.rc, 0);
    EXPECT_EQ(a.deg, c.deg);
    EXPECT_EQ(a.min, c.min);
    EXPECT_NEAR(a.sec, c.sec, 5e-5);
    EXPECT_EQ(a.sign, c.sign);
  }
}

TEST(ParseNmeaAngle, SecondsKeepSinglePrecision) {
  // (f - v) in float, times 60.0 in double, narrowed: bit-exact.
  const Angle a = parse("4530.1234", "N");
  const float f = 4530.1234f;
  const float fraction = f - 4530.0f;
  EXPECT_EQ(a.sec, static_cast<float>(static_cast<double>(fraction) * 60.0));
}

TEST(ParseNmeaAngle, EmptyTextOrHemisphereStoresNothing) {
  for (const auto& [text, hemisphere] :
       {std::pair{"", "N"}, std::pair{"4530.1234", ""}, std::pair{"", ""}}) {
    const Angle a = parse(text, hemisphere);
    EXPECT_EQ(a.rc, -1);
    EXPECT_EQ(a.deg, kUntouched);
    EXPECT_EQ(a.min, kUntouched);
    EXPECT_EQ(a.sec, float(kUntouched));
    EXPECT_EQ(a.sign, kUntouched);
  }
}

TEST(ParseNmeaAngle, UnknownHemisphereStoresTheAngleButNoSign) {
  for (const char* hemisphere : {"X", "n", "s", "e", "w", "-", " "}) {
    SCOPED_TRACE(hemisphere);
    const Angle a = parse("4530.1234", hemisphere);
    EXPECT_EQ(a.rc, -1);
    EXPECT_EQ(a.deg, 45);
    EXPECT_EQ(a.min, 30);
    EXPECT_EQ(a.sign, kUntouched);
  }
}

TEST(ParseNmeaAngle, TextsThatAreNoAngles) {
  struct Case {
    const char* text;
    int rc;
    int32_t deg, min;
    double sec;
  };
  const Case cases[] = {
      // No number: zeros, and the half still reads.
      {"abc", 0, 0, 0, 0.0},
      {".", 0, 0, 0, 0.0},
      {"-4530.1234", 0, 0, 0, 0.0},  // a sign is no part of an NMEA angle
      {"+4530.1234", 0, 0, 0, 0.0},
      {"inf", 0, 0, 0, 0.0},
      {"nan", 0, 0, 0, 0.0},
      {"N4530", 0, 0, 0, 0.0},
      // Reading stops at the first character that does not belong.
      {".5", 0, 0, 0, 30.0},
      {"4530.1234abc", 0, 45, 30, 7.4121},
      {"45.30.12", 0, 0, 45, 17.99995},
      {"4530e2", 0, 45, 30, 0.0},  // no exponent
      {"0x1A", 0, 0, 0, 0.0},      // no hex
      {"4530-1234", 0, 45, 30, 0.0},
      // Largest integer part that fits the int32 degrees.
      {"2147483647", 0, 21474836, 47, 0.0},
      {"99999999.9", 0, 999999, 99, 0.0},
      // Too large or too long to be an angle: invalid, zeros.
      {"2147483648", -1, 0, 0, 0.0},
      {"1234567890123456789012345678901234567890", -1, 0, 0, 0.0},
      {"0000000000000000000000004530.12345", -1, 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Angle a = parse(c.text, "N");
    EXPECT_EQ(a.rc, c.rc);
    EXPECT_EQ(a.deg, c.deg);
    EXPECT_EQ(a.min, c.min);
    EXPECT_NEAR(a.sec, c.sec, 5e-5);
  }
}

TEST(Position, AcceptanceValues) {
  Position p;
  p.set_from_fix("4530.1234", "N", "00730.5000", "E");
  ASSERT_EQ(p.valid, 1);
  EXPECT_NEAR(p.lat_sec, 7.4121, 5e-5);
  char lat[14];
  char lon[14];
  ASSERT_EQ(p.format_dms(lat, lon), 0);
  EXPECT_STREQ(lat, "045\xF8" "30'07.4\"N");
  EXPECT_EQ(std::strlen(lat), 13u);
  EXPECT_STREQ(lon, "007\xF8" "30'30.0\"E");

  p.set_from_fix("3355.0000", "S", "01824.0000", "W");
  ASSERT_EQ(p.valid, 1);
  EXPECT_EQ(p.lat_south, -1);
  EXPECT_EQ(p.lon_west, -1);
  double la = 0, lo = 0;
  ASSERT_EQ(p.to_degrees(&la, &lo), 0);
  EXPECT_NEAR(la, -33.9167, 5e-5);
  EXPECT_NEAR(lo, -18.4, 1e-9);
  ASSERT_EQ(p.format_dms(lat, lon), 0);
  EXPECT_STREQ(lat, "033\xF8" "55'00.0\"S");
  EXPECT_STREQ(lon, "018\xF8" "24'00.0\"W");
}

TEST(Position, SetFromFixReadsBothHalvesAndClearsFirst) {
  Position p;
  p.set_from_fix("4530.1234", "S", "00730.5000", "W");
  // No fix: the latitude is empty, the longitude is still read.
  p.set_from_fix("", "N", "00730.5000", "E");
  EXPECT_EQ(p.valid, 0);
  EXPECT_EQ(p.lat_deg, 0);
  EXPECT_EQ(p.lat_south, 0);  // cleared, not left from the last fix
  EXPECT_EQ(p.lon_deg, 7);
  EXPECT_EQ(p.lon_min, 30);
  EXPECT_FLOAT_EQ(p.lon_sec, 30.0f);

  for (const char* ns : {"X", "n"}) {
    p.set_from_fix("4530.1234", ns, "00730.5000", "E");
    EXPECT_EQ(p.valid, 0) << ns;
  }
  p.set_from_fix("4530.1234", "N", "00730.5000", "");
  EXPECT_EQ(p.valid, 0);
  p.set_from_fix("4530.1234", "N", "00730.5000", "E");
  EXPECT_EQ(p.valid, 1);
  p.clear();
  EXPECT_EQ(p.valid, 0);
  EXPECT_EQ(p.lat_deg, 0);
}

TEST(Position, InvalidValueIsNotWrittenOut) {
  Position p;
  p.set_from_fix("", "N", "00730.5000", "E");
  char lat[14] = "keep";
  char lon[14] = "keep";
  EXPECT_EQ(p.format_dms(lat, lon), -1);
  EXPECT_STREQ(lat, "");
  EXPECT_STREQ(lon, "keep");
  double la = 1.5, lo = 2.5;
  EXPECT_EQ(p.to_degrees(&la, &lo), -1);
  EXPECT_EQ(la, 1.5);
  EXPECT_EQ(lo, 2.5);
}

TEST(FormatDmsAngle, RoundingIsTheFormattersOnly) {
  struct Case {
    int deg, min;
    float sec;
    const char* text;
  };
  const Case cases[] = {
      {45, 30, 7.4121f, "045\xF8" "30'07.4\""},
      {0, 0, 0.0f, "000\xF8" "00'00.0\""},
      {180, 59, 59.94f, "180\xF8" "59'59.9\""},
      {12, 59, 59.95f, "012\xF8" "59'60.0\""},  // no carry into the minutes
      {12, 59, 59.99f, "012\xF8" "59'60.0\""},
  };
  for (const Case& c : cases) {
    char out[kDmsAngleSize];
    format_dms_angle(out, c.deg, c.min, c.sec);
    EXPECT_STREQ(out, c.text);
  }
}

TEST(FormatDms, NeverWritesPastFourteenBytes) {
  // Values no receiver sends but a damaged destination file might hold.
  const char* texts[] = {"99999999.9", "2147483647.99", "9999.9999"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Position p;
    p.set_from_fix(text, "S", text, "W");
    ASSERT_EQ(p.valid, 1);
    char lat[14 + 8];
    char lon[14 + 8];
    std::memset(lat, '#', sizeof lat);
    std::memset(lon, '#', sizeof lon);
    ASSERT_EQ(p.format_dms(lat, lon), 0);
    for (const char* buf : {lat, lon}) {
      EXPECT_LE(std::strlen(buf), 13u);
      EXPECT_EQ(std::string(buf + 14, 8), std::string(8, '#'));
    }
    EXPECT_EQ(lat[strlen(lat) - 1], 'S');  // the hemisphere survives the cut
    EXPECT_EQ(lon[strlen(lon) - 1], 'W');
  }
  // The degree byte follows the degrees, never overwrites one of them.
  Position p;
  p.set_from_fix("99999999.9", "N", "0.0", "E");
  char lat[14];
  char lon[14];
  p.format_dms(lat, lon);
  EXPECT_STREQ(lat, "999999\xF8" "99'00N");

  // Whatever the caller hands in, the angle text stays within 13 bytes.
  const float odd_seconds[] = {1e30f, -1e30f, __builtin_nanf(""), -__builtin_inff()};
  for (float sec : odd_seconds) {
    char out[kDmsAngleSize + 8];
    std::memset(out, '#', sizeof out);
    format_dms_angle(out, INT32_MIN, INT32_MIN, sec);
    EXPECT_EQ(std::string(out + kDmsAngleSize, 8), std::string(8, '#'));
  }
}

TEST(DmsToDegrees, MinutesThenSecondsThenSign) {
  EXPECT_EQ(dms_to_degrees(45, 30, 7.4121f, 0),
            (45.0 + 30.0 / 60.0) + static_cast<double>(7.4121f) / 3600.0);
  EXPECT_EQ(dms_to_degrees(33, 55, 0.0f, -1), -(33.0 + 55.0 / 60.0));
  EXPECT_EQ(dms_to_degrees(0, 0, 0.0f, 0), 0.0);
}

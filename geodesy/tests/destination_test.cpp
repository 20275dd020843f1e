/*
 * Checks the flat-earth helpers against hand-worked values. It covers nmea_to_degrees on receiver
 * texts and non-angles, and destination_distance on one-degree steps across hemispheres. It also
 * covers destination_bearing toward the compass points from 45 N 7 E.
 */
#include "destination.h"

#include <gtest/gtest.h>

#include <string>

TEST(NmeaToDegrees, Texts) {
  struct Case {
    const char* text;
    float degrees;
  };
  // 4530.1234 in float keeps 0.12353515625 of a minute; times 60 that is the 7.412109375 seconds
  // used here, so the check can be exact.
  const Case cases[] = {
      {"4530.1234", static_cast<float>((45.0 + 30.0 / 60.0) +
                                       static_cast<double>(7.412109375f) / 3600.0)},
      {"00730.0000", 7.5f},
      {"00730.5000", static_cast<float>((7.0 + 30.0 / 60.0) + 30.0 / 3600.0)},
      {"6000.0000", 60.0f},
      {"", 0.0f},
      {"abc", 0.0f},
      {"1234567890123456789012345678901234567890", 0.0f},  // no angle: 0
  };
  for (const Case& c : cases) EXPECT_EQ(nmea_to_degrees(c.text), c.degrees) << c.text;
}

TEST(DestinationDistance, FlatEarthKilometres) {
  struct Case {
    const char *lat1, *ns1, *lon1, *ew1, *lat2, *ns2, *lon2, *ew2;
    float km;
  };
  // A degree is 111 km; "00030.0000" is half a degree, so the W-to-E and S-to-N cases span one
  // degree across the zero lines. At 60 N the cosine 0.5 halves a degree of longitude to 55.5 km.
  const Case cases[] = {
      {"4530.1234", "N", "00730.5000", "E", "4530.1234", "N", "00730.5000", "E", 0.0f},
      {"0000.0000", "N", "00000.0000", "E", "0000.0000", "N", "00100.0000", "E", 111.0f},
      {"0000.0000", "N", "00030.0000", "W", "0000.0000", "S", "00030.0000", "E", 111.0f},
      {"4500.0000", "N", "00700.0000", "E", "4600.0000", "N", "00700.0000", "E", 111.0f},
      {"4500.0000", "N", "12000.0000", "W", "4600.0000", "N", "12000.0000", "W", 111.0f},
      {"0030.0000", "S", "00700.0000", "E", "0030.0000", "N", "00700.0000", "E", 111.0f},
      {"6000.0000", "N", "00700.0000", "E", "6000.0000", "N", "00800.0000", "E", 55.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lat1) + c.ns1 + c.lon1 + c.ew1 + " " + c.lat2 + c.ns2 + c.lon2 + c.ew2);
    const float km = destination_distance(c.lat1, c.ns1, c.lon1, c.ew1, c.lat2, c.ns2, c.lon2, c.ew2);
    EXPECT_NEAR(km, c.km, 1e-4);
    // Symmetric, whichever point comes first.
    EXPECT_EQ(km, destination_distance(c.lat2, c.ns2, c.lon2, c.ew2, c.lat1, c.ns1, c.lon1, c.ew1));
  }
}

// Bearings come from dlat / dlon with no cosine: 46 N 8 E has slope 1, atan 45, dlon > 0, so 90 -
// 45 = 45; 44 N 6 E has slope 1, dlon < 0, so 270 - 45 = 225. Hence 60 S 70 W to 59 S 69 W also
// gives 45.
TEST(DestinationBearing, CompassPoints) {
  struct Case {
    const char *lat2, *ns2, *lon2, *ew2;
    float degrees;
  };
  // From 45 N 7 E.
  const Case cases[] = {
      {"4500.0000", "N", "00700.0000", "E", 0.0f},    // already there
      {"4600.0000", "N", "00700.0000", "E", 0.0f},
      {"4500.0000", "N", "00800.0000", "E", 90.0f},
      {"4400.0000", "N", "00700.0000", "E", 180.0f},
      {"4500.0000", "N", "00600.0000", "E", 270.0f},
      {"4600.0000", "N", "00800.0000", "E", 45.0f},   // no cosine correction
      {"4400.0000", "N", "00800.0000", "E", 135.0f},
      {"4400.0000", "N", "00600.0000", "E", 225.0f},
      {"4600.0000", "N", "00600.0000", "E", 315.0f},
      {"4500.0000", "N", "00100.0000", "W", 270.0f},  // across Greenwich
      {"4500.0000", "S", "00700.0000", "E", 180.0f},  // across the equator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lat2) + c.ns2 + c.lon2 + c.ew2);
    EXPECT_NEAR(destination_bearing("4500.0000", "N", "00700.0000", "E", c.lat2, c.ns2, c.lon2, c.ew2),
                c.degrees, 1e-4);
  }
  // 45 degrees at any latitude, in either hemisphere.
  EXPECT_NEAR(destination_bearing("6000.0000", "S", "07000.0000", "W", "5900.0000", "S", "06900.0000", "W"),
              45.0f, 1e-4);
}

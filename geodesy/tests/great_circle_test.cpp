#include "great_circle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = kMeanEarthRadiusM * kPi / 180;

}  // namespace

// Against the sphere's own geometry, in every quadrant, across the date
// line and the poles, and at the antipodes where rounding pushes the
// haversine past 1.
TEST(GreatCircle, TheSpheresOwnDistances) {
  struct Case {
    double lat1, lon1, lat2, lon2;
    double metres;
  } cases[] = {
      {0, 0, 0, 0, 0},
      {45, 7, 45, 7, 0},
      {0, 0, 1, 0, kMetresPerDegree},                 // along a meridian
      {-10, -70, -11, -70, kMetresPerDegree},
      {0, 0, 0, -1, kMetresPerDegree},                // along the equator
      {0, 179.5, 0, -179.5, kMetresPerDegree},        // across the date line
      {0, -179.5, 0, 179.5, kMetresPerDegree},
      {89.5, 0, 89.5, 180, kMetresPerDegree},         // over the north pole
      {-89.5, 90, -89.5, -90, kMetresPerDegree},      // over the south pole
      {0, 0, 0, 180, kPi * kMeanEarthRadiusM},        // antipodes
      {45, 7, -45, -173, kPi * kMeanEarthRadiusM},
      {90, 0, -90, 0, kPi * kMeanEarthRadiusM},
      {0, 0, 0, 90, kPi / 2 * kMeanEarthRadiusM},     // a quarter
      {0, 0, 90, 123, kPi / 2 * kMeanEarthRadiusM},
  };
  for (const Case& c : cases) {
    const double there = great_circle_m(c.lat1, c.lon1, c.lat2, c.lon2);
    const double back = great_circle_m(c.lat2, c.lon2, c.lat1, c.lon1);
    EXPECT_NEAR(there, c.metres, 1e-6) << c.lat1 << ',' << c.lon1 << " to " << c.lat2 << ','
                                       << c.lon2;
    EXPECT_NEAR(back, there, 1e-6);
  }
}

TEST(GreatCircle, AStepIsTheDistanceBetweenItsEnds) {
  // Differences that are exact in double: both forms compute the same.
  const double steps[][3] = {{45.5, 0.75, -1.25}, {-33.875, -2.5, 179.5}, {0, 0.5, 0.5}};
  for (const auto& s : steps) {
    EXPECT_EQ(great_circle_step_m(s[0], s[1], s[2]),
              great_circle_m(s[0], 10, s[0] + s[1], 10 + s[2]));
  }
  // A short step: within a millimetre of the flat earth.
  const double flat = std::hypot(0.001, 0.001 * std::cos(45.0005 * kPi / 180)) * kMetresPerDegree;
  EXPECT_NEAR(great_circle_step_m(45, 0.001, 0.001), flat, 1e-3);
}

#include "destination.h"

#include <cmath>
#include <cstdio>

#include "position.h"

namespace {

constexpr float kKmPerDegree = 111.0f;
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;

// Signed degrees of one angle text and its hemisphere.
float signed_degrees(const char* angle, const char* hemisphere, char negative) {
  const float degrees = nmea_to_degrees(angle);
  return hemisphere[0] == negative ? -degrees : degrees;
}

}  // namespace

float nmea_to_degrees(const char* text) {
  int32_t deg = 0;
  int32_t min = 0;
  float sec = 0.0f;
  read_nmea_angle(text, &deg, &min, &sec);  // zeros for a text that is no angle
  const float degrees = static_cast<float>(deg);
  const float minutes = static_cast<float>(min);
  return static_cast<float>((static_cast<double>(degrees) + static_cast<double>(minutes) / 60.0) +
                            static_cast<double>(sec) / 3600.0);
}

float destination_distance(const char* lat1, const char* ns1, const char* lon1, const char* ew1,
                           const char* lat2, const char* ns2, const char* lon2, const char* ew2) {
  const float la1 = signed_degrees(lat1, ns1, 'S');
  const float lo1 = signed_degrees(lon1, ew1, 'W');
  const float la2 = signed_degrees(lat2, ns2, 'S');
  const float lo2 = signed_degrees(lon2, ew2, 'W');
  const float dy = kKmPerDegree * (la2 - la1);
  const float dx_raw = kKmPerDegree * (lo2 - lo1);
  const float mean = (la1 + la2) * 0.5f;
  // Degrees of longitude shrink with the cosine of the mean latitude.
  const double mean_rad = static_cast<double>(mean) * kHalfPi / 90.0;
  const float dx = static_cast<float>(static_cast<double>(dx_raw) * std::cos(mean_rad));
  const float squares = dy * dy + dx * dx;
  return static_cast<float>(std::sqrt(static_cast<double>(squares)));
}

float destination_bearing(const char* lat1, const char* ns1, const char* lon1, const char* ew1,
                          const char* lat2, const char* ns2, const char* lon2, const char* ew2) {
  const float la1 = signed_degrees(lat1, ns1, 'S');
  const float lo1 = signed_degrees(lon1, ew1, 'W');
  const float la2 = signed_degrees(lat2, ns2, 'S');
  const float lo2 = signed_degrees(lon2, ew2, 'W');
  const float dlat = la2 - la1;
  const float dlon = lo2 - lo1;
  // Due north and "already there" both give 0.
  if (dlon == 0.0f) return la2 < la1 ? 180.0f : 0.0f;
  // A degree of longitude counts as long as one of latitude here.
  const float slope = dlat / dlon;
  const double r = std::atan(static_cast<double>(slope)) * 180.0 / kPi;
  return static_cast<float>(dlon > 0.0f ? 90.0 - r : 270.0 - r);
}

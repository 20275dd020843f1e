/*
 * Both distances go through one haversine. great_circle_step_m uses the caller's latitude and
 * longitude differences as given and derives only the end latitude, so exact differences are never
 * recomputed by subtracting coordinates.
 */
#include "great_circle.h"

#include <cmath>

namespace {

constexpr double kRadPerDeg = 3.14159265358979323846 / 180.0;

double haversine_m(double lat1, double lat2, double dlat, double dlon) {
  const double sin_dlat = std::sin(dlat * kRadPerDeg / 2);
  const double sin_dlon = std::sin(dlon * kRadPerDeg / 2);
  double h = sin_dlat * sin_dlat +
             std::cos(lat1 * kRadPerDeg) * std::cos(lat2 * kRadPerDeg) * sin_dlon * sin_dlon;
  if (h > 1) h = 1;
  if (h < 0) h = 0;
  return 2 * kMeanEarthRadiusM * std::asin(std::sqrt(h));
}

}  // namespace

double great_circle_m(double lat1, double lon1, double lat2, double lon2) {
  return haversine_m(lat1, lat2, lat2 - lat1, lon2 - lon1);
}

double great_circle_step_m(double lat1, double dlat, double dlon) {
  return haversine_m(lat1, lat1 + dlat, dlat, dlon);
}

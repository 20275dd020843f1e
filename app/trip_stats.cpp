#include "trip_stats.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fix_time.h"
#include "position.h"
#include "track.h"
#include "track_numbers.h"

namespace {

constexpr double kEarthRadiusM = 6371008.8;  // mean radius
constexpr double kRadPerDeg = 3.14159265358979323846 / 180.0;
constexpr double kMetresPerDeg = kRadPerDeg * kEarthRadiusM;
constexpr float kKmhPerKnot = 1.852f;
constexpr double kFeetPerMetre = 3.2808;  // as the altitude readout
constexpr double kMilesPerKm = 0.62137;   // as the distance readout
// Flat-earth steps stay within a millimetre per kilometre below this; the
// cosine is taken again once the latitude has moved this far.
constexpr double kFlatLimitDeg = 0.5;
constexpr double kCosineStepDeg = 0.05;

// A number field as the track reads it (strtof's rule). The plain decimals
// receivers write go through the loader's exact integer reader, which gives
// strtof's bits without the C library's float parsing (thousands of
// instructions on a CPU without an FPU); an empty field is no number.
bool number_field(const char* text, float* value) {
  const char* end = text + std::strlen(text);
  if (end != text && decimal_text_float(text, end, value)) return true;
  char* stop = nullptr;
  *value = std::strtof(text, &stop);
  return stop != text && std::isfinite(*value);
}

// Decimal degrees of an NMEA angle text (ddmm.mmmm or dddmm.mmmm) in double
// precision: a long trip sums thousands of steps of a few metres, and the
// single-precision seconds of the map would add half a metre to each. Read
// as the position reader does: blanks, then digits with one point (the
// position reader has judged the text an angle already). The minutes are
// counted in integer units of 1e-9 minute, so only one conversion and one
// multiplication are done in floating point.
double precise_degrees(const char* text) {
  static const long kScale[10] = {1000000000L, 100000000L, 10000000L, 1000000L, 100000L,
                                  10000L,      1000L,      100L,      10L,      1L};
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  long whole = 0;
  for (; *p >= '0' && *p <= '9'; ++p) whole = whole * 10 + (*p - '0');
  long fraction = 0;
  int decimals = 0;
  if (*p == '.') {
    for (++p; *p >= '0' && *p <= '9' && decimals < 9; ++p, ++decimals) {
      fraction = fraction * 10 + (*p - '0');
    }
  }
  const long long nano_minutes =
      (whole % 100) * 1000000000LL + static_cast<long long>(fraction) * kScale[decimals];
  return static_cast<double>(whole / 100) + static_cast<double>(nano_minutes) * (1 / 60e9);
}

// Hysteresis on the altitude: between turning points only the part beyond
// the last extreme counts, and a turn counts from the extreme it starts at.
void add_altitude(TripStats& s, float a) {
  if (!s.has_altitude) {
    s.has_altitude = true;
    s.highest_m = s.lowest_m = a;
    s.low_m = s.high_m = a;
    return;
  }
  if (a > s.highest_m) s.highest_m = a;
  if (a < s.lowest_m) s.lowest_m = a;
  switch (s.climb) {
    case 0:
      if (a - s.low_m >= kTripClimbThreshold) {
        s.ascent_m += a - s.low_m;
        s.climb = 1;
        s.turn_m = a;
      } else if (s.high_m - a >= kTripClimbThreshold) {
        s.descent_m += s.high_m - a;
        s.climb = -1;
        s.turn_m = a;
      } else {
        if (a < s.low_m) s.low_m = a;
        if (a > s.high_m) s.high_m = a;
      }
      break;
    case 1:
      if (a > s.turn_m) {
        s.ascent_m += a - s.turn_m;
        s.turn_m = a;
      } else if (s.turn_m - a >= kTripClimbThreshold) {
        s.descent_m += s.turn_m - a;
        s.climb = -1;
        s.turn_m = a;
      }
      break;
    default:
      if (a < s.turn_m) {
        s.descent_m += s.turn_m - a;
        s.turn_m = a;
      } else if (a - s.turn_m >= kTripClimbThreshold) {
        s.ascent_m += a - s.turn_m;
        s.climb = 1;
        s.turn_m = a;
      }
      break;
  }
}

// Moving time is judged per stretch between timed points, so points
// without a time (filled in along a planned route) add their distance to
// the stretch they lie in.
void add_time(TripStats& s, const TripSample& p) {
  if (!s.has_time) {
    s.has_time = true;
    s.first_time = s.last_time = p.time;
    s.distance_since_timed_m = 0;
    return;
  }
  const long long dt = p.time - s.last_time;
  if (dt > 0) {
    // Its own speed reaches the threshold: metres * 3.6 >= km/h * seconds.
    const bool stretch_moving =
        s.distance_since_timed_m * 3.6 >= kTripMovingKmh * static_cast<double>(dt);
    const bool receiver_moving = !p.has_speed || p.speed_kmh >= kTripMovingKmh;
    if (stretch_moving && receiver_moving) {
      s.moving_s += dt;
      s.moving_distance_m += s.distance_since_timed_m;
    }
  }
  // A clock that stepped back starts a new stretch there.
  s.last_time = p.time;
  s.distance_since_timed_m = 0;
}

void format_duration(char* out, long long seconds) {
  const int hours = seconds / 3600 > 999999 ? 999999 : static_cast<int>(seconds / 3600);
  std::snprintf(out, kTripValueSize, "%d:%02d:%02d", hours, static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
}

}  // namespace

bool trip_time_of(const char* date, const char* utc_time, long long* seconds) {
  return fix_time_seconds(date, utc_time, seconds);
}

double trip_distance_m(double lat1, double lon1, double lat2, double lon2, double cos_lat) {
  const double dlat = lat2 - lat1;
  double dlon = lon2 - lon1;
  if (dlon > 180) dlon -= 360;
  if (dlon < -180) dlon += 360;
  if (std::fabs(dlat) < kFlatLimitDeg && std::fabs(dlon) < kFlatLimitDeg) {
    // The step's legs in metres fit a float (a few millimetres at most at
    // 56 km); a double square root costs much more without an FPU.
    const float y = static_cast<float>(dlat * kMetresPerDeg);
    const float x = static_cast<float>(dlon * cos_lat * kMetresPerDeg);
    return static_cast<double>(std::sqrt(x * x + y * y));
  }
  // Haversine, for the rare long step (a gap in the fixes).
  const double sin_dlat = std::sin(dlat * kRadPerDeg / 2);
  const double sin_dlon = std::sin(dlon * kRadPerDeg / 2);
  double h = sin_dlat * sin_dlat +
             std::cos(lat1 * kRadPerDeg) * std::cos(lat2 * kRadPerDeg) * sin_dlon * sin_dlon;
  if (h > 1) h = 1;
  return 2 * kEarthRadiusM * std::asin(std::sqrt(h));
}

namespace {

void sample_of_fix(const FixRecord& fix, bool south, bool west, TripSample* sample) {
  TripSample s;
  s.lat = precise_degrees(fix.latitude);
  s.lon = precise_degrees(fix.longitude);
  if (south) s.lat = -s.lat;
  if (west) s.lon = -s.lon;
  s.has_altitude = number_field(fix.altitude, &s.altitude);
  if (!s.has_altitude) s.altitude = 0;
  s.has_time = trip_time_of(fix.date, fix.utc_time, &s.time);
  float knots = 0;
  s.has_speed = number_field(fix.speed_knots, &knots);
  s.speed_kmh = s.has_speed ? knots * kKmhPerKnot : 0.0f;
  *sample = s;
}

}  // namespace

bool trip_sample_of_fix(const FixRecord& fix, TripSample* sample) {
  // The position rule of track_list_add_fix: the same lines make points.
  Position pos;
  pos.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
  if (!pos.valid) return false;
  sample_of_fix(fix, pos.lat_south != 0, pos.lon_west != 0, sample);
  return true;
}

TripSample trip_sample_of_point(const TrackPoint& point) {
  TripSample s;
  s.lat = point.lat;
  s.lon = point.lon;
  s.altitude = point.altitude;
  s.has_altitude = true;
  return s;
}

void trip_stats_add(TripStats& s, const TripSample& p) {
  ++s.points;
  if (s.has_last) {
    if (std::fabs(p.lat - s.cos_lat_at) > kCosineStepDeg) {
      s.cos_lat = std::cos(p.lat * kRadPerDeg);
      s.cos_lat_at = p.lat;
    }
    const double d = trip_distance_m(s.last_lat, s.last_lon, p.lat, p.lon, s.cos_lat);
    s.distance_m += d;
    s.distance_since_timed_m += d;
  }
  s.has_last = true;
  s.last_lat = p.lat;
  s.last_lon = p.lon;
  if (p.has_altitude) add_altitude(s, p.altitude);
  if (p.has_time) add_time(s, p);
}

bool trip_stats_add_fix(TripStats& stats, const FixRecord& fix) {
  TripSample sample;
  if (!trip_sample_of_fix(fix, &sample)) return false;
  trip_stats_add(stats, sample);
  return true;
}

void trip_stats_add_fix_position(TripStats& stats, const FixRecord& fix, const Position& position) {
  trip_stats_add_fix_signs(stats, fix, position.lat_south != 0, position.lon_west != 0);
}

void trip_stats_add_fix_signs(TripStats& stats, const FixRecord& fix, bool south, bool west) {
  TripSample sample;
  sample_of_fix(fix, south, west, &sample);
  trip_stats_add(stats, sample);
}

long long trip_elapsed_s(const TripStats& stats) {
  if (!stats.has_time || stats.last_time < stats.first_time) return 0;
  return stats.last_time - stats.first_time;
}

double trip_average_moving_kmh(const TripStats& stats) {
  if (stats.moving_s <= 0) return -1;
  return stats.moving_distance_m / static_cast<double>(stats.moving_s) * 3.6;
}

void trip_stats_lines(const TripStats& s, const TripUnits& units,
                      TripLine (&lines)[kTripLineCount]) {
  static const char* const kLabels[kTripLineCount] = {
      "Distance", "Ascent", "Descent", "Elapsed", "Moving", "Avg moving", "Highest", "Lowest",
      "Points"};
  for (int i = 0; i < kTripLineCount; ++i) {
    lines[i].label = kLabels[i];
    std::snprintf(lines[i].value, kTripValueSize, "--");
  }
  const double length_factor = units.imperial ? kMilesPerKm : 1.0;
  const char* length_unit = units.imperial ? "mil" : "Km";
  const char* speed_unit = units.imperial ? "mph" : "Km/h";
  const char* height_unit = units.imperial ? "ft" : "m";
  auto height = [&](double metres) { return units.imperial ? metres * kFeetPerMetre : metres; };

  std::snprintf(lines[0].value, kTripValueSize, "%.2f %s",
                s.distance_m / 1000 * length_factor, length_unit);
  if (s.has_altitude) {
    // Differences of altitudes: the correction cancels out.
    std::snprintf(lines[1].value, kTripValueSize, "%.0f %s", height(s.ascent_m), height_unit);
    std::snprintf(lines[2].value, kTripValueSize, "%.0f %s", height(s.descent_m), height_unit);
    std::snprintf(lines[6].value, kTripValueSize, "%.0f %s",
                  height(static_cast<double>(s.highest_m) + units.correction_m), height_unit);
    std::snprintf(lines[7].value, kTripValueSize, "%.0f %s",
                  height(static_cast<double>(s.lowest_m) + units.correction_m), height_unit);
  }
  if (s.has_time) {
    format_duration(lines[3].value, trip_elapsed_s(s));
    format_duration(lines[4].value, s.moving_s);
    const double kmh = trip_average_moving_kmh(s);
    if (kmh >= 0) {
      std::snprintf(lines[5].value, kTripValueSize, "%.1f %s", kmh * length_factor, speed_unit);
    }
  }
  std::snprintf(lines[8].value, kTripValueSize, "%ld", s.points);
}

#include "trip_stats.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fix_time.h"
#include "float_bits.h"
#include "great_circle.h"
#include "position.h"
#include "track.h"
#include "track_break.h"
#include "track_numbers.h"

namespace {

constexpr double kRadPerDeg = 3.14159265358979323846 / 180.0;
constexpr double kMetresPerDeg = kRadPerDeg * kMeanEarthRadiusM;
constexpr double kFeetPerMetre = 3.2808;  // as the altitude readout
constexpr double kMilesPerKm = 0.62137;   // as the distance readout
constexpr float kKmhPerKnot = 1.852f;
// The float rule knots * 1.852f < 1 holds exactly for the decimals below
// 0.5400 knots: the float boundary lies between 0.5399 and 0.5400, and no
// text of four decimals or fewer rounds onto it (tested).
constexpr uint32_t kSlowBelowTenThousandthKnots = 5400;
constexpr long long kNanoMinutes180 = 180 * kNanoMinutesPerDegree;

// Steps shorter than 2^30 nano-minutes (about 2 km) in both directions are
// measured on a flat earth in integers: legs in micrometres from a factor
// per nano-minute (2^-30 fixed point), then the hypotenuse. Within a few
// kilometres the flat earth is within a millimetre a kilometre.
constexpr int kFlatBits = 30;
constexpr double kMicrometresPerNanoMinute = kMetresPerDeg * 1e6 / kNanoMinutesPerDegree;
constexpr uint32_t kLatFactor =
    static_cast<uint32_t>(kMicrometresPerNanoMinute * (1 << kFlatBits) + 0.5);
// The longitude factor is taken again once the latitude has moved this far.
constexpr long long kCosineStep = kNanoMinutesPerDegree / 100;
// Longer steps (a gap in the fixes): flat earth in double up to half a
// degree, the great circle beyond.
constexpr double kFlatLimitDeg = 0.5;

// Altitudes held within +-2^19 m: their differences fit 32-bit units.
constexpr int kAltitudeLimitUnits = (1 << 19) * kTripAltitudeFraction;
static_assert(kTripAltitudeFraction == kAscentUnitsPerMetre, "one altitude unit");
constexpr int kAltitudeFractionBits = 10;
static_assert(kTripAltitudeFraction == 1 << kAltitudeFractionBits, "a power of two");

// Its own speed reaches kTripMovingKmh: metres * 3.6 >= km/h * seconds,
// i.e. micrometres * 9 >= seconds * 2,500,000 at 1 km/h.
static_assert(kTripMovingKmh == 1.0, "the integer moving rule below is for 1 km/h");
constexpr long long kMovingUmTimes9PerSecond = 2500000;

long long add_saturated(long long a, long long b) {
  return a > LLONG_MAX - b ? LLONG_MAX : a + b;
}

// 1/sqrt(a) in 2^-30 fixed point at the middle of each of the 192 slices of
// a = m / 2^32 in [1/4, 1) that m's top eight bits select.
struct RsqrtTable {
  uint32_t at[192] = {};
  constexpr RsqrtTable() {
    for (int i = 0; i < 192; ++i) {
      const double a = (64 + i + 0.5) / 256;
      double y = 1;
      for (int k = 0; k < 8; ++k) y = y * (3 - a * y * y) / 2;
      at[i] = static_cast<uint32_t>(y * (1 << 30) + 0.5);
    }
  }
};
constexpr RsqrtTable kRsqrt;

// A number field as the track reads it (strtof's rule, the text cut as a
// record's field is cut); false for an empty or unreadable one. The plain
// decimals receivers write go through the loader's exact integer reader,
// which gives strtof's bits without the C library's float parsing
// (thousands of instructions on a CPU without an FPU).
bool number_text(const char* text, const char* end, float* value) {
  if (end - text > kFieldSize - 1) end = text + (kFieldSize - 1);
  if (end == text) return false;
  if (decimal_text_float(text, end, value)) return true;
  char buf[kFieldSize];
  std::memcpy(buf, text, static_cast<size_t>(end - text));
  buf[end - text] = '\0';
  char* stop = nullptr;
  *value = std::strtof(buf, &stop);
  return stop != buf && std::isfinite(*value);
}

// Unsigned nano-minutes of an NMEA angle text (ddmm.mmmm or dddmm.mmmm) up
// to end: blanks, then digits with one point, decimals beyond nine dropped
// (the position reader has judged the text an angle already).
long long angle_nano_minutes(const char* text, const char* end) {
  static const uint32_t kScale[10] = {1000000000u, 100000000u, 10000000u, 1000000u, 100000u,
                                      10000u,      1000u,      100u,      10u,       1u};
  // Beyond this the text is no angle of this earth; held there, so that
  // differences of positions cannot overflow.
  constexpr uint32_t kWholeLimit = 99999999u;
  const char* p = text;
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  uint32_t whole = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    whole = whole > kWholeLimit / 10 ? kWholeLimit : whole * 10 + static_cast<uint32_t>(*p - '0');
  }
  uint32_t fraction = 0;
  int decimals = 0;
  if (p < end && *p == '.') {
    for (++p; p < end && *p >= '0' && *p <= '9' && decimals < 9; ++p, ++decimals) {
      fraction = fraction * 10 + static_cast<uint32_t>(*p - '0');
    }
  }
  const uint32_t degrees = whole / 100;
  const uint32_t minutes = whole - degrees * 100;
  return static_cast<long long>(degrees) * kNanoMinutesPerDegree +
         static_cast<long long>(minutes) * 1000000000LL +
         static_cast<long long>(uint64_t{fraction} * kScale[decimals]);
}

// The same for a record's field.
bool number_field(const char* text, float* value) {
  return number_text(text, text + std::strlen(text), value);
}

// Metres of a long step, in double.
double long_step_m(long long lat1_nm, long long dlat_nm, long long dlon_nm) {
  const double lat1 = static_cast<double>(lat1_nm) / kNanoMinutesPerDegree;
  const double dlat = static_cast<double>(dlat_nm) / kNanoMinutesPerDegree;
  const double dlon = static_cast<double>(dlon_nm) / kNanoMinutesPerDegree;
  const double lat2 = lat1 + dlat;
  if (std::fabs(dlat) < kFlatLimitDeg && std::fabs(dlon) < kFlatLimitDeg) {
    const double y = dlat * kMetresPerDeg;
    const double x = dlon * std::cos(lat2 * kRadPerDeg) * kMetresPerDeg;
    return std::sqrt(x * x + y * y);
  }
  return great_circle_step_m(lat1, dlat, dlon);
}

// Micrometres from (from_lat, from_lon) to (lat, lon), nano-minutes.
long long step_um(TripStats& s, long long from_lat, long long from_lon, long long lat,
                  long long lon) {
  const long long dlat = lat - from_lat;
  long long dlon = lon - from_lon;
  if (dlon > kNanoMinutes180) dlon -= 2 * kNanoMinutes180;
  if (dlon < -kNanoMinutes180) dlon += 2 * kNanoMinutes180;
  const uint64_t alat = dlat < 0 ? 0 - static_cast<uint64_t>(dlat) : static_cast<uint64_t>(dlat);
  const uint64_t alon = dlon < 0 ? 0 - static_cast<uint64_t>(dlon) : static_cast<uint64_t>(dlon);
  if ((alat | alon) >> kFlatBits != 0) {
    const double metres = long_step_m(from_lat, dlat, dlon);
    return metres < 9e12 ? static_cast<long long>(metres * 1e6 + 0.5) : LLONG_MAX / 4;
  }
  // The cosine of the step's middle latitude, within kCosineStep.
  const long long middle = from_lat + dlat / 2;
  if (middle - s.cos_lat_at > kCosineStep || s.cos_lat_at - middle > kCosineStep) {
    const double degrees = static_cast<double>(middle) / kNanoMinutesPerDegree;
    s.lon_factor = static_cast<uint32_t>(std::fabs(std::cos(degrees * kRadPerDeg)) * kLatFactor + 0.5);
    s.cos_lat_at = middle;
  }
  constexpr uint64_t kHalf = uint64_t{1} << (kFlatBits - 1);
  const uint64_t y = (static_cast<uint32_t>(alat) * uint64_t{kLatFactor} + kHalf) >> kFlatBits;
  const uint64_t x = (static_cast<uint32_t>(alon) * uint64_t{s.lon_factor} + kHalf) >> kFlatBits;
  const uint64_t square = x * x + y * y;
  const uint64_t r = trip_isqrt(square);
  // To the nearest micrometre: past r + 1/2 when square > r^2 + r.
  return static_cast<long long>(square - r * r > r ? r + 1 : r);
}

void add_altitude(TripStats& s, float metres) {
  if (!s.has_altitude) {
    s.has_altitude = true;
    s.highest_m = s.lowest_m = metres;
  } else {
    const int32_t key = order_key(metres);
    if (key > order_key(s.highest_m)) s.highest_m = metres;
    if (key < order_key(s.lowest_m)) s.lowest_m = metres;
  }
  s.climb.add(trip_altitude_units(metres));
  s.ascent = s.climb.ascent;
  s.descent = s.climb.descent;
}

// A timed point after an earlier one: d is the step from the last point.
// Moving time is judged per stretch between timed points, so points
// without a time (filled in along a planned route) add their distance to
// the stretch they lie in.
void add_timed_step(TripStats& s, const TripSample& p, long long d) {
  const long long dt = p.time - s.last_time;
  const long long jump =
      s.last_timed ? d : step_um(s, s.timed_lat, s.timed_lon, p.lat, p.lon);
  // Times lie within 2000-2099: dt * 1000 fits.
  if (track_step_breaks(dt * 1000, jump)) {
    ++s.breaks;
    s.climb.restart();
  } else {
    const bool standing = p.has_speed && p.slow;
    if (!standing) s.distance_um = add_saturated(s.distance_um, d);
    if (dt > 0 && !standing) {
      // A stretch of more than 2^59 micrometres is moving whatever the time.
      const long long since = add_saturated(s.distance_since_timed_um, d);
      if (since >= (1LL << 59) || since * 9 >= dt * kMovingUmTimes9PerSecond) {
        s.moving_s += dt;
        s.moving_distance_um = add_saturated(s.moving_distance_um, since);
      }
    }
  }
  if (dt > 0) s.elapsed_s += dt;
}

void format_duration(char* out, long long seconds) {
  const int hours = seconds / 3600 > 999999 ? 999999 : static_cast<int>(seconds / 3600);
  std::snprintf(out, kTripValueSize, "%d:%02d:%02d", hours, static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
}

void sample_of_fix(const FixRecord& fix, bool south, bool west, TripSample* sample) {
  TripSample s;
  s.lat = angle_nano_minutes(fix.latitude, fix.latitude + std::strlen(fix.latitude));
  s.lon = angle_nano_minutes(fix.longitude, fix.longitude + std::strlen(fix.longitude));
  if (south) s.lat = -s.lat;
  if (west) s.lon = -s.lon;
  s.has_altitude = number_field(fix.altitude, &s.altitude);
  if (!s.has_altitude) s.altitude = 0;
  s.has_time = trip_time_of(fix.date, fix.utc_time, &s.time);
  trip_speed_text(fix.speed_knots, fix.speed_knots + std::strlen(fix.speed_knots), &s);
  s.valid = trip_fix_valid(fix.status, fix.status + std::strlen(fix.status), fix.fix_quality,
                           fix.fix_quality + std::strlen(fix.fix_quality));
  *sample = s;
}

}  // namespace

bool trip_time_of(const char* date, const char* utc_time, long long* seconds) {
  return fix_time_seconds(date, utc_time, seconds);
}



void trip_speed_text(const char* text, const char* end, TripSample* sample) {
  // "[+-]digits[.digits]", up to five integer digits and four decimals, so
  // that the digits fit 32 bits.
  const char* p = text;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  uint32_t n = 0;
  int integer = 0;
  for (; p < end && static_cast<unsigned>(*p - '0') <= 9 && integer < 6; ++p, ++integer) {
    n = n * 10 + static_cast<uint32_t>(*p - '0');
  }
  int decimals = 0;
  if (p < end && *p == '.') {
    for (++p; p < end && static_cast<unsigned>(*p - '0') <= 9 && decimals < 5; ++p, ++decimals) {
      n = n * 10 + static_cast<uint32_t>(*p - '0');
    }
  }
  if (p == end && integer < 6 && decimals < 5 && integer + decimals > 0 &&
      end - text <= kFieldSize - 1) {
    static const uint32_t kScale[5] = {10000, 1000, 100, 10, 1};
    sample->has_speed = true;
    sample->slow = negative || n * kScale[decimals] < kSlowBelowTenThousandthKnots;
    return;
  }
  float knots = 0;
  sample->has_speed = number_text(text, end, &knots);
  sample->slow = sample->has_speed && !(knots * kKmhPerKnot >= static_cast<float>(kTripMovingKmh));
}

bool trip_fix_valid(const char* status, const char* status_end, const char* quality,
                    const char* quality_end) {
  // Only a receiver's own mark counts: a track without these fields (made
  // from a GPX file, say) is taken as valid.
  if (status_end - status == 1 && *status == 'V') return false;
  if (quality_end - quality == 1 && *quality == '0') return false;
  return true;
}

long long trip_nano_minutes(double degrees) {
  return std::llround(degrees * kNanoMinutesPerDegree);
}

int trip_altitude_units(float metres) {
  // Half-units truncated, then halved upwards: the nearest unit, halves
  // away from zero. Beyond 2^20 m (and infinities, NaN) it fails: the limit.
  int32_t half_units;
  if (!scaled_trunc(metres, kAltitudeFractionBits + 1, &half_units)) {
    return std::signbit(metres) ? -kAltitudeLimitUnits : kAltitudeLimitUnits;
  }
  const int units = half_units < 0 ? -((1 - half_units) >> 1) : (half_units + 1) >> 1;
  return std::clamp(units, -kAltitudeLimitUnits, kAltitudeLimitUnits);
}

uint32_t trip_isqrt(uint64_t v) {
  if (v == 0) return 0;
  // v * 2^shift has its top two bits not both zero: a = that / 2^64 lies in
  // [1/4, 1), and sqrt(v) = sqrt(a) * 2^(32 - shift / 2).
  const int shift = (v >> 32 ? __builtin_clz(static_cast<uint32_t>(v >> 32))
                             : 32 + __builtin_clz(static_cast<uint32_t>(v))) & ~1;
  const uint32_t m = static_cast<uint32_t>((v << shift) >> 32);  // a * 2^32
  // 1/sqrt(a), 2^-30: the table to about 2^-8, then two Newton steps
  // y = y * (3 - a * y^2) / 2 to about 2^-29, in multiplications only (the
  // CPU has no divide instruction).
  uint32_t y = kRsqrt.at[(m >> 24) - 64];
  for (int i = 0; i < 2; ++i) {
    const uint32_t y2 = static_cast<uint32_t>(uint64_t{y} * y >> 31);          // y^2, 2^-29
    const uint32_t ay2 = static_cast<uint32_t>(uint64_t{m} * y2 >> 32);        // a * y^2, 2^-29
    y = static_cast<uint32_t>(uint64_t{y} * ((3u << 29) - ay2) >> 30);
  }
  const uint64_t root = (uint64_t{m} * y >> 30) >> (shift / 2);  // sqrt(a) * 2^32 scaled back
  uint64_t r = root > 0xffffffffu ? 0xffffffffu : root;
  // Within a few units: settle on the floor.
  while (r * r > v) --r;
  while (r < 0xffffffffu && (r + 1) * (r + 1) <= v) ++r;
  return static_cast<uint32_t>(r);
}

double trip_distance_m(const TripStats& stats) { return static_cast<double>(stats.distance_um) / 1e6; }

double trip_moving_distance_m(const TripStats& stats) {
  return static_cast<double>(stats.moving_distance_um) / 1e6;
}

double trip_ascent_m(const TripStats& stats) {
  return static_cast<double>(stats.ascent) / kTripAltitudeFraction;
}

double trip_descent_m(const TripStats& stats) {
  return static_cast<double>(stats.descent) / kTripAltitudeFraction;
}

bool trip_sample_of_fix(const FixRecord& fix, TripSample* sample) {
  // The position rule of track_list_add_fix: the same lines make points.
  Position pos;
  pos.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
  if (!pos.valid) return false;
  sample_of_fix(fix, pos.lat_south != 0, pos.lon_west != 0, sample);
  return true;
}

void trip_stats_add(TripStats& s, const TripSample& p) {
  if (!p.valid) return;
  ++s.points;
  const long long d = s.has_last ? step_um(s, s.last_lat, s.last_lon, p.lat, p.lon) : 0;
  if (!p.has_time) {
    s.distance_um = add_saturated(s.distance_um, d);
    s.distance_since_timed_um = add_saturated(s.distance_since_timed_um, d);
  } else if (!s.has_time) {
    s.distance_um = add_saturated(s.distance_um, d);
    s.has_time = true;
    s.first_time = p.time;
  } else {
    add_timed_step(s, p, d);
  }
  if (p.has_time) {
    s.last_time = p.time;
    s.distance_since_timed_um = 0;
    s.timed_lat = p.lat;
    s.timed_lon = p.lon;
  }
  s.has_last = true;
  s.last_timed = p.has_time;
  s.last_lat = p.lat;
  s.last_lon = p.lon;
  if (p.has_altitude) add_altitude(s, p.altitude);
}

bool trip_stats_add_fix(TripStats& stats, const FixRecord& fix) {
  TripSample sample;
  if (!trip_sample_of_fix(fix, &sample)) return false;
  trip_stats_add(stats, sample);
  return true;
}

void trip_stats_add_fix_position(TripStats& stats, const FixRecord& fix, const Position& position) {
  TripSample sample;
  sample_of_fix(fix, position.lat_south != 0, position.lon_west != 0, &sample);
  trip_stats_add(stats, sample);
}

long long trip_elapsed_s(const TripStats& stats) { return stats.has_time ? stats.elapsed_s : 0; }

double trip_average_moving_kmh(const TripStats& stats) {
  if (stats.moving_s <= 0) return -1;
  return trip_moving_distance_m(stats) / static_cast<double>(stats.moving_s) * 3.6;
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
  const char* length_unit = units.imperial ? (units.screen_labels ? "mil" : "mi")
                                           : (units.screen_labels ? "Km" : "km");
  const char* speed_unit = units.imperial ? "mph" : (units.screen_labels ? "Km/h" : "km/h");
  const char* height_unit = units.imperial ? "ft" : "m";
  auto height = [&](double metres) { return units.imperial ? metres * kFeetPerMetre : metres; };

  std::snprintf(lines[0].value, kTripValueSize, "%.2f %s",
                trip_distance_m(s) / 1000 * length_factor, length_unit);
  if (s.has_altitude) {
    // Differences of altitudes: the correction cancels out.
    std::snprintf(lines[1].value, kTripValueSize, "%.0f %s", height(trip_ascent_m(s)), height_unit);
    std::snprintf(lines[2].value, kTripValueSize, "%.0f %s", height(trip_descent_m(s)), height_unit);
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

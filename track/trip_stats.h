// Trip statistics of a track (distance, ascent and descent, elapsed and
// moving time, highest and lowest altitude, number of points), kept up to
// date one point at a time: adding a point costs the same however long the
// track already is, so the figures never need a walk of the whole track.
//
// The same code serves the device's trip screen and the desktop tools, so
// both show the same numbers for the same track file.
#pragma once

#include <cstdint>

#include "fix_record.h"

struct Position;

// An ascent counts only once the altitude has risen this much above the
// last low point (and a descent once it has fallen this much below the last
// high point): a receiver standing still wanders by several metres.
constexpr float kTripClimbThreshold = 5.0f;  // metres
// A stretch between two timed points counts as moving time when both its
// own speed and the receiver's speed (where the fix has one) reach this.
constexpr double kTripMovingKmh = 1.0;

// The statistics count in integers: the device has no FPU, and a current
// track of a day's walk is taken in point by point at start-up. Positions
// are nano-minutes of arc (a receiver's ddmm.mmmmmm to its last digit),
// distances micrometres, altitude sums 1/1024 m.
constexpr long long kNanoMinutesPerDegree = 60000000000LL;
constexpr int kTripAltitudeFraction = 1024;  // altitude units a metre

// One point as the statistics see it.
struct TripSample {
  long long lat = 0;         // signed nano-minutes, north positive
  long long lon = 0;         // signed nano-minutes, east positive
  long long time = 0;        // seconds since 2000-01-01 00:00:00 UTC
  float altitude = 0;        // metres, the fix's altitude field
  bool has_altitude = false; // false for an empty or unreadable field
  bool has_time = false;     // date and time both readable
  bool has_speed = false;    // the fix has a speed over ground
  bool slow = false;         // and it is below kTripMovingKmh
};

struct TripStats {
  long points = 0;             // points added
  long long distance_um = 0;   // along the points, in the order added

  long long ascent = 0;        // 1/1024 m, with the climb threshold above
  long long descent = 0;
  bool has_altitude = false;   // some point had an altitude
  float highest_m = 0;         // raw altitude field, without any correction
  float lowest_m = 0;

  bool has_time = false;       // some point had a date and a time
  long long first_time = 0;    // of the first timed point (TripSample::time)
  long long last_time = 0;     // of the latest timed point
  long long moving_s = 0;      // seconds of the stretches judged moving
  long long moving_distance_um = 0;  // distance covered in those stretches

  // Where the walk stands; callers only read the fields above.
  bool has_last = false;
  long long last_lat = 0;
  long long last_lon = 0;
  long long cos_lat_at = 1000 * kNanoMinutesPerDegree;  // latitude of the factor; none yet
  unsigned lon_factor = 0;     // micrometres a nano-minute of longitude there, 2^-30
  long long distance_since_timed_um = 0;
  int climb = 0;               // +1 climbing, -1 descending, 0 not known yet
  int turn = 0;                // the last high (climbing) or low (descending), 1/1024 m
  int low = 0;                 // while climb is 0: lowest and highest so far
  int high = 0;
};

// The figures in the units they are shown in.
double trip_distance_m(const TripStats& stats);
double trip_moving_distance_m(const TripStats& stats);
double trip_ascent_m(const TripStats& stats);
double trip_descent_m(const TripStats& stats);

// The sample of a fix record, read with the same rule as a track on the
// map: false (nothing to add) when the four position fields do not parse.
// Time needs both the date (ddmmyy, read as 20yy) and utc_time (hhmmss,
// fractions dropped); speed is the knots field, when it holds a number.
// Altitude and speed are read as strtof reads them.
bool trip_sample_of_fix(const FixRecord& fix, TripSample* sample);

// Adds one point. Constant cost, in integer arithmetic but for a step of
// kilometres (a gap in the fixes).
void trip_stats_add(TripStats& stats, const TripSample& sample);
// Adds the fix when it makes a point; returns whether it did.
bool trip_stats_add_fix(TripStats& stats, const FixRecord& fix);
// The same for a caller that has read the fix's position already (valid),
// as the track list has: the position is not read twice.
void trip_stats_add_fix_position(TripStats& stats, const FixRecord& fix, const Position& position);

// Seconds from the first to the latest timed point (0 without time; never
// negative, also when a receiver's clock stepped back).
long long trip_elapsed_s(const TripStats& stats);
// Moving distance over moving time in km/h; -1 when there was no moving time.
double trip_average_moving_kmh(const TripStats& stats);

// CORRECTIONABS beyond this many metres (either sign) is taken as this
// value: a typo must not push the readouts off every scale.
constexpr int kMaxAltitudeCorrection = 10000;

// How figures are shown: the altimeter's units and altitude correction.
struct TripUnits {
  bool imperial = false;     // feet, miles, mph
  int correction_m = 0;      // added to the highest and lowest altitude
};

constexpr int kTripLineCount = 9;
constexpr int kTripValueSize = 24;
struct TripLine {
  const char* label;           // "Distance", "Ascent", ...
  char value[kTripValueSize];  // "12.34 Km", "4:05:12", "--" when unknown
};

// The figures as labelled texts, in the order the trip screen shows them:
// Distance, Ascent, Descent, Elapsed, Moving, Avg moving, Highest, Lowest,
// Points.
void trip_stats_lines(const TripStats& stats, const TripUnits& units,
                      TripLine (&lines)[kTripLineCount]);

// Inner steps, exposed for tests and the fast track reader.
// Seconds since 2000-01-01 of a ddmmyy date (20yy) and an hhmmss[.s] time;
// false when either is not such a text or holds an impossible value.
bool trip_time_of(const char* date, const char* utc_time, long long* seconds);
// has_speed and slow of a sample from the knots field up to end: the
// float rule, strtof(text) * 1.852f below 1, decided on the digits of the
// plain decimals receivers write.
void trip_speed_text(const char* text, const char* end, TripSample* sample);
// Signed nano-minutes of decimal degrees, to the nearest.
long long trip_nano_minutes(double degrees);
// The fixed-point altitude the climb is followed in: metres * 1024 to the
// nearest, held within +-2^19 m so that differences fit 32 bits.
int trip_altitude_units(float metres);
// floor(sqrt(v)).
uint32_t trip_isqrt(uint64_t v);

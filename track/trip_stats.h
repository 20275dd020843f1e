// Trip statistics of a track (distance, ascent and descent, elapsed and
// moving time, highest and lowest altitude, number of points), kept up to
// date one point at a time: adding a point costs the same however long the
// track already is, so the figures never need a walk of the whole track.
//
// The same code serves the device's trip screen and the desktop tools, so
// both show the same numbers for the same track file.
#pragma once

#include <cstdint>

#include "ascent_filter.h"
#include "fix_record.h"

struct Position;

// A stretch between two timed points counts as moving time when both its
// own speed and the receiver's speed (where the fix has one) reach this.
// A step to a fix whose receiver's speed is below it is standing still: its
// position wander adds no distance either.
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
  bool valid = true;         // false: the receiver marked the fix invalid
                             // (status V or fix quality 0): no figure counts it
};

struct TripStats {
  long points = 0;             // valid points added
  long long distance_um = 0;   // walked: no step across a break or standing still

  long long ascent = 0;        // 1/1024 m, through the ascent filter
  long long descent = 0;
  bool has_altitude = false;   // some point had an altitude
  float highest_m = 0;         // raw altitude field, without any correction
  float lowest_m = 0;

  bool has_time = false;       // some point had a date and a time
  long long first_time = 0;    // of the first timed point (TripSample::time)
  long long last_time = 0;     // of the latest timed point
  long long elapsed_s = 0;     // the forward steps of time, gaps included
  long long moving_s = 0;      // seconds of the stretches judged moving
  long long moving_distance_um = 0;  // distance covered in those stretches
  long breaks = 0;             // steps that broke the track (track_break.h)

  // Where the walk stands; callers only read the fields above.
  bool has_last = false;
  bool last_timed = false;     // the last point is the last timed one
  long long last_lat = 0;
  long long last_lon = 0;
  long long timed_lat = 0;     // the last timed point
  long long timed_lon = 0;
  long long cos_lat_at = 1000 * kNanoMinutesPerDegree;  // latitude of the factor; none yet
  unsigned lon_factor = 0;     // micrometres a nano-minute of longitude there, 2^-30
  long long distance_since_timed_um = 0;
  AscentFilter climb;
};

// The figures in the units they are shown in.
double trip_distance_m(const TripStats& stats);
double trip_moving_distance_m(const TripStats& stats);
double trip_ascent_m(const TripStats& stats);
double trip_descent_m(const TripStats& stats);

// The sample of a fix record, read with the same rule as a track on the
// map: false (nothing to add) when the four position fields do not parse.
// A status "V" or a fix quality "0" makes it invalid.
// Time needs both the date (ddmmyy, read as 20yy) and utc_time (hhmmss,
// fractions dropped); speed is the knots field, when it holds a number.
// Altitude and speed are read as strtof reads them.
bool trip_sample_of_fix(const FixRecord& fix, TripSample* sample);

// Adds one point. Constant cost, in integer arithmetic but for a step of
// kilometres (a gap in the fixes). An invalid sample changes nothing. A
// step between timed points that breaks the track (track_break.h) counts
// in no distance, moving time or climb; a step to a fix whose receiver
// says it stands still adds no distance.
void trip_stats_add(TripStats& stats, const TripSample& sample);
// Adds the fix when it makes a point; returns whether it did.
bool trip_stats_add_fix(TripStats& stats, const FixRecord& fix);
// The same for a caller that has read the fix's position already (valid),
// as the track list has: the position is not read twice.
void trip_stats_add_fix_position(TripStats& stats, const FixRecord& fix, const Position& position);

// Seconds the walk took: every forward step of time, gaps included; a step
// back in time adds nothing (0 without time; never less than moving time).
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
  bool screen_labels = true; // "Km", "mil", "Km/h" as the altimeter's screens
                             // write them; false: "km", "mi", "km/h"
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
// Whether the receiver took the fix as valid: false for a status text "V"
// (RMC's warning) or a fix quality "0" (GGA's no fix); empty fields are no
// mark.
bool trip_fix_valid(const char* status, const char* status_end, const char* quality,
                    const char* quality_end);
// Signed nano-minutes of decimal degrees, to the nearest.
long long trip_nano_minutes(double degrees);
// The fixed-point altitude the climb is followed in: metres * 1024 to the
// nearest, held within +-2^19 m so that differences fit 32 bits.
int trip_altitude_units(float metres);
// floor(sqrt(v)).
uint32_t trip_isqrt(uint64_t v);

// Trip statistics of a track (distance, ascent and descent, elapsed and
// moving time, highest and lowest altitude, number of points), kept up to
// date one point at a time: adding a point costs the same however long the
// track already is, so the figures never need a walk of the whole track.
//
// The same code serves the device's trip screen and the desktop tools, so
// both show the same numbers for the same track file.
#pragma once

#include "fix_record.h"

struct Position;
struct TrackPoint;

// An ascent counts only once the altitude has risen this much above the
// last low point (and a descent once it has fallen this much below the last
// high point): a receiver standing still wanders by several metres.
constexpr float kTripClimbThreshold = 5.0f;  // metres
// A stretch between two timed points counts as moving time when both its
// own speed and the receiver's speed (where the fix has one) reach this.
constexpr double kTripMovingKmh = 1.0;

// One point as the statistics see it.
struct TripSample {
  double lat = 0;            // signed decimal degrees, north positive
  double lon = 0;            // signed decimal degrees, east positive
  float altitude = 0;        // metres, the fix's altitude field
  bool has_altitude = false; // false for an empty or unreadable field
  long long time = 0;        // seconds since 2000-01-01 00:00:00 UTC
  bool has_time = false;     // date and time both readable
  float speed_kmh = 0;       // the receiver's speed over ground
  bool has_speed = false;
};

struct TripStats {
  long points = 0;             // points added
  double distance_m = 0;       // along the points, in the order added

  float ascent_m = 0;          // with the climb threshold above
  float descent_m = 0;
  bool has_altitude = false;   // some point had an altitude
  float highest_m = 0;         // raw altitude field, without any correction
  float lowest_m = 0;

  bool has_time = false;       // some point had a date and a time
  long long first_time = 0;    // of the first timed point (TripSample::time)
  long long last_time = 0;     // of the latest timed point
  long long moving_s = 0;      // seconds of the stretches judged moving
  double moving_distance_m = 0;  // distance covered in those stretches

  // Where the walk stands; callers only read the fields above.
  bool has_last = false;
  double last_lat = 0;
  double last_lon = 0;
  double cos_lat = 1;          // cosine kept for cos_lat_at
  double cos_lat_at = 1000;    // latitude it was taken at; 1000: none yet
  double distance_since_timed_m = 0;
  int climb = 0;               // +1 climbing, -1 descending, 0 not known yet
  float turn_m = 0;            // the last high (climbing) or low (descending)
  float low_m = 0;             // while climb is 0: lowest and highest so far
  float high_m = 0;
};

// The sample of a fix record, read with the same rule as a track on the
// map: false (nothing to add) when the four position fields do not parse.
// Time needs both the date (ddmmyy, read as 20yy) and utc_time (hhmmss,
// fractions dropped); speed is the knots field, when it holds a number.
// Altitude and speed are read as strtof reads them.
bool trip_sample_of_fix(const FixRecord& fix, TripSample* sample);
// The sample of a point of a track list: position and altitude, no time.
TripSample trip_sample_of_point(const TrackPoint& point);

// Adds one point. Constant cost.
void trip_stats_add(TripStats& stats, const TripSample& sample);
// Adds the fix when it makes a point; returns whether it did.
bool trip_stats_add_fix(TripStats& stats, const FixRecord& fix);
// The same for a caller that has read the fix's position already (valid),
// as the track list has: the position is not read twice.
void trip_stats_add_fix_position(TripStats& stats, const FixRecord& fix, const Position& position);
// The same with the hemispheres already known (south, west), for a reader
// that took the position apart itself.
void trip_stats_add_fix_signs(TripStats& stats, const FixRecord& fix, bool south, bool west);

// Seconds from the first to the latest timed point (0 without time; never
// negative, also when a receiver's clock stepped back).
long long trip_elapsed_s(const TripStats& stats);
// Moving distance over moving time in km/h; -1 when there was no moving time.
double trip_average_moving_kmh(const TripStats& stats);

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

// Inner steps, exposed for tests.
// Seconds since 2000-01-01 of a ddmmyy date (20yy) and an hhmmss[.s] time;
// false when either is not such a text or holds an impossible value.
bool trip_time_of(const char* date, const char* utc_time, long long* seconds);
// Metres between two points close together (flat earth with the given
// cosine of the latitude) or far apart (great circle).
double trip_distance_m(double lat1, double lon1, double lat2, double lon2, double cos_lat);

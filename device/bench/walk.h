// The walk the device benchmarks draw: a day's wandering loop of about
// 10 km with a climb and a descent, one fix a second, as fix lines and
// records.
#pragma once

#include <cmath>
#include <cstdio>

#include "fix_record.h"
#include "track.h"

// Where the loop is at point i of n: degrees north and east, metres; phase
// turns the loop a little (the reference track is last year's walk of the
// same loop).
struct WalkPlace {
  double lat, lon, altitude;
};
inline WalkPlace walk_place(long i, long n, double phase) {
  const double t = static_cast<double>(i) / static_cast<double>(n);
  return {45.5 + 0.03 * std::sin(6.2832 * t + phase) + 0.002 * std::sin(97.0 * t),
          7.5 + 0.04 * std::cos(6.2832 * t) + 0.002 * std::cos(83.0 * t),
          900 + 700 * std::sin(3.1416 * t)};
}

// The fix line of a place at a second of the day, as the daemon writes it.
inline int walk_fix_line(double lat, double lon, double altitude, long second_of_day, char* line,
                         size_t size) {
  const int dlat = static_cast<int>(lat), dlon = static_cast<int>(lon);
  const long s = second_of_day;
  return std::snprintf(line, size,
                       "%02ld%02ld%02ld.000,%02d%07.4f,N,%03d%07.4f,E,1,07,1.2,%.1f,M,48.0,M,A,"
                       "2.0,045.5,150607,\n",
                       s / 3600, s / 60 % 60, s % 60, dlat, (lat - dlat) * 60.0, dlon,
                       (lon - dlon) * 60.0, altitude);
}

inline FixRecord fix_of_line(char* line, int length) {
  FixRecord fix;
  std::FILE* f = fmemopen(line, static_cast<size_t>(length), "r");
  read_fix_line(f, fix);
  std::fclose(f);
  return fix;
}

// A fix at a place in decimal degrees (north, east) and an altitude, in
// the minute from 13:45.
inline FixRecord fix_at(double lat, double lon, double altitude, int second) {
  char line[256];
  const int n = walk_fix_line(lat, lon, altitude, 13 * 3600 + 45 * 60 + second % 60, line,
                              sizeof line);
  return fix_of_line(line, n);
}

// Point i of n of the loop.
inline FixRecord walk_point(int i, int n, double phase) {
  const WalkPlace p = walk_place(i, n, phase);
  return fix_at(p.lat, p.lon, p.altitude, i);
}

// Adds the n points of the loop to a track.
inline void add_walk(TrackList* list, int n, double phase) {
  for (int i = 0; i < n; ++i) track_list_add_fix(list, walk_point(i, n, phase));
}

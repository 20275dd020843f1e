// The walk the device benchmarks draw: a day's wandering loop of about
// 10 km with a climb and a descent, one fix a second, as fix records.
#pragma once

#include <cmath>
#include <cstdio>

#include "fix_record.h"

// A fix at a position in decimal degrees (north, east) and an altitude.
inline FixRecord fix_at(double lat, double lon, double altitude, int second) {
  char line[256];
  const int dlat = static_cast<int>(lat), dlon = static_cast<int>(lon);
  int n = std::snprintf(line, sizeof line,
                        "1345%02d.000,%02d%07.4f,N,%03d%07.4f,E,1,07,1.2,%.1f,M,48.0,M,A,2.0,"
                        "045.5,150607,\n",
                        second % 60, dlat, (lat - dlat) * 60.0, dlon, (lon - dlon) * 60.0,
                        altitude);
  FixRecord fix;
  std::FILE* f = fmemopen(line, static_cast<size_t>(n), "r");
  read_fix_line(f, fix);
  std::fclose(f);
  return fix;
}

// Point i of n of the loop; phase turns the loop a little (the reference
// track is last year's walk of the same loop).
inline FixRecord walk_point(int i, int n, double phase) {
  const double t = static_cast<double>(i) / n;
  const double lat = 45.5 + 0.03 * std::sin(6.2832 * t + phase) + 0.002 * std::sin(97.0 * t);
  const double lon = 7.5 + 0.04 * std::cos(6.2832 * t) + 0.002 * std::cos(83.0 * t);
  return fix_at(lat, lon, 900 + 700 * std::sin(3.1416 * t), i);
}

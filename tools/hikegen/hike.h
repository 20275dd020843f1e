// A generated day hike for the desktop simulator: the receiver's NMEA text
// ($GPRMC and $GPGGA, one pair per second) of a loop walk with a long climb,
// a summit rest, a descent and a stretch in a gorge without a fix; and a
// reference track (fix lines) of an earlier out-and-back walk on the climb's
// path. Deterministic: the same seed gives the same bytes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

struct HikeOptions {
  uint64_t seed = 20240714;
  // First fix of the hike, UTC.
  int year = 2024, month = 7, day = 14;
  int hour = 6, minute = 45, second = 0;
};

struct HikeSummary {
  int seconds = 0;              // sentence pairs written (one per second)
  int no_fix_seconds = 0;       // pairs without a fix
  double lowest_m = 0, highest_m = 0;  // true altitudes walked
  double distance_m = 0;        // horizontal distance walked
  int reference_lines = 0;
};

struct HikePlace {
  double lat, lon;  // decimal degrees, north and east positive
};
// Where the walk starts and ends, and its highest point: a route for the
// navigation server stand-in.
HikePlace hike_trailhead();
HikePlace hike_summit();

// "*hh": the XOR of every byte between '$' and '*', upper-case hex.
std::string nmea_checksum(const std::string& body);

// Writes the hike's sentences (CR LF line ends, as receivers send them) and
// the reference track's fix lines.
HikeSummary generate_hike(const HikeOptions& options, std::ostream& nmea,
                          std::ostream& reference);

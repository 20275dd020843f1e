// Track files out as GPX 1.1: one track per file, a segment for each stretch
// of continuous fixes, a point per line that the application itself would
// turn into a track point, and the bookmarks as waypoints.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "fix_record.h"
#include "gpx_values.h"
#include "tool_io.h"
#include "track_files.h"

// Namespace of the elements GPX 1.1 has no place for (speed, course).
constexpr const char* kSelvaroGpxNamespace = "urn:selvaro:gpx-extensions:1";

// <fix>: GGA's quality and RMC's status say fix or no fix and differential,
// but not 2d or 3d; a fix with an altitude counts as 3d.
//   status V or quality 0                        none
//   quality 2                                    dgps
//   quality 3                                    pps
//   quality 1, 4 or 5, or no quality and status A  3d with altitude, else 2d
//   anything else (estimated, manual, simulated) no <fix> element
enum class GpxFix { absent, none, fix_2d, fix_3d, dgps, pps };

// "none", "2d", "3d", "dgps", "pps"; null for absent.
const char* gpx_fix_text(GpxFix fix);

struct GpxPoint {
  double lat = 0;          // signed decimal degrees
  double lon = 0;          // [-180, 180)
  int coord_decimals = 9;  // degrees digits to write: keep the NMEA minutes' last digit
  Decimal ele;             // metres (feet converted when the unit says F)
  bool has_time = false;
  UtcTime time;            // from the date and the time fields
  Decimal geoid;           // geoid separation, metres
  GpxFix fix = GpxFix::absent;
  int sat = -1;            // satellites in use; -1 when the field holds no count
  Decimal hdop;
  Decimal speed;           // metres per second, from knots
  Decimal course;          // degrees true
  bool new_segment = false;  // the fix was lost before this point
  std::string line;        // the receiver's fix line, newline left out; empty
                           // when XML cannot carry it as it is
};

// The application's rule, taken from the map's own track list: a line is a
// track point exactly when track_list_add_fix appends one (its position
// fields make a valid Position).
bool is_track_point(const FixRecord& record);

enum class FixPoint { point, skipped, out_of_range };

// One fix line to a GPX point. skipped: not a track point (as on the map);
// out_of_range: a point GPX cannot hold (latitude beyond 90, longitude
// beyond 180, or no finite number).
FixPoint gpx_point_from_fix(const FixRecord& record, GpxPoint* out);

struct GpxTrack {
  std::string name;
  std::vector<GpxPoint> points;
  long long lines = 0;
  long long bad_lines = 0;  // skipped, each with a warning
};

// Where the fix was lost, a track needs a new segment, not a straight line
// across the gap: more than gap_seconds between two points, or a jump that
// no walker or car makes (faster than jump_speed over at least jump_metres).
struct SegmentRule {
  double gap_seconds = 60;   // the jumps are the trip figures' (track_break.h)
};

// Sets new_segment on every point after a break (track_break.h: a gap, time
// running back, a jump). Points without a time continue the segment they
// are in.
void split_segments(GpxTrack* track, const SegmentRule& rule);

// Seconds from a to b (negative when b is earlier).
double seconds_between(const UtcTime& a, const UtcTime& b);

// A bookmark of the card's bookmarks file, as a GPX waypoint.
struct GpxWaypoint {
  std::string name;
  double lat = 0;
  double lon = 0;
  int coord_decimals = 9;
};

// Reads the bookmarks file ("LAT N LON E uncommented" a line; a mark made
// without a fix has empty texts and is left out quietly). A line that holds
// no position is skipped with a warning ("FILE:LINE: ...") to warn, and
// counted in *bad_lines. Returns 0, or -1 with a message when the file
// cannot be read.
int load_bookmarks(const std::string& path, std::vector<GpxWaypoint>* out, long long* bad_lines,
                   std::FILE* warn, std::string* error);

// Reads a track file with the fix-line reader, by the map's rule: a line of
// a recorded track (svt_is_recorded_track) is a point only when it has the
// daemon's record shape, a line of any other file when its position parses. A line whose
// position GPX cannot hold is skipped with a warning ("FILE:LINE: ...") to
// warn and counted in bad_lines. Returns 0, or -1 with a message
// ("FILE: ...") when the file cannot be read.
int load_svt_track(const std::string& path, GpxTrack* track, std::string* error,
                   Progress* progress, std::FILE* warn = stderr);

// Writes the GPX 1.1 document: a <metadata> with time (now_utc; null: none)
// and the bounds of all points, the waypoints, then the tracks. Returns 0,
// or -1 when the writer failed (the stream's own errors are the caller's to
// check).
int write_gpx(std::FILE* out, const std::vector<GpxTrack>& tracks, std::string* error,
              Progress* progress = nullptr, const std::vector<GpxWaypoint>& waypoints = {},
              const UtcTime* now_utc = nullptr);

// The texts that svt2gpx writes for a point's values, and that gpx2svt
// checks the receiver's line against; empty for a value left out.
struct GpxPointTexts {
  std::string lat, lon, ele, time, geoid, fix, sat, hdop, speed, course;
};
GpxPointTexts gpx_point_texts(const GpxPoint& p);

// Track files out as GPX 1.1: one track per file, one segment, a point per
// line that the application itself would turn into a track point.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "fix_record.h"
#include "gpx_values.h"
#include "tool_io.h"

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
};

// "past-3" for ".../tracks/past-3.svt".
std::string track_name_from_path(const std::string& path);

// Reads a track file with the fix-line reader, by the map's rule: a line of
// "reference.svt" is a point when its position parses, a line of any other
// track file only when it also has the daemon's record shape. Returns 0, or -1 with a
// message ("FILE: ..." or "FILE:LINE: ...") when the file cannot be read or
// a point is out of range.
int load_svt_track(const std::string& path, GpxTrack* track, std::string* error,
                   Progress* progress);

// Writes the GPX 1.1 document of the tracks. Returns 0, or -1 when the
// writer failed (the stream's own errors are the caller's to check).
int write_gpx(std::FILE* out, const std::vector<GpxTrack>& tracks, std::string* error,
              Progress* progress = nullptr);

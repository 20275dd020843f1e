// GPX 1.0 and 1.1 in: track points, route points or waypoints become fix
// lines that the application reads as a reference track.
#pragma once

#include <string>

#include "fix_record.h"
#include "tool_io.h"

enum class GpxSource { automatic, trk, rte, wpt };

// "trk", "rte" or "wpt"; false for anything else.
bool parse_gpx_source(const char* text, GpxSource* out);
// "track points", "route points", "waypoints" (automatic: all three).
const char* gpx_source_name(GpxSource source);

// One GPX point to the fix record of a reference point: latitude and
// longitude in NMEA form with their hemisphere letters (one digit of minutes
// fewer than the degrees had, at least 4 and at most 9, so the GPX precision
// is kept), the elevation as the altitude in metres with unit "M" (at most
// three decimals), and the time and date when the point has a time; every
// other field empty. lat and lon are required (null: missing); ele and time
// may be null or empty. False with a message when a value is missing, not a
// number or a time, or out of range.
bool fix_from_gpx_point(const char* lat, const char* lon, const char* ele, const char* time,
                        FixRecord* record, std::string* error);

struct GpxImport {
  std::string lines;         // the fix lines, newlines included
  long long points = 0;
  GpxSource used = GpxSource::automatic;
};

// Reads the GPX file at path ("-": standard input) and converts the points
// of the chosen kind, in document order, every track and segment after the
// other. automatic takes the track points when there are any, else the route
// points, else the waypoints. Returns 0, or -1 with a message in *error
// ("FILE:LINE: ...") when the file is not XML or not GPX, has no point of
// that kind, or one of those points is bad; then out holds nothing usable.
int gpx_import(const std::string& path, GpxSource source, GpxImport* out, std::string* error,
               Progress* progress);

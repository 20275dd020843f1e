// GPX 1.0 and 1.1 in: track points, route points or waypoints become fix
// lines that the application reads as a reference track. What svt2gpx
// wrote comes back as it was recorded.
#pragma once

#include <string>
#include <vector>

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
// number or a time, or out of range. A time whose year the fix line's
// two-digit date cannot hold (2000 to 2099) keeps its time of day but no
// date; its year goes to *dropped_year (0 otherwise).
bool fix_from_gpx_point(const char* lat, const char* lon, const char* ele, const char* time,
                        FixRecord* record, std::string* error, int* dropped_year = nullptr);

// The other values of a point that svt2gpx writes, as GPX texts (empty:
// not there): geoidheight, fix, sat, hdop, and speed (m/s) and course of
// our extension. Added to a record made by fix_from_gpx_point: fix quality
// and status from <fix>, the geoid separation in metres, the satellites as
// two digits, the speed in knots.
struct GpxExtraValues {
  std::string geoid, fix, sat, hdop, speed, course;
};
bool add_gpx_values(const GpxExtraValues& values, FixRecord* record, std::string* error);

struct GpxImport {
  std::string lines;         // the fix lines, newlines included
  long long points = 0;      // points of the file
  long long filled = 0;      // points filled in along the legs
  GpxSource used = GpxSource::automatic;
  std::vector<std::string> warnings;  // for standard error, one line each
};

// Reads the GPX file at path ("-": standard input) and converts the points
// of the chosen kind, in document order, every track and segment after the
// other. automatic takes the track points when there are any, else the route
// points, else the waypoints (the kinds left out are named in a warning).
//
// A point that carries the receiver's fix line (svt2gpx's extension) comes
// back as that line when its standard values are what that line gives,
// rounded to their digits; otherwise (edited elsewhere) from its values.
//
// spacing_m > 0 fills points along each leg of a segment or route, at most
// spacing_m apart, with interpolated position and altitude and no time, so
// that the map draws a line; legs between two points that both come back
// as the receiver's lines stay as recorded. Waypoints are never joined.
//
// Returns 0, or -1 with a message in *error ("FILE:LINE: ...") when the file
// is not XML or not GPX (a track file is named as one), has no point of that
// kind, or one of those points is bad; then out holds nothing usable.
int gpx_import(const std::string& path, GpxSource source, GpxImport* out, std::string* error,
               Progress* progress, double spacing_m = 0);

// Bookmarks, and the route of the navigation application (its start point
// and destination) in the fix line's text form.
#pragma once

#include "fix_record.h"

// Appends "lat N/S lon E/W uncommented\n" from fields 2 to 5 of the fix to
// "/mnt/sdcard/selvaro/bookmarks" (created when missing). Each field is
// taken up to its first blank or control character, so one mark is always
// one line of five words (empty fields stay empty: no fix gives four
// blanks). Returns 0, or -1 when the line could not be written.
int add_bookmark(const FixRecord& fix);

// One point of the route; four empty texts when the route has no such point.
struct RoutePoint {
  char latitude[kFieldSize];
  char lat_hemisphere[kFieldSize];
  char longitude[kFieldSize];
  char lon_hemisphere[kFieldSize];
};

// Asks the navigation server (GetRouteInfo; up to about 15 s without an
// answer) for the route and fills both points. The reply's first line is
// split at "|" (runs of separators count as one, no empty pieces); pieces
// 3 and 4 are the start's longitude and latitude, 5 and 6 the
// destination's, in hundred-thousandths of a degree. A point with a missing
// or unusable piece is empty. Returns 0 when the server answered, else -1
// (both points empty).
int get_route_info(RoutePoint* start, RoutePoint* destination);

// Splits the reply line into the route's two points (see get_route_info).
void parse_route_reply(const char* reply, RoutePoint* start, RoutePoint* destination);

// One piece (a decimal integer of hundred-thousandths of a degree: leading
// white space, an optional sign, digits up to the first non-digit) into
// "%d%08.5f" degrees and minutes (e.g. 4507.40700) and "N"/"S" or "E"/"W";
// 0 and below give "S"/"W". Both outputs hold kFieldSize bytes. Returns 0,
// or -1 with both emptied when the piece has no digits or lies beyond 90
// (latitude) or 180 (longitude) degrees.
int convert_route_coordinate(const char* number, char* text, char* hemisphere, bool is_longitude);

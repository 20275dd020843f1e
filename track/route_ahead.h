// What lies ahead on a planned route (the reference track): the hiker's
// place on it, the distance, ascent and descent left to its end or to a
// destination beside it, an estimated time, and the climbs on its profile.
//
// Everything that can be is worked out once when the route is prepared:
// each point's place on a flat map around the route, its distance along the
// route and the ascent and descent up to it (by the trip statistics' own
// noise rule), boxes over blocks of segments, and the climbs. A pass then
// only matches one position, near the last match, and reads differences.
//
// No screen code: the Route screen and `svtstat --route` share it.
#pragma once

#include <cstdint>
#include <vector>

#include "trip_stats.h"

struct TrackList;

// A position counts as on the route within this distance of it.
constexpr double kRouteOffRouteM = 50;
// A destination within this distance of the route is where the figures end.
constexpr double kRouteDestinationM = 100;
// A step longer than this is a gap in the route: it adds its length to the
// distance along, but nobody is matched onto it.
constexpr double kRouteGapM = 1000;
// Climbs: at least this gain and this average grade, from the lowest point
// before to the top; a dip of at most kRouteClimbDipM inside is bridged.
constexpr double kRouteClimbMinGainM = 30;
constexpr double kRouteClimbMinGrade = 0.03;
constexpr double kRouteClimbDipM = 10;
// The hiker's own pace replaces the rule once the trip has this much
// moving time.
constexpr long long kRouteOwnPaceAfterS = 600;
// A hiker's pace as a multiple of the rule's time is held within these.
constexpr double kRoutePaceFactorMin = 0.3;
constexpr double kRoutePaceFactorMax = 3.0;

// One point of a prepared route, in centimetres: its place east (x) and
// north (y) of the route's first point on a flat map, its distance along
// the route, its altitude, and the ascent and descent from the start to it.
struct RoutePoint {
  int32_t x;
  int32_t y;
  uint32_t along;
  int32_t altitude;
  uint32_t ascent;
  uint32_t descent;
};

// Points first and last of a climb (indices), first <= last.
struct RouteClimb {
  int start;
  int top;
};

// A bounding box of kRouteBlockSegments segments, centimetres.
constexpr int kRouteBlockSegments = 64;
struct RouteBox {
  int32_t min_x, min_y, max_x, max_y;
};

struct Route {
  std::vector<RoutePoint> points;
  std::vector<RouteBox> boxes;    // segment i lies in box i / kRouteBlockSegments
  std::vector<RouteClimb> climbs; // in order along the route
  double lat0 = 0, lon0 = 0;      // the flat map's origin, degrees
  double cm_per_deg_lat = 0, cm_per_deg_lon = 0;
  bool has_altitude = false;      // some point had one
};

// Prepares the route from the reference track's points (none: an empty
// route). Returns false when memory ran out (the route is then empty).
bool route_prepare(Route& route, const TrackList* list);

// Centimetres on the route's flat map of a position in decimal degrees.
void route_place(const Route& route, double lat, double lon, int32_t* x, int32_t* y);

// Where a position lies on the route.
struct RouteMatch {
  int segment = 0;        // from point segment to segment + 1 (0 for a one-point route)
  double fraction = 0;    // 0 to 1 along that segment
  double along_m = 0;     // distance along the route from its start
  double off_m = 0;       // distance from the route
};

// The matcher's memory from pass to pass.
struct RouteFollow {
  bool started = false;   // a match was made since the route was prepared
  bool searching = true;  // the next match searches the whole route
  RouteMatch last;        // the last match on the route
};

// Matches a position (flat-map centimetres). While the hiker is on the
// route the search looks near the last match, mostly ahead, and prefers
// the place nearest in distance along to the last one, so that a route
// that passes the same spot twice follows the hiker's progress. At the
// start, after route_follow_restart and whenever the nearby search finds
// nothing within kRouteOffRouteM, the whole route is searched; among the
// places nearly as close as the nearest, the one nearest in distance along
// to the last match (at the start: to the route's start) wins.
RouteMatch route_match(const Route& route, RouteFollow& follow, int32_t x, int32_t y);
// The next match searches the whole route, still preferring places near
// the last one (the hiker may have walked on meanwhile).
void route_follow_restart(RouteFollow& follow);

// The nearest place on the route at or after along_m (a destination
// ahead); off_m tells how far it is.
RouteMatch route_nearest_ahead(const Route& route, int32_t x, int32_t y, double along_m);

// The route's figures at a match, in metres and seconds.
double route_length_m(const Route& route);
double route_altitude_m(const Route& route, const RouteMatch& at);
double route_ascent_to_m(const Route& route, const RouteMatch& at);
double route_descent_to_m(const Route& route, const RouteMatch& at);

// Naismith's rule: an hour for each 5 km and an hour for each 600 m of
// ascent; descents take the time of the flat.
double naismith_s(double distance_m, double ascent_m);
// The hiker's pace as a multiple of Naismith's time over the moving part
// of the trip, once there are kRouteOwnPaceAfterS of moving time; 0 before.
double route_pace_factor(const TripStats& trip);

enum class RouteClimbKind { kNone, kCurrent, kNext };

// What the Route screen shows, for one position.
struct RouteAhead {
  bool has_route = false;        // the route has a point
  bool has_position = false;
  bool on_route = false;         // off_m within kRouteOffRouteM
  double off_m = 0;
  bool to_destination = false;   // the figures end at the destination
  double along_m = 0;            // the hiker's place
  double end_m = 0;              // where the figures end, along the route
  double distance_m = 0;
  double ascent_m = 0;
  double descent_m = 0;
  bool has_altitude = false;
  double time_s = 0;
  bool own_pace = false;         // the time is the hiker's pace, not the rule's
  RouteClimbKind climb = RouteClimbKind::kNone;
  double climb_to_m = 0;         // to the next climb's start
  double climb_length_m = 0;     // left on the current one, or the next one's length
  double climb_gain_m = 0;       // left on the current one, or the next one's gain
  double climb_grade = 0;        // of that length and gain
  double climb_time_s = 0;       // to the top
  int climbs_ahead = 0;          // not yet topped, before the end
};

// The figures at a match. destination: the destination's match ahead, or
// null when there is none within kRouteDestinationM.
RouteAhead route_ahead(const Route& route, const RouteMatch& here, const RouteMatch* destination,
                       const TripStats& trip);

// The figures as labelled texts, in the order the Route screen shows them.
constexpr int kRouteLineCount = 8;
constexpr int kRouteValueSize = 48;
struct RouteLine {
  const char* label;
  char value[kRouteValueSize];
};
// The title beside "Route": "to the end" or "to the destination".
const char* route_ahead_title(const RouteAhead& ahead);
// "Off route (240 m)" in the units given.
void route_off_route_text(const RouteAhead& ahead, bool imperial, char* out, int size);
void route_ahead_lines(const RouteAhead& ahead, bool imperial,
                       RouteLine (&lines)[kRouteLineCount]);

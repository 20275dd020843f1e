#include "route_ahead.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "track.h"

namespace {

constexpr double kEarthRadiusM = 6371008.8;  // mean radius, as the trip statistics
constexpr double kRadPerDeg = 3.14159265358979323846 / 180.0;
constexpr double kFeetPerMetre = 3.2808;     // as the readouts
constexpr double kMilesPerKm = 0.62137;

// The nearby search looks this far back and ahead of the last match, in
// distance along: a hiker moves a few metres between passes, GPS wander
// moves the match back a little.
constexpr uint32_t kBackCm = 5000;
constexpr uint32_t kAheadCm = 50000;
constexpr int kMaxBackSegments = 512;
constexpr int kMaxAheadSegments = 2048;
// Nearby, a place further along from the last match costs this fraction
// of its distance along, a place behind it twice as much: on a route that
// passes the same spot twice the place of the hiker's progress wins, and
// at the turn of an out-and-back the way back wins over the way out.
constexpr double kAheadPenalty = 0.25;
constexpr double kBehindPenalty = 0.5;
// The whole-route search takes places this much further than the nearest
// as equally near, and among them the one nearest in distance along.
constexpr double kTieCm = 2500;
// The ends of a climb go out to where the slope levels: the lowest point
// within this much above its low, the highest within this much below its
// top, then to the turning points next to them.
constexpr int32_t kClimbEdgeCm = 500;

constexpr double kNaismithFlatMps = 5000.0 / 3600.0;
constexpr double kNaismithClimbMps = 600.0 / 3600.0;

int32_t clamp_cm(double v) {
  if (!(v > -2e9)) return -2000000000;
  if (v > 2e9) return 2000000000;
  return static_cast<int32_t>(std::lround(v));
}

// One point into the trip statistics: their distance and their ascent and
// descent rule, so the route's figures follow the trip's. A point without
// altitude counts for the distance alone.
void walk_point(TripStats& walk, const TrackPoint& p) {
  TripSample sample;
  sample.lat = trip_nano_minutes(p.lat);
  sample.lon = trip_nano_minutes(p.lon);
  sample.has_altitude = track_point_has_altitude(p);
  sample.altitude = sample.has_altitude ? p.altitude : 0.0f;
  trip_stats_add(walk, sample);
}

// Points without altitude (given kNoAltitudeCm while the route is read)
// take one from their neighbours with one, by distance along, or the
// nearest one's past the first and the last: no climb or descent comes
// from a point that had no altitude. Without any altitude all stay at 0.
constexpr int32_t kNoAltitudeCm = INT32_MIN;
void fill_missing_altitudes(std::vector<RoutePoint>& points) {
  const size_t n = points.size();
  size_t before = n;  // the last point with an altitude so far
  for (size_t i = 0; i < n; ++i) {
    if (points[i].altitude != kNoAltitudeCm) {
      before = i;
      continue;
    }
    size_t after = i + 1;
    while (after < n && points[after].altitude == kNoAltitudeCm) ++after;
    for (; i < after; ++i) {
      int32_t filled = 0;
      if (before < n && after < n) {
        const RoutePoint& a = points[before];
        const RoutePoint& b = points[after];
        const double span = static_cast<double>(b.along) - a.along;
        const double t = span > 0 ? (static_cast<double>(points[i].along) - a.along) / span : 0;
        filled = clamp_cm(a.altitude + t * (static_cast<double>(b.altitude) - a.altitude));
      } else if (before < n) {
        filled = points[before].altitude;
      } else if (after < n) {
        filled = points[after].altitude;
      }
      points[i].altitude = filled;
    }
    --i;  // the loop's step comes to the point after
  }
}

uint32_t cm_of_units(long long units) {  // the statistics' 1/1024 m
  const long long cm = units * 100 / kTripAltitudeFraction;
  return cm < 0 ? 0 : cm > 4000000000LL ? 4000000000u : static_cast<uint32_t>(cm);
}

int64_t box_d2(int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y, int32_t x, int32_t y) {
  const int64_t dx = x < min_x ? int64_t{min_x} - x : x > max_x ? int64_t{x} - max_x : 0;
  const int64_t dy = y < min_y ? int64_t{min_y} - y : y > max_y ? int64_t{y} - max_y : 0;
  return dx * dx + dy * dy;
}

int64_t square(double cm) {
  if (cm > 3e9) return INT64_MAX;
  const int64_t c = static_cast<int64_t>(cm) + 1;
  return c * c;
}

int segment_count(const Route& r) { return static_cast<int>(r.points.size()) - 1; }

// The distance (cm) of a position from segment i, and where on it; false
// for a gap or a segment whose box lies further than limit_cm.
bool on_segment(const Route& r, int i, int32_t x, int32_t y, double limit_cm, double* d_cm,
                double* t_out) {
  const RoutePoint& a = r.points[static_cast<size_t>(i)];
  const RoutePoint& b = r.points[static_cast<size_t>(i) + 1];
  if (box_d2(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y), x,
             y) > square(limit_cm)) {
    return false;
  }
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  const double len2 = dx * dx + dy * dy;
  if (len2 > kRouteGapM * kRouteGapM * 1e4) return false;
  const double wx = static_cast<double>(x) - a.x, wy = static_cast<double>(y) - a.y;
  double t = len2 > 0 ? (wx * dx + wy * dy) / len2 : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  const double ex = wx - t * dx, ey = wy - t * dy;
  *d_cm = std::sqrt(ex * ex + ey * ey);
  *t_out = t;
  return true;
}

double along_cm(const Route& r, int i, double t) {
  const double a = r.points[static_cast<size_t>(i)].along;
  if (t <= 0) return a;
  return a + t * (static_cast<double>(r.points[static_cast<size_t>(i) + 1].along) - a);
}

RouteMatch make_match(const Route& r, int i, double t, double d_cm) {
  RouteMatch m;
  m.segment = i;
  m.fraction = t;
  m.along_m = along_cm(r, i, t) / 100;
  m.off_m = d_cm / 100;
  return m;
}

RouteMatch one_point_match(const Route& r, int32_t x, int32_t y) {
  const double dx = static_cast<double>(x) - r.points[0].x;
  const double dy = static_cast<double>(y) - r.points[0].y;
  return make_match(r, 0, 0, std::sqrt(dx * dx + dy * dy));
}

// Searches segments [first, last] of a block range for the nearest place;
// the boxes skip what lies further than the best so far.
void nearest_in(const Route& r, int block, int32_t x, int32_t y, int from_segment, double* best,
                int* best_i, double* best_t) {
  const int first = std::max(block * kRouteBlockSegments, from_segment);
  const int last = std::min((block + 1) * kRouteBlockSegments, segment_count(r)) - 1;
  for (int i = first; i <= last; ++i) {
    double d, t;
    if (on_segment(r, i, x, y, *best, &d, &t) && d < *best) {
      *best = d;
      *best_i = i;
      *best_t = t;
    }
  }
}

int64_t block_d2(const Route& r, int b, int32_t x, int32_t y) {
  const RouteBox& box = r.boxes[static_cast<size_t>(b)];
  return box_d2(box.min_x, box.min_y, box.max_x, box.max_y, x, y);
}

// Whether point v of the route is the nearest place to the position on
// both segments that meet there.
bool turns_at(const Route& r, int v, int32_t x, int32_t y) {
  const RoutePoint& p = r.points[static_cast<size_t>(v)];
  const double wx = static_cast<double>(x) - p.x, wy = static_cast<double>(y) - p.y;
  if (v > 0) {
    const RoutePoint& a = r.points[static_cast<size_t>(v) - 1];
    if (wx * (static_cast<double>(p.x) - a.x) + wy * (static_cast<double>(p.y) - a.y) < 0) return false;
  }
  if (v + 1 < static_cast<int>(r.points.size())) {
    const RoutePoint& b = r.points[static_cast<size_t>(v) + 1];
    if (wx * (static_cast<double>(b.x) - p.x) + wy * (static_cast<double>(b.y) - p.y) > 0) return false;
  }
  return true;
}

// The whole route from segment from_segment on: the nearest distance first
// (the nearest box searched first, then every box that may hold something
// nearer), then among the places within kTieCm of it the one whose distance
// along is nearest to ref_cm.
RouteMatch whole_search(const Route& r, int32_t x, int32_t y, int from_segment, double ref_cm) {
  const int blocks = static_cast<int>(r.boxes.size());
  const int first_block = from_segment / kRouteBlockSegments;
  int nearest_block = -1;
  int64_t nearest_d2 = INT64_MAX;
  for (int b = first_block; b < blocks; ++b) {
    const int64_t d2 = block_d2(r, b, x, y);
    if (d2 < nearest_d2) {
      nearest_d2 = d2;
      nearest_block = b;
    }
  }
  double best = 1e18, best_t = 0;
  int best_i = -1;
  if (nearest_block >= 0) nearest_in(r, nearest_block, x, y, from_segment, &best, &best_i, &best_t);
  for (int b = first_block; b < blocks; ++b) {
    if (b != nearest_block && block_d2(r, b, x, y) <= square(best)) {
      nearest_in(r, b, x, y, from_segment, &best, &best_i, &best_t);
    }
  }
  if (best_i < 0) {
    // Only gaps: the nearest point.
    int nearest = std::min(from_segment, segment_count(r));
    double nd = 1e18;
    for (int i = nearest; i <= segment_count(r); ++i) {
      const double dx = static_cast<double>(x) - r.points[static_cast<size_t>(i)].x;
      const double dy = static_cast<double>(y) - r.points[static_cast<size_t>(i)].y;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d < nd) {
        nd = d;
        nearest = i;
      }
    }
    return nearest < segment_count(r) ? make_match(r, nearest, 0, nd)
                                       : make_match(r, nearest - 1, 1, nd);
  }
  const double limit = best + kTieCm;
  const int64_t limit2 = square(limit);
  double chosen_gap = std::fabs(along_cm(r, best_i, best_t) - ref_cm);
  double chosen_d = best;
  for (int b = first_block; b < blocks; ++b) {
    if (block_d2(r, b, x, y) > limit2) continue;
    const int lo = std::max(b * kRouteBlockSegments, from_segment);
    const int hi = std::min((b + 1) * kRouteBlockSegments, segment_count(r)) - 1;
    for (int i = lo; i <= hi; ++i) {
      double d, t;
      if (!on_segment(r, i, x, y, limit, &d, &t) || d > limit) continue;
      // An end of a segment counts only where the route turns away from
      // the position on both sides: elsewhere it is the flank of a nearer
      // place on the next segment, not a pass of its own.
      if ((t <= 0 && !turns_at(r, i, x, y)) || (t >= 1 && !turns_at(r, i + 1, x, y))) continue;
      const double gap = std::fabs(along_cm(r, i, t) - ref_cm);
      if (gap < chosen_gap || (gap == chosen_gap && d < chosen_d)) {
        chosen_gap = gap;
        chosen_d = d;
        best_i = i;
        best_t = t;
      }
    }
  }
  return make_match(r, best_i, best_t, chosen_d);
}

// Near the last match: the best of distance plus a penalty for the
// distance along from it, within kBackCm behind and kAheadCm ahead.
bool nearby_search(const Route& r, const RouteMatch& last, int32_t x, int32_t y, RouteMatch* out) {
  const int n = segment_count(r);
  const double last_cm = last.along_m * 100;
  int lo = last.segment;
  while (lo > 0 && last.segment - lo < kMaxBackSegments &&
         r.points[static_cast<size_t>(lo)].along + kBackCm > last_cm) {
    --lo;
  }
  int hi = last.segment;
  while (hi + 1 < n && hi - last.segment < kMaxAheadSegments &&
         r.points[static_cast<size_t>(hi) + 1].along < last_cm + kAheadCm) {
    ++hi;
  }
  double best_score = 1e18, best_d = 0, best_t = 0;
  int best_i = -1;
  auto consider = [&](int i) {
    double d, t;
    if (!on_segment(r, i, x, y, best_score, &d, &t)) return;
    const double moved = along_cm(r, i, t) - last_cm;
    const double score = d + (moved >= 0 ? kAheadPenalty * moved : -kBehindPenalty * moved);
    if (score < best_score) {
      best_score = score;
      best_d = d;
      best_i = i;
      best_t = t;
    }
  };
  consider(last.segment);
  for (int i = lo; i <= hi; ++i) {
    if (i != last.segment) consider(i);
  }
  if (best_i < 0 || best_d > kRouteOffRouteM * 100) return false;
  *out = make_match(r, best_i, best_t, best_d);
  return true;
}

double naismith_with(double distance_m, double ascent_m, double factor) {
  return naismith_s(distance_m, ascent_m) * (factor > 0 ? factor : 1);
}

// Climbs by the rule in the hiker's guide; see the constants above.
void find_climbs(Route& r) {
  const std::vector<RoutePoint>& p = r.points;
  const int n = static_cast<int>(p.size());
  const int32_t dip = static_cast<int32_t>(kRouteClimbDipM * 100);
  auto consider = [&](int low, int high) {
    if (high <= low) return;
    int start = low;
    for (int i = low; i <= high; ++i) {
      if (p[static_cast<size_t>(i)].altitude <= p[static_cast<size_t>(low)].altitude + kClimbEdgeCm) start = i;
    }
    while (start > low && p[static_cast<size_t>(start) - 1].altitude < p[static_cast<size_t>(start)].altitude) --start;
    int top = high;
    for (int i = high; i >= start; --i) {
      if (p[static_cast<size_t>(i)].altitude >= p[static_cast<size_t>(high)].altitude - kClimbEdgeCm) top = i;
    }
    while (top < high && p[static_cast<size_t>(top) + 1].altitude > p[static_cast<size_t>(top)].altitude) ++top;
    const double gain = static_cast<double>(p[static_cast<size_t>(top)].altitude) - p[static_cast<size_t>(start)].altitude;
    const double length =
        static_cast<double>(p[static_cast<size_t>(top)].along) - p[static_cast<size_t>(start)].along;
    if (gain >= kRouteClimbMinGainM * 100 && length > 0 && gain >= kRouteClimbMinGrade * length) {
      r.climbs.push_back(RouteClimb{start, top});
    }
  };
  int low = 0, high = 0;
  for (int i = 1; i < n; ++i) {
    const int32_t a = p[static_cast<size_t>(i)].altitude;
    if (a > p[static_cast<size_t>(high)].altitude) {
      high = i;
    } else if (int64_t{p[static_cast<size_t>(high)].altitude} - a > dip) {
      consider(low, high);
      low = high = i;
    } else if (a < p[static_cast<size_t>(low)].altitude) {
      low = high = i;
    }
  }
  consider(low, high);
}

void format_length(char* out, int size, double metres, bool imperial) {
  std::snprintf(out, static_cast<size_t>(size), "%.2f %s",
                metres / 1000 * (imperial ? kMilesPerKm : 1.0), imperial ? "mil" : "Km");
}

double height(double metres, bool imperial) { return imperial ? metres * kFeetPerMetre : metres; }

void format_duration(char* out, int size, double seconds) {
  // Whole minutes; a route of more than 999 hours is shown as 999 hours.
  const int minutes = seconds < 0 ? 0 : seconds > 999 * 3600.0 ? 999 * 60 : static_cast<int>(std::lround(seconds / 60));
  std::snprintf(out, static_cast<size_t>(size), "%d:%02d", minutes / 60 % 1000, minutes % 60);
}

}  // namespace

bool route_prepare(Route& route, const TrackList* list) {
  route = Route{};
  const long n = track_list_count(list);
  if (n == 0) return true;
  try {
    route.points.reserve(static_cast<size_t>(n));
    route.boxes.reserve(static_cast<size_t>((n - 1) / kRouteBlockSegments + 1));
    const TrackPoint* first = list->head;
    route.lat0 = first->lat;
    route.lon0 = first->lon;
    const double mid = (list->min_lat + list->max_lat) / 2;
    route.cm_per_deg_lat = kRadPerDeg * kEarthRadiusM * 100;
    route.cm_per_deg_lon = route.cm_per_deg_lat * std::cos(mid * kRadPerDeg);
    TripStats walk;
    for (const TrackPoint* p = first; p != nullptr; p = p->next) {
      walk_point(walk, *p);
      RoutePoint rp;
      route_place(route, p->lat, p->lon, &rp.x, &rp.y);
      const long long cm = walk.distance_um / 10000;
      rp.along = cm > 4000000000LL ? 4000000000u : static_cast<uint32_t>(cm);
      if (track_point_has_altitude(*p)) {
        rp.altitude = clamp_cm(static_cast<double>(p->altitude) * 100);
        route.has_altitude = true;
      } else {
        rp.altitude = kNoAltitudeCm;
      }
      rp.ascent = cm_of_units(walk.ascent);
      rp.descent = cm_of_units(walk.descent);
      route.points.push_back(rp);
    }
    fill_missing_altitudes(route.points);
    const int segments = segment_count(route);
    for (int i = 0; i < std::max(segments, 1); ++i) {
      const RoutePoint& a = route.points[static_cast<size_t>(i)];
      const RoutePoint& b = route.points[static_cast<size_t>(std::min(i + 1, segments))];
      const RouteBox box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                         std::max(a.y, b.y)};
      if (i % kRouteBlockSegments == 0) {
        route.boxes.push_back(box);
      } else {
        RouteBox& last = route.boxes.back();
        last.min_x = std::min(last.min_x, box.min_x);
        last.min_y = std::min(last.min_y, box.min_y);
        last.max_x = std::max(last.max_x, box.max_x);
        last.max_y = std::max(last.max_y, box.max_y);
      }
    }
    find_climbs(route);
  } catch (const std::bad_alloc&) {
    route = Route{};
    return false;
  }
  return true;
}

void route_place(const Route& route, double lat, double lon, int32_t* x, int32_t* y) {
  double dlon = lon - route.lon0;
  if (dlon > 180) dlon -= 360;
  if (dlon < -180) dlon += 360;
  *x = clamp_cm(dlon * route.cm_per_deg_lon);
  *y = clamp_cm((lat - route.lat0) * route.cm_per_deg_lat);
}

RouteMatch route_match(const Route& route, RouteFollow& follow, int32_t x, int32_t y) {
  if (route.points.empty()) return RouteMatch{};
  RouteMatch m;
  if (route.points.size() == 1) {
    m = one_point_match(route, x, y);
  } else if (follow.started && !follow.searching && nearby_search(route, follow.last, x, y, &m)) {
    // followed
  } else {
    m = whole_search(route, x, y, 0, follow.started ? follow.last.along_m * 100 : 0);
  }
  const bool on = m.off_m <= kRouteOffRouteM;
  if (on || !follow.started) {
    follow.last = m;
    follow.started = true;
  }
  follow.searching = !on;
  return m;
}

void route_follow_restart(RouteFollow& follow) { follow.searching = true; }

RouteMatch route_nearest_ahead(const Route& route, int32_t x, int32_t y, double along_m) {
  if (route.points.empty()) return RouteMatch{};
  if (route.points.size() == 1) return one_point_match(route, x, y);
  int from = 0;
  while (from + 1 < segment_count(route) &&
         route.points[static_cast<size_t>(from) + 1].along < along_m * 100) {
    ++from;
  }
  RouteMatch m = whole_search(route, x, y, from, along_m * 100);
  if (m.along_m < along_m) m.along_m = along_m;
  return m;
}

double route_length_m(const Route& route) {
  return route.points.empty() ? 0 : route.points.back().along / 100.0;
}

namespace {
double interpolate(const Route& r, const RouteMatch& at, double (*value)(const RoutePoint&)) {
  if (r.points.empty()) return 0;
  const size_t i = static_cast<size_t>(at.segment);
  const double a = value(r.points[i]);
  if (i + 1 >= r.points.size() || at.fraction <= 0) return a;
  return a + at.fraction * (value(r.points[i + 1]) - a);
}
double altitude_of(const RoutePoint& p) { return p.altitude / 100.0; }
double ascent_of(const RoutePoint& p) { return p.ascent / 100.0; }
double descent_of(const RoutePoint& p) { return p.descent / 100.0; }
}  // namespace

double route_altitude_m(const Route& route, const RouteMatch& at) {
  return interpolate(route, at, altitude_of);
}
double route_ascent_to_m(const Route& route, const RouteMatch& at) {
  return interpolate(route, at, ascent_of);
}
double route_descent_to_m(const Route& route, const RouteMatch& at) {
  return interpolate(route, at, descent_of);
}

double naismith_s(double distance_m, double ascent_m) {
  return std::max(distance_m, 0.0) / kNaismithFlatMps + std::max(ascent_m, 0.0) / kNaismithClimbMps;
}

double route_pace_factor(const TripStats& trip) {
  if (trip.moving_s < kRouteOwnPaceAfterS) return 0;
  const double rule = naismith_s(trip_moving_distance_m(trip), trip_ascent_m(trip));
  if (rule <= 0) return kRoutePaceFactorMax;
  return std::min(std::max(static_cast<double>(trip.moving_s) / rule, kRoutePaceFactorMin),
                  kRoutePaceFactorMax);
}

RouteAhead route_ahead(const Route& route, const RouteMatch& here, const RouteMatch* destination,
                       const TripStats& trip) {
  RouteAhead a;
  if (route.points.empty()) return a;
  a.has_route = true;
  a.has_position = true;
  a.off_m = here.off_m;
  a.on_route = here.off_m <= kRouteOffRouteM;
  a.along_m = here.along_m;
  a.has_altitude = route.has_altitude;
  RouteMatch end;
  end.segment = segment_count(route) > 0 ? segment_count(route) - 1 : 0;
  end.fraction = segment_count(route) > 0 ? 1 : 0;
  end.along_m = route_length_m(route);
  if (destination != nullptr && destination->off_m <= kRouteDestinationM &&
      destination->along_m >= here.along_m) {
    end = *destination;
    a.to_destination = true;
  }
  a.end_m = end.along_m;
  a.distance_m = std::max(0.0, end.along_m - here.along_m);
  const double ascent_here = route_ascent_to_m(route, here);
  a.ascent_m = std::max(0.0, route_ascent_to_m(route, end) - ascent_here);
  a.descent_m = std::max(0.0, route_descent_to_m(route, end) - route_descent_to_m(route, here));
  const double factor = route_pace_factor(trip);
  a.own_pace = factor > 0;
  a.time_s = naismith_with(a.distance_m, a.ascent_m, factor);

  // The climbs lie in order along the route: the first not yet topped and
  // the first that starts at the end or after it are found by halving.
  const std::vector<RouteClimb>& climbs = route.climbs;
  auto cm = [](double m) { return m <= 0 ? 0u : m >= 4e7 ? 4000000000u : static_cast<uint32_t>(m * 100); };
  const uint32_t here_cm = cm(here.along_m), end_cm = cm(a.end_m);
  size_t first = 0, last = climbs.size();
  for (size_t lo = 0, hi = climbs.size(); lo < hi;) {
    const size_t mid = (lo + hi) / 2;
    if (route.points[static_cast<size_t>(climbs[mid].top)].along <= here_cm) {
      lo = first = mid + 1;
    } else {
      hi = mid;
    }
  }
  for (size_t lo = first, hi = climbs.size(); lo < hi;) {
    const size_t mid = (lo + hi) / 2;
    if (route.points[static_cast<size_t>(climbs[mid].start)].along < end_cm) {
      lo = mid + 1;
    } else {
      hi = last = mid;
    }
  }
  if (first >= last) return a;
  a.climbs_ahead = static_cast<int>(last - first);
  const RoutePoint& start = route.points[static_cast<size_t>(climbs[first].start)];
  const RoutePoint& top = route.points[static_cast<size_t>(climbs[first].top)];
  const double start_m = start.along / 100.0, top_m = top.along / 100.0;
  if (start.along <= here_cm) {
    a.climb = RouteClimbKind::kCurrent;
    a.climb_length_m = top_m - here.along_m;
    a.climb_gain_m = std::max(0.0, top.altitude / 100.0 - route_altitude_m(route, here));
  } else {
    a.climb = RouteClimbKind::kNext;
    a.climb_to_m = start_m - here.along_m;
    a.climb_length_m = top_m - start_m;
    a.climb_gain_m = (static_cast<double>(top.altitude) - start.altitude) / 100;
  }
  a.climb_grade = a.climb_length_m > 0 ? a.climb_gain_m / a.climb_length_m : 0;
  a.climb_time_s = naismith_with(top_m - here.along_m,
                                 std::max(0.0, top.ascent / 100.0 - ascent_here), factor);
  return a;
}

const char* route_ahead_title(const RouteAhead& ahead) {
  return ahead.to_destination ? "to the destination" : "to the end";
}

void route_off_route_text(const RouteAhead& ahead, bool imperial, char* out, int size) {
  std::snprintf(out, static_cast<size_t>(size), "Off route (%.0f %s)", height(ahead.off_m, imperial),
                imperial ? "ft" : "m");
}

void route_ahead_lines(const RouteAhead& a, bool imperial, RouteLine (&lines)[kRouteLineCount]) {
  static const char* const kLabels[kRouteLineCount] = {"To go",  "Ascent", "Descent", "Time",
                                                       "Off route", "Climb", "", "Climbs"};
  for (int i = 0; i < kRouteLineCount; ++i) {
    lines[i].label = kLabels[i];
    std::snprintf(lines[i].value, kRouteValueSize, "--");
  }
  lines[6].value[0] = '\0';
  if (!a.has_route || !a.has_position) return;
  const char* h_unit = imperial ? "ft" : "m";
  format_length(lines[0].value, kRouteValueSize, a.distance_m, imperial);
  if (a.has_altitude) {
    std::snprintf(lines[1].value, kRouteValueSize, "%.0f %s", height(a.ascent_m, imperial), h_unit);
    std::snprintf(lines[2].value, kRouteValueSize, "%.0f %s", height(a.descent_m, imperial), h_unit);
  }
  char t[16];
  format_duration(t, sizeof t, a.time_s);
  std::snprintf(lines[3].value, kRouteValueSize, "%s %s", t, a.own_pace ? "your pace" : "Naismith");
  std::snprintf(lines[4].value, kRouteValueSize, "%.0f %s", height(a.off_m, imperial), h_unit);
  char length[16];
  const int grade = static_cast<int>(std::lround(a.climb_grade * 100));
  switch (a.climb) {
    case RouteClimbKind::kNone:
      std::snprintf(lines[5].value, kRouteValueSize, "no climb ahead");
      break;
    case RouteClimbKind::kCurrent:
      lines[5].label = "Climb";
      format_length(length, sizeof length, a.climb_length_m, imperial);
      std::snprintf(lines[5].value, kRouteValueSize, "%.0f %s left, %d%%",
                    height(a.climb_gain_m, imperial), h_unit, grade);
      format_duration(t, sizeof t, a.climb_time_s);
      std::snprintf(lines[6].value, kRouteValueSize, "%s left, top %s", length, t);
      break;
    case RouteClimbKind::kNext:
      lines[5].label = "Next climb";
      format_length(length, sizeof length, a.climb_to_m, imperial);
      std::snprintf(lines[5].value, kRouteValueSize, "in %s", length);
      format_length(length, sizeof length, a.climb_length_m, imperial);
      std::snprintf(lines[6].value, kRouteValueSize, "%s, %.0f %s, %d%%", length,
                    height(a.climb_gain_m, imperial), h_unit, grade);
      break;
  }
  std::snprintf(lines[7].value, kRouteValueSize, "%d ahead", a.climbs_ahead);
}

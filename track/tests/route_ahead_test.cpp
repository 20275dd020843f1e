// Routes drawn in metres on a flat patch of the Alps, with the answers
// worked out by hand from the drawing: lengths of legs, rises, the climbs
// as drawn and Naismith's hours.
#include "route_ahead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fix_record.h"
#include "track.h"

namespace {

constexpr double kLat0 = 45.5, kLon0 = 7.5;
constexpr double kMetresPerDegLat = 3.14159265358979323846 / 180.0 * 6371008.8;
const double kMetresPerDegLon = kMetresPerDegLat * std::cos(kLat0 * 3.14159265358979323846 / 180);

struct Corner {
  double east, north, altitude;  // metres
};

double lat_of(double north) { return kLat0 + north / kMetresPerDegLat; }
double lon_of(double east) { return kLon0 + east / kMetresPerDegLon; }

// An altitude of NaN writes a fix without one (a 2D fix).
FixRecord fix_at(double east, double north, double altitude) {
  const double lat = lat_of(north), lon = lon_of(east);
  const int dlat = static_cast<int>(lat), dlon = static_cast<int>(lon);
  char line[256];
  const int n = std::snprintf(line, sizeof line,
                              "120000,%02d%09.6f,N,%03d%09.6f,E,1,08,1.0,%s,M,48.0,M,A,0.0,0.0,"
                              "010127,\n",
                              dlat, (lat - dlat) * 60, dlon, (lon - dlon) * 60,
                              std::isnan(altitude) ? "" : std::to_string(altitude).c_str());
  FixRecord fix;
  std::FILE* f = fmemopen(line, static_cast<size_t>(n), "r");
  read_fix_line(f, fix);
  std::fclose(f);
  return fix;
}

// The route through the corners, a point every 10 m as gpx2svt --spacing
// fills it, the altitude straight between corners. A corner with
// gap_before set is reached in one step.
struct RouteFixture {
  TrackList* list = track_list_create();
  Route route;
  RouteFixture(const std::vector<Corner>& corners, int gap_before = -1) {
    track_list_add_fix(list, fix_at(corners[0].east, corners[0].north, corners[0].altitude));
    for (size_t c = 1; c < corners.size(); ++c) {
      const Corner& a = corners[c - 1];
      const Corner& b = corners[c];
      const double length = std::hypot(b.east - a.east, b.north - a.north);
      const int steps = static_cast<int>(c) == gap_before ? 1 : std::max(1, static_cast<int>(std::lround(length / 10)));
      for (int i = 1; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        track_list_add_fix(list, fix_at(a.east + t * (b.east - a.east), a.north + t * (b.north - a.north),
                                        a.altitude + t * (b.altitude - a.altitude)));
      }
    }
    EXPECT_TRUE(route_prepare(route, list));
  }
  ~RouteFixture() { track_list_destroy(list); }

  RouteMatch match(RouteFollow& follow, double east, double north) const {
    int32_t x, y;
    route_place(route, lat_of(north), lon_of(east), &x, &y);
    return route_match(route, follow, x, y);
  }
  RouteAhead ahead_at(double east, double north, const TripStats& trip = TripStats{}) const {
    RouteFollow follow;
    return route_ahead(route, match(follow, east, north), nullptr, trip);
  }
};

// Flat 1 km at 100 m, 2 km up to 200 m (5 %), flat 1 km: one climb from
// 1 km to 3 km.
const std::vector<Corner> kOneClimb = {{0, 0, 100}, {1000, 0, 100}, {3000, 0, 200}, {4000, 0, 200}};

TEST(RouteAhead, StraightRouteWithOneClimb) {
  RouteFixture f(kOneClimb);
  ASSERT_EQ(f.route.climbs.size(), 1u);
  EXPECT_NEAR(f.route.points[static_cast<size_t>(f.route.climbs[0].start)].along / 100.0, 1000, 1);
  EXPECT_NEAR(f.route.points[static_cast<size_t>(f.route.climbs[0].top)].along / 100.0, 3000, 1);

  const RouteAhead start = f.ahead_at(0, 0);
  EXPECT_TRUE(start.on_route);
  EXPECT_NEAR(start.distance_m, 4000, 2);
  EXPECT_NEAR(start.ascent_m, 100, 0.5);
  EXPECT_NEAR(start.descent_m, 0, 0.5);
  EXPECT_NEAR(start.time_s, 4000 / 5000.0 * 3600 + 100 / 600.0 * 3600, 3);  // 58 minutes
  EXPECT_EQ(start.climb, RouteClimbKind::kNext);
  EXPECT_NEAR(start.climb_to_m, 1000, 1);
  EXPECT_NEAR(start.climb_length_m, 2000, 1);
  EXPECT_NEAR(start.climb_gain_m, 100, 0.5);
  EXPECT_NEAR(start.climb_grade, 0.05, 0.001);
  EXPECT_EQ(start.climbs_ahead, 1);
  RouteLine lines[kRouteLineCount];
  route_ahead_lines(start, false, lines);
  const char* expected[kRouteLineCount] = {"4.00 Km",    "100 m",  "0 m",
                                           "0:58 Naismith", "0 m", "in 1.00 Km",
                                           "2.00 Km, 100 m, 5%", "1 ahead"};
  for (int i = 0; i < kRouteLineCount; ++i) EXPECT_STREQ(lines[i].value, expected[i]) << i;
  EXPECT_STREQ(lines[5].label, "Next climb");

  // Half-way up, 5 m beside the path.
  const RouteAhead mid = f.ahead_at(2000, 5);
  EXPECT_NEAR(mid.off_m, 5, 0.5);
  EXPECT_EQ(mid.climb, RouteClimbKind::kCurrent);
  EXPECT_NEAR(mid.climb_gain_m, 50, 0.5);
  EXPECT_NEAR(mid.climb_length_m, 1000, 1);
  EXPECT_NEAR(mid.climb_grade, 0.05, 0.001);
  EXPECT_NEAR(mid.ascent_m, 50, 1);
  EXPECT_NEAR(mid.climb_time_s, 1000 / 5000.0 * 3600 + 50 / 600.0 * 3600, 10);
  route_ahead_lines(mid, true, lines);
  EXPECT_STREQ(lines[0].value, "1.24 mil");  // 2 km
  EXPECT_STREQ(lines[5].value, "164 ft left, 5%");
  EXPECT_STREQ(lines[6].value, "0.62 mil left, top 0:17");

  const RouteAhead past = f.ahead_at(3500, 0);
  EXPECT_EQ(past.climb, RouteClimbKind::kNone);
  EXPECT_EQ(past.climbs_ahead, 0);
  EXPECT_NEAR(past.distance_m, 500, 1);
  route_ahead_lines(past, false, lines);
  EXPECT_STREQ(lines[5].value, "no climb ahead");
}

TEST(RouteAhead, ClimbRule) {
  struct Case {
    const char* what;
    std::vector<Corner> corners;
    std::vector<std::pair<double, double>> climbs;  // start and top, m along
  };
  const Case cases[] = {
      // Up 60 m, a dip of 8 m (bridged), up 68 m: one climb of 120 m; down
      // 40 m; 20 m up (too little) and down again; 50 m up at 5 %.
      {"two climbs with a dip",
       {{0, 0, 100}, {1000, 0, 160}, {1100, 0, 152}, {2000, 0, 220}, {2500, 0, 180},
        {3000, 0, 180}, {3500, 0, 200}, {4000, 0, 180}, {5000, 0, 230}},
       {{0, 2000}, {4000, 5000}}},
      // A dip of 15 m splits the climb: 60 m, then 83 m.
      {"a deep dip splits",
       {{0, 0, 100}, {1000, 0, 160}, {1100, 0, 145}, {2000, 0, 228}},
       {{0, 1000}, {1100, 2000}}},
      // 40 m over 2 km is 2 %: no climb; 25 m at 10 % is too little gain.
      {"too gentle or too small", {{0, 0, 100}, {2000, 0, 140}, {2250, 0, 165}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RouteFixture f(c.corners);
    ASSERT_EQ(f.route.climbs.size(), c.climbs.size());
    for (size_t i = 0; i < c.climbs.size(); ++i) {
      EXPECT_NEAR(f.route.points[static_cast<size_t>(f.route.climbs[i].start)].along / 100.0,
                  c.climbs[i].first, 1);
      EXPECT_NEAR(f.route.points[static_cast<size_t>(f.route.climbs[i].top)].along / 100.0,
                  c.climbs[i].second, 1);
    }
  }
  // The trip statistics' rule: 60 + 68 + 20 + 50 up, 8 + 40 + 20 down.
  RouteFixture f(cases[0].corners);
  const RouteAhead start = f.ahead_at(0, 0);
  EXPECT_NEAR(start.ascent_m, 198, 0.5);
  EXPECT_NEAR(start.descent_m, 68, 0.5);
  EXPECT_EQ(start.climbs_ahead, 2);
  const RouteAhead between = f.ahead_at(2700, 0);
  EXPECT_EQ(between.climb, RouteClimbKind::kNext);
  EXPECT_NEAR(between.climb_to_m, 1300, 1);
  EXPECT_NEAR(between.climb_gain_m, 50, 0.5);
  EXPECT_EQ(between.climbs_ahead, 1);
  EXPECT_NEAR(between.ascent_m, 70, 0.5);
}

// Walks the points in order, each a pass, and checks the match's distance
// along against the one worked out for it.
struct Step {
  double east, north, along;
};
void walk(const RouteFixture& f, const std::vector<Step>& steps, double tolerance) {
  RouteFollow follow;
  for (const Step& s : steps) {
    const RouteMatch m = f.match(follow, s.east, s.north);
    ASSERT_NEAR(m.along_m, s.along, tolerance) << "at " << s.east << ", " << s.north;
  }
}

// Steps every 5 m along the corners (the walker's own distance along).
std::vector<Step> steps_along(const std::vector<Corner>& corners, double wander = 0) {
  std::vector<Step> out;
  double along = 0;
  unsigned seed = 12345;
  for (size_t c = 1; c < corners.size(); ++c) {
    const Corner& a = corners[c - 1];
    const Corner& b = corners[c];
    const double length = std::hypot(b.east - a.east, b.north - a.north);
    for (double d = 0; d < length; d += 5) {
      const double t = d / length;
      seed = seed * 1103515245u + 12345u;
      const double jitter = wander * ((seed >> 8) % 2001 / 1000.0 - 1);
      seed = seed * 1103515245u + 12345u;
      const double jitter2 = wander * ((seed >> 8) % 2001 / 1000.0 - 1);
      out.push_back({a.east + t * (b.east - a.east) + jitter, a.north + t * (b.north - a.north) + jitter2,
                     along + d});
    }
    along += length;
  }
  const Corner& last = corners.back();
  out.push_back({last.east, last.north, along});
  return out;
}

TEST(RouteMatch, FollowsProgressWhereTheRoutePassesTwice) {
  struct Case {
    const char* what;
    std::vector<Corner> corners;
  };
  const Case cases[] = {
      {"out and back", {{0, 0, 100}, {2000, 0, 200}, {0, 0, 100}}},
      {"loop", {{0, 0, 100}, {1000, 0, 100}, {1000, 1000, 150}, {0, 1000, 150}, {0, 0, 100}}},
      {"figure of eight", {{0, 0, 100}, {1000, 1000, 100}, {1000, 0, 100}, {0, 1000, 100}, {0, 0, 100}}},
      {"small figure of eight (crossings 280 m apart)",
       {{0, 0, 100}, {100, 100, 100}, {100, 0, 100}, {0, 100, 100}, {0, 0, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RouteFixture f(c.corners);
    // The track loader keeps positions to about half a metre (single
    // precision degrees, as on the device).
    walk(f, steps_along(c.corners), 2);
  }
}

TEST(RouteMatch, GpsWanderOfTenMetres) {
  const std::vector<Corner> corners = {{0, 0, 100}, {2000, 0, 200}, {2000, 30, 200}, {0, 30, 100}};
  RouteFixture f(corners);
  // Two legs 30 m apart: wander of +-10 m on each axis never takes the
  // match to the other leg.
  walk(f, steps_along(corners, 10), 15);
}

TEST(RouteMatch, RouteWalkedBackwards) {
  RouteFixture f(kOneClimb);
  std::vector<Step> steps;
  for (double e = 4000; e >= 0; e -= 5) steps.push_back({e, 0, e});
  walk(f, steps, 1);
}

TEST(RouteMatch, GapInTheRoute) {
  // 1 km, then a jump of 3 km, then 1 km more.
  const std::vector<Corner> corners = {{0, 0, 100}, {1000, 0, 100}, {4000, 0, 100}, {5000, 0, 100}};
  RouteFixture f(corners, 2);
  RouteFollow follow;
  EXPECT_NEAR(f.match(follow, 500, 0).along_m, 500, 1);
  const RouteMatch in_gap = f.match(follow, 2500, 0);
  EXPECT_NEAR(in_gap.off_m, 1500, 1);  // nobody walks the straight line of a gap
  const RouteMatch after = f.match(follow, 4500, 10);
  EXPECT_NEAR(after.along_m, 4500, 2);  // the gap's length counts
  EXPECT_NEAR(after.off_m, 10, 0.5);
}

TEST(RouteMatch, RouteOfOnePoint) {
  RouteFixture f({{0, 0, 100}});
  const RouteAhead near = f.ahead_at(30, 0);
  EXPECT_TRUE(near.on_route);
  EXPECT_NEAR(near.off_m, 30, 0.5);
  EXPECT_EQ(near.distance_m, 0);
  EXPECT_EQ(near.climb, RouteClimbKind::kNone);
  EXPECT_FALSE(f.ahead_at(0, 80).on_route);
}

TEST(RouteMatch, EmptyRoute) {
  TrackList* list = track_list_create();
  Route route;
  EXPECT_TRUE(route_prepare(route, list));
  RouteFollow follow;
  const RouteAhead a = route_ahead(route, route_match(route, follow, 0, 0), nullptr, TripStats{});
  EXPECT_FALSE(a.has_route);
  track_list_destroy(list);
}

TEST(RouteAhead, OffRoute) {
  RouteFixture f(kOneClimb);
  const RouteAhead a = f.ahead_at(2000, 240);
  EXPECT_FALSE(a.on_route);
  char text[40];
  route_off_route_text(a, false, text, sizeof text);
  EXPECT_STREQ(text, "Off route (240 m)");
  route_off_route_text(a, true, text, sizeof text);
  EXPECT_STREQ(text, "Off route (787 ft)");
  // Back on the route after the detour, the hiker is matched again.
  RouteFollow follow;
  f.match(follow, 1000, 0);
  EXPECT_GT(f.match(follow, 2000, 240).off_m, kRouteOffRouteM);
  EXPECT_NEAR(f.match(follow, 2500, 0).along_m, 2500, 1);
}

TEST(RouteAhead, FiguresEndAtADestinationBesideTheRoute) {
  RouteFixture f(kOneClimb);
  RouteFollow follow;
  const RouteMatch here = f.match(follow, 0, 0);
  struct Case {
    double north;        // the destination's distance from the route
    bool to_destination;
    double distance;
  };
  for (const Case& c : {Case{60, true, 2500}, Case{150, false, 4000}}) {
    int32_t x, y;
    route_place(f.route, lat_of(c.north), lon_of(2500), &x, &y);
    const RouteMatch dest = route_nearest_ahead(f.route, x, y, here.along_m);
    const RouteAhead a = route_ahead(f.route, here, &dest, TripStats{});
    EXPECT_EQ(a.to_destination, c.to_destination) << c.north;
    EXPECT_NEAR(a.distance_m, c.distance, 2) << c.north;
    EXPECT_STREQ(route_ahead_title(a), c.to_destination ? "to the destination" : "to the end");
  }
  // Out and back to a hut at 500 m: on the way out the hut is 500 m ahead,
  // not the same spot on the way back.
  const std::vector<Corner> out_back = {{0, 0, 100}, {2000, 0, 200}, {0, 0, 100}};
  RouteFixture g(out_back);
  RouteFollow gf;
  const RouteMatch start = g.match(gf, 0, 0);
  int32_t x, y;
  route_place(g.route, lat_of(0), lon_of(500), &x, &y);
  EXPECT_NEAR(route_nearest_ahead(g.route, x, y, start.along_m).along_m, 500, 1);
  EXPECT_NEAR(route_nearest_ahead(g.route, x, y, 2100).along_m, 3500, 1);
}

TEST(RouteEstimate, NaismithOnATableOfSlopes) {
  // One kilometre at each grade: 12 minutes, and 10 more for every 100 m up.
  struct Case {
    double grade;
    double minutes;
  };
  for (const Case& c : {Case{0, 12}, Case{0.05, 17}, Case{0.10, 22}, Case{0.20, 32}, Case{0.30, 42},
                        Case{-0.10, 12}, Case{-0.30, 12}}) {
    const double ascent = c.grade > 0 ? 1000 * c.grade : 0;
    EXPECT_NEAR(naismith_s(1000, ascent), c.minutes * 60, 1e-6) << c.grade;
  }
}

TEST(RouteEstimate, OwnPaceAfterTenMinutesOfMoving) {
  TripStats trip;
  trip.moving_distance_um = 4000LL * 1000000;  // 4 km and 100 m up: 58 minutes by the rule
  trip.ascent = 100 * kTripAltitudeFraction;
  trip.moving_s = 599;
  EXPECT_EQ(route_pace_factor(trip), 0);
  trip.moving_s = 3480 * 5 / 4;  // a quarter slower than the rule
  EXPECT_NEAR(route_pace_factor(trip), 1.25, 1e-9);
  trip.moving_s = 100000;  // held within the bounds
  EXPECT_EQ(route_pace_factor(trip), kRoutePaceFactorMax);

  RouteFixture f(kOneClimb);
  trip.moving_s = 3480 * 5 / 4;
  const RouteAhead a = f.ahead_at(0, 0, trip);
  EXPECT_TRUE(a.own_pace);
  EXPECT_NEAR(a.time_s, 3480 * 1.25, 5);
  RouteLine lines[kRouteLineCount];
  route_ahead_lines(a, false, lines);
  EXPECT_STREQ(lines[3].value, "1:13 your pace");
}

// Points repeated in place (zero-length steps) and absurd altitudes: the
// match and the figures stay finite.
TEST(RouteMatch, RepeatedPointsAndAbsurdAltitudes) {
  RouteFixture f({{0, 0, 100}, {0, 0, 100}, {0, 0, 100}, {500, 0, 1e9}, {1000, 0, -1e9}});
  RouteFollow follow;
  EXPECT_NEAR(f.match(follow, 0, 0).along_m, 0, 0.5);
  const RouteAhead a = f.ahead_at(700, 5);
  EXPECT_TRUE(a.on_route);
  EXPECT_NEAR(a.distance_m, 300, 1);
  EXPECT_TRUE(std::isfinite(a.ascent_m));
  EXPECT_TRUE(std::isfinite(a.time_s));
}

// Points without altitude (2D fixes in a planned route) count for the
// distance and take their altitude from their neighbours: no false climb
// or descent, whether they lie between, before or after points with one.
TEST(RouteAhead, PointsWithoutAltitude) {
  constexpr double kNone = std::nan("");
  struct Case {
    const char* what;
    std::vector<double> altitudes;  // of points 100 m apart along an eastward line
    double ascent, descent;         // from the start to the end
    size_t climbs;
    double altitude_at_250;         // the route's altitude 250 m along
    bool has_altitude;
  };
  const Case cases[] = {
      {"flat with a run without", {100, 100, kNone, kNone, kNone, 100, 100}, 0, 0, 0, 100, true},
      {"a climb across points without", {100, 100, kNone, kNone, kNone, 180, 180}, 80, 0, 1, 130,
       true},
      {"none at the start", {kNone, kNone, kNone, 500, 500, 500}, 0, 0, 0, 500, true},
      {"none at the end", {500, 500, kNone, kNone, kNone, kNone}, 0, 0, 0, 500, true},
      {"a descent over one without", {300, kNone, 200, 200}, 0, 100, 0, 200, true},
      {"none at all", {kNone, kNone, kNone, kNone}, 0, 0, 0, 0, false},
      {"at sea level", {0, 0, 0, 0}, 0, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrackList* list = track_list_create();
    for (size_t i = 0; i < c.altitudes.size(); ++i) {
      track_list_add_fix(list, fix_at(100.0 * static_cast<double>(i), 0, c.altitudes[i]));
    }
    Route route;
    ASSERT_TRUE(route_prepare(route, list));
    track_list_destroy(list);
    EXPECT_EQ(route.has_altitude, c.has_altitude);
    EXPECT_EQ(route.climbs.size(), c.climbs);
    EXPECT_NEAR(route_length_m(route), 100.0 * static_cast<double>(c.altitudes.size() - 1), 0.5);
    RouteFollow follow;
    int32_t x, y;
    route_place(route, lat_of(0), lon_of(0), &x, &y);
    const RouteAhead start = route_ahead(route, route_match(route, follow, x, y), nullptr, TripStats{});
    EXPECT_NEAR(start.ascent_m, c.ascent, 0.5);
    EXPECT_NEAR(start.descent_m, c.descent, 0.5);
    route_place(route, lat_of(0), lon_of(250), &x, &y);
    EXPECT_NEAR(route_altitude_m(route, route_match(route, follow, x, y)), c.altitude_at_250, 0.5);
    RouteLine lines[kRouteLineCount];
    route_ahead_lines(start, false, lines);
    EXPECT_STREQ(lines[1].value, c.has_altitude ? (std::to_string(std::lround(c.ascent)) + " m").c_str()
                                                : "--");
  }
}

}  // namespace

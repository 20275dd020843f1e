// What the Route screen costs on the device, on a planned route of POINTS
// points 10 m apart (a winding way north with hills, 1,000 km for 100,000):
//   follow POINTS [N]   N Route-screen passes while the hiker walks on,
//                       2 m a pass, from the middle of the route (the
//                       main loop's reading of the fix not counted);
//   rematch POINTS [N]  N matches that search the whole route (at the
//                       start, after a detour);
//   prepare POINTS [N]  N preparations of the route;
//   main POINTS [N]     N main-screen passes with the route as the
//   main-route POINTS [N] reference, without and after a Route screen
//                       (the fix's reading not counted either).
#include <cmath>
#include <cstdio>
#include <string>

#include "bench_root.h"
#include "main_screen.h"
#include "position.h"
#include "route_ahead.h"
#include "route_screen.h"
#include "screen_bench.h"
#include "track.h"
#include "walk.h"

namespace {

constexpr double kStepDeg = 10.0 / 111195.0;  // 10 m of latitude

// The route's place at point t (fractions between points too).
WalkPlace route_place_at(double t) {
  return {45.0 + t * kStepDeg + 0.002 * std::sin(t / 37.0),
          7.5 + 0.01 * std::sin(t / 500.0) + 0.003 * std::cos(t / 23.0),
          1200 + 600 * std::sin(t / 900.0) + 40 * std::sin(t / 61.0)};
}

void add_route(TrackList* list, long points) {
  for (long i = 0; i < points; ++i) {
    const WalkPlace p = route_place_at(static_cast<double>(i));
    track_list_add_fix(list, fix_at(p.lat, p.lon, p.altitude, static_cast<int>(i)));
  }
}

// Two metres a pass, a point 10 m apart: a fifth of a point.
FixRecord hiker_fix(long points, long pass) {
  const double t = static_cast<double>(points) / 2 + static_cast<double>(pass) * 0.2;
  const WalkPlace p = route_place_at(t);
  return fix_at(p.lat + 0.00003, p.lon, p.altitude, static_cast<int>(pass));
}

int screen_passes(const std::string& mode, long points, long n) {
  ScreenBench b;
  LoopState& state = b.state;
  state.current_track->trip = &state.trip;
  add_route(state.reference_track, points);
  if (mode == "main-route") {
    // The Route screen was shown once and closed.
    FixRecord fix = hiker_fix(points, 0);
    state.here.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
    route_screen_forget();
    draw_route_screen(fix, state, b.settings);
  }
  // The fixes and their positions are read before: a pass is the screen's
  // own work. The hiker walks 2 m a pass, 64 passes, then again.
  constexpr int kPlaces = 64;
  static FixRecord fixes[kPlaces];
  static Position places[kPlaces];
  for (int i = 0; i < kPlaces; ++i) {
    fixes[i] = hiker_fix(points, i);
    places[i].set_from_fix(fixes[i].latitude, fixes[i].lat_hemisphere, fixes[i].longitude,
                           fixes[i].lon_hemisphere);
  }
  for (long i = 0; i < n; ++i) {
    const FixRecord& fix = fixes[i % kPlaces];
    state.here = places[i % kPlaces];
    state.stall_count = 0;
    if (mode == "follow") {
      draw_route_screen(fix, state, b.settings);
    } else {
      draw_main_screen(fix, state, b.settings);
    }
  }
  route_screen_release();
  return 0;
}

int rematches(long points, long n) {
  TrackList* list = track_list_create();
  add_route(list, points);
  Route route;
  if (!route_prepare(route, list)) return 2;
  track_list_destroy(list);
  RouteFollow follow;
  double sum = 0;
  for (long i = 0; i < n; ++i) {
    // Places spread over the route, each found afresh.
    const WalkPlace p = route_place_at(static_cast<double>((i * 7919) % points));
    int32_t x, y;
    route_place(route, p.lat, p.lon, &x, &y);
    route_follow_restart(follow);
    sum += route_match(route, follow, x, y).off_m;
  }
  return sum / static_cast<double>(n) < kRouteOffRouteM ? 0 : 1;
}

int preparations(long points, long n) {
  TrackList* list = track_list_create();
  add_route(list, points);
  size_t climbs = 0;
  for (long i = 0; i < n; ++i) {
    Route route;
    if (!route_prepare(route, list)) return 2;
    climbs = route.climbs.size();
  }
  track_list_destroy(list);
  return climbs > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: route_bench follow|rematch|prepare|main|main-route POINTS [N]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const long points = bench_count(argc, argv, 2);
  const long n = bench_count(argc, argv, 3);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 2;
  if (mode == "rematch") return rematches(points, n);
  if (mode == "prepare") return preparations(points, n);
  return screen_passes(mode, points, n);
}

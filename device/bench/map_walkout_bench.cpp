// The hiker walking out of the map: the same 100,000 + 30,000-point tracks
// as main_screen_pass_bench, but every pass adds a fix a little further west
// of everything recorded, so the map frame changes and every point of both
// tracks is placed again on every pass.
// Usage: map_walkout_bench [N]
#include <cstdio>
#include <cstdlib>

#include "main_screen.h"
#include "screen_bench.h"
#include "track.h"
#include "walk.h"

int main(int argc, char** argv) {
  const long passes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1;
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 2;
  ScreenBench b;
  add_walk(b.state.reference_track, 100000, 0.3);
  add_walk(b.state.current_track, 30000, 0.0);
  // West of the tracks' western edge (7.458 E), a few metres further every
  // pass: each new point widens the bounds.
  for (long i = 0; i < passes; ++i) {
    const FixRecord fix = fix_at(45.5, 7.45 - 0.0001 * static_cast<double>(i), 1200.0,
                                 static_cast<int>(i));
    b.state.here.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude,
                              fix.lon_hemisphere);
    b.state.stall_count = 0;
    track_list_add_fix(b.state.current_track, fix);
    draw_main_screen(fix, b.state, b.settings);
  }
  return 0;
}

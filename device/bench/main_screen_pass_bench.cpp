// Passes of selvaro's main screen with long tracks, as the main loop runs
// them: a 100,000-point reference track and a 30,000-point current track
// (an 8-hour walk at one fix per second) that grows by one point per pass.
// One first pass places every point; then N steady passes follow. With
// "climb", every pass's fix is a new highest altitude (inside the map), so
// each pass puts the profile on a new scale. With "tick", every pass's fix
// is a second later, as in the main loop: the time readout changes.
// Usage: main_screen_pass_bench [climb|tick] [N]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "main_screen.h"
#include "screen_bench.h"
#include "track.h"
#include "walk.h"

int main(int argc, char** argv) {
  const bool climb = argc > 1 && std::strcmp(argv[1], "climb") == 0;
  const bool tick = argc > 1 && std::strcmp(argv[1], "tick") == 0;
  if (climb || tick) {
    --argc;
    ++argv;
  }
  const long passes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1;
  // "Redraw ref1" once per pass is not what is measured.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 2;
  ScreenBench b;
  LoopState& state = b.state;
  add_walk(state.reference_track, 100000, 0.3);
  add_walk(state.current_track, 30000, 0.0);
  const FixRecord fix = walk_point(29999, 30000, 0.0);
  state.here.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
  for (long i = 0; i < passes; ++i) {
    state.stall_count = 0;
    if (climb) {
      FixRecord top = fix;
      std::snprintf(top.altitude, sizeof top.altitude, "%ld.0", 1700 + i % 100000);
      track_list_add_fix(state.current_track, top);
      draw_main_screen(top, state, b.settings);
      continue;
    }
    if (tick) {
      FixRecord later = fix;
      const long t = 13 * 3600L + 45 * 60 + 7 + i;  // from 13:45:07, a second a pass
      std::snprintf(later.utc_time, sizeof later.utc_time, "%02ld%02ld%02ld.000", t / 3600 % 24,
                    t / 60 % 60, t % 60);
      track_list_add_fix(state.current_track, later);
      draw_main_screen(later, state, b.settings);
      continue;
    }
    track_list_add_fix(state.current_track, fix);
    draw_main_screen(fix, state, b.settings);
  }
  return 0;
}

// Passes of selvaro's main screen with long tracks, as the main loop runs
// them: a 100,000-point reference track and a 30,000-point current track
// (an 8-hour walk at one fix per second) that grows by one point per pass.
// One first pass places every point; then N steady passes follow. With
// "climb", every pass's fix is a new highest altitude (inside the map), so
// each pass puts the profile on a new scale.
// Usage: main_screen_pass_bench [climb] [N]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fb.h"
#include "main_screen.h"
#include "screen.h"
#include "settings.h"
#include "temp_root.h"
#include "track.h"

namespace {

// A fix at a position in decimal degrees (north, east) and an altitude.
FixRecord fix_at(double lat, double lon, double altitude, int second) {
  char line[256];
  const int dlat = static_cast<int>(lat), dlon = static_cast<int>(lon);
  int n = std::snprintf(line, sizeof line,
                        "1345%02d.000,%02d%07.4f,N,%03d%07.4f,E,1,07,1.2,%.1f,M,48.0,M,A,2.0,"
                        "045.5,150607,\n",
                        second % 60, dlat, (lat - dlat) * 60.0, dlon, (lon - dlon) * 60.0,
                        altitude);
  FixRecord fix;
  std::FILE* f = fmemopen(line, static_cast<size_t>(n), "r");
  read_fix_line(f, fix);
  std::fclose(f);
  return fix;
}

// A day's walk: a wandering loop of about 10 km with a climb and a descent.
FixRecord walk_point(int i, int n, double phase) {
  const double t = static_cast<double>(i) / n;
  const double lat = 45.5 + 0.03 * std::sin(6.2832 * t + phase) + 0.002 * std::sin(97.0 * t);
  const double lon = 7.5 + 0.04 * std::cos(6.2832 * t) + 0.002 * std::cos(83.0 * t);
  return fix_at(lat, lon, 900 + 700 * std::sin(3.1416 * t), i);
}

}  // namespace

int main(int argc, char** argv) {
  const bool climb = argc > 1 && std::strcmp(argv[1], "climb") == 0;
  if (climb) {
    --argc;
    ++argv;
  }
  const long passes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1;
  // "Redraw ref1" once per pass is not what is measured.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 2;
  TempRoot root;
  prepare_device_standins(root);
  fb_open();
  map_set_screen(screen_width, screen_height);
  LoopState state;
  AppSettings settings;
  state.reference_track = track_list_create();
  state.current_track = track_list_create();
  for (int i = 0; i < 100000; ++i) track_list_add_fix(state.reference_track, walk_point(i, 100000, 0.3));
  for (int i = 0; i < 30000; ++i) track_list_add_fix(state.current_track, walk_point(i, 30000, 0.0));
  const FixRecord fix = walk_point(29999, 30000, 0.0);
  state.here.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
  for (long i = 0; i < passes; ++i) {
    state.stall_count = 0;
    if (climb) {
      FixRecord top = fix;
      std::snprintf(top.altitude, sizeof top.altitude, "%ld.0", 1700 + i % 100000);
      track_list_add_fix(state.current_track, top);
      draw_main_screen(top, state, settings);
      continue;
    }
    track_list_add_fix(state.current_track, fix);
    draw_main_screen(fix, state, settings);
  }
  main_screen_forget_tracks();
  track_list_destroy(state.reference_track);
  track_list_destroy(state.current_track);
  return 0;
}

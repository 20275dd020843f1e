// The hiker walking out of the map: the same 100,000 + 30,000-point tracks
// as main_screen_pass_bench, but every pass adds a fix a little further west
// of everything recorded, so the map frame changes and every point of both
// tracks is placed again on every pass.
// Usage: map_walkout_bench [N]
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fb.h"
#include "main_screen.h"
#include "screen.h"
#include "settings.h"
#include "temp_root.h"
#include "track.h"

namespace {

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

FixRecord walk_point(int i, int n, double phase) {
  const double t = static_cast<double>(i) / n;
  const double lat = 45.5 + 0.03 * std::sin(6.2832 * t + phase) + 0.002 * std::sin(97.0 * t);
  const double lon = 7.5 + 0.04 * std::cos(6.2832 * t) + 0.002 * std::cos(83.0 * t);
  return fix_at(lat, lon, 900 + 700 * std::sin(3.1416 * t), i);
}

}  // namespace

int main(int argc, char** argv) {
  const long passes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1;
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
  // West of the tracks' western edge (7.458 E), a few metres further every
  // pass: each new point widens the bounds.
  for (long i = 0; i < passes; ++i) {
    const FixRecord fix = fix_at(45.5, 7.45 - 0.0001 * static_cast<double>(i), 1200.0,
                                 static_cast<int>(i));
    state.here.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
    state.stall_count = 0;
    track_list_add_fix(state.current_track, fix);
    draw_main_screen(fix, state, settings);
  }
  main_screen_forget_tracks();
  track_list_destroy(state.reference_track);
  track_list_destroy(state.current_track);
  return 0;
}

// What the trip statistics cost on the device, each beside the same work
// without them, so one run shows before and after:
//   main POINTS [N]       N main-screen passes (add the fix, draw) with a
//   main-trip POINTS [N]  100,000-point reference and a POINTS-point current
//                         track, without and with its trip statistics;
//   screen POINTS [N]     N trip-screen passes over such a current track;
//   load POINTS [N]       N loads of a POINTS-line track file, without and
//   load-trip POINTS [N]  with the statistics.
// A pass must cost the same whatever POINTS is: the statistics are kept,
// never recomputed.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_root.h"
#include "fb.h"
#include "main_screen.h"
#include "screen.h"
#include "settings.h"
#include "temp_root.h"
#include "track.h"
#include "trip_screen.h"
#include "trip_stats.h"

namespace {

// Fix line i of a walk: one fix per second around a loop with a climb.
int walk_line(long i, long n, double phase, char* line, size_t size) {
  const double t = static_cast<double>(i) / static_cast<double>(n);
  const double lat = 45.5 + 0.03 * std::sin(6.2832 * t + phase) + 0.002 * std::sin(97.0 * t);
  const double lon = 7.5 + 0.04 * std::cos(6.2832 * t) + 0.002 * std::cos(83.0 * t);
  const int dlat = static_cast<int>(lat), dlon = static_cast<int>(lon);
  const long s = i % 86400;
  return std::snprintf(line, size,
                       "%02ld%02ld%02ld.000,%02d%07.4f,N,%03d%07.4f,E,1,08,0.9,%.1f,M,48.0,M,A,"
                       "2.5,045.0,150607,\n",
                       s / 3600, s / 60 % 60, s % 60, dlat, (lat - dlat) * 60.0, dlon,
                       (lon - dlon) * 60.0, 900 + 700 * std::sin(3.1416 * t));
}

FixRecord walk_fix(long i, long n, double phase) {
  char line[256];
  const int length = walk_line(i, n, phase, line, sizeof line);
  FixRecord fix;
  std::FILE* f = fmemopen(line, static_cast<size_t>(length), "r");
  read_fix_line(f, fix);
  std::fclose(f);
  return fix;
}

int passes(const std::string& mode, long points, long n) {
  TempRoot root;
  prepare_device_standins(root);
  fb_open();
  map_set_screen(screen_width, screen_height);
  LoopState state;
  AppSettings settings;
  state.reference_track = track_list_create();
  state.current_track = track_list_create();
  if (mode != "main") state.current_track->trip = &state.trip;
  for (long i = 0; i < 100000; ++i) {
    track_list_add_fix(state.reference_track, walk_fix(i, 100000, 0.3));
  }
  for (long i = 0; i < points; ++i) track_list_add_fix(state.current_track, walk_fix(i, points, 0));
  const FixRecord fix = walk_fix(points - 1, points, 0);
  state.here.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
  for (long i = 0; i < n; ++i) {
    state.stall_count = 0;
    track_list_add_fix(state.current_track, fix);
    if (mode == "screen") {
      draw_trip_screen(fix, state, settings);
    } else {
      draw_main_screen(fix, state, settings);
    }
  }
  const bool ok = mode == "main" || state.trip.points == points + n;
  main_screen_forget_tracks();
  track_list_destroy(state.reference_track);
  track_list_destroy(state.current_track);
  return ok ? 0 : 1;
}

int loads(bool trip, long points, long n) {
  std::string root = make_bench_root();
  std::string path = root + "/mnt/sdcard/selvaro/tracks/current.svt";
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return 2;
  char line[256];
  for (long i = 0; i < points; ++i) {
    walk_line(i, points, 0, line, sizeof line);
    std::fputs(line, f);
  }
  if (std::fclose(f) != 0) return 2;
  long counted = 0;
  for (long i = 0; i < n; ++i) {
    TripStats stats;
    TrackList* list = track_list_create();
    if (trip) list->trip = &stats;
    track_list_load(list, path.c_str(), TrackLines::kWholeOnly);
    counted = trip ? stats.points : track_list_count(list);
    track_list_destroy(list);
  }
  remove_bench_root(root);
  return counted == points ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: trip_bench main|main-trip|screen|load|load-trip POINTS [N]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const long points = bench_count(argc, argv, 2);
  const long n = bench_count(argc, argv, 3);
  // "Redraw ref1" once per pass is not what is measured.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 2;
  if (mode == "load" || mode == "load-trip") return loads(mode == "load-trip", points, n);
  return passes(mode, points, n);
}

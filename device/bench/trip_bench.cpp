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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_root.h"
#include "main_screen.h"
#include "screen_bench.h"
#include "track.h"
#include "trip_screen.h"
#include "trip_stats.h"
#include "walk.h"

namespace {

// Fix line i of n of the walk, timed through the day: the statistics see
// a walk's elapsed and moving time.
int walk_line(long i, long n, char* line, size_t size) {
  const WalkPlace p = walk_place(i, n, 0);
  return walk_fix_line(p.lat, p.lon, p.altitude, i % 86400, line, size);
}

FixRecord walk_fix(long i, long n) {
  char line[256];
  return fix_of_line(line, walk_line(i, n, line, sizeof line));
}

int passes(const std::string& mode, long points, long n) {
  ScreenBench b;
  LoopState& state = b.state;
  if (mode != "main") state.current_track->trip = &state.trip;
  add_walk(state.reference_track, 100000, 0.3);
  for (long i = 0; i < points; ++i) track_list_add_fix(state.current_track, walk_fix(i, points));
  const FixRecord fix = walk_fix(points - 1, points);
  state.here.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
  for (long i = 0; i < n; ++i) {
    state.stall_count = 0;
    track_list_add_fix(state.current_track, fix);
    if (mode == "screen") {
      draw_trip_screen(fix, state, b.settings);
    } else {
      draw_main_screen(fix, state, b.settings);
    }
  }
  return mode == "main" || state.trip.points == points + n ? 0 : 1;
}

int loads(bool trip, long points, long n) {
  std::string root = make_bench_root();
  std::string path = root + "/mnt/sdcard/selvaro/tracks/current.svt";
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return 2;
  char line[256];
  for (long i = 0; i < points; ++i) {
    walk_line(i, points, line, sizeof line);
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

// The trip statistics beside the same work without them, in one run: a
// main-screen pass (add the fix, draw) over a 100,000-point reference and a
// 1,000- or 30,000-point current track, without and with the statistics; a
// trip-screen pass over the same tracks; one point added to the statistics;
// loading a 30,000-line track file without and with them. With the
// statistics a pass costs the same whatever the track's length.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fb.h"
#include "main_screen.h"
#include "screen.h"
#include "settings.h"
#include "temp_root.h"
#include "track.h"
#include "trip_screen.h"
#include "trip_stats.h"

namespace {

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

struct Screens {
  Screens(long points, bool trip) {
    setenv("TMPDIR", "/dev/shm", 1);  // the framebuffer stand-in stays in memory
    root = new TempRoot;
    prepare_device_standins(*root);
    fb_open();
    state.reference_track = track_list_create();
    state.current_track = track_list_create();
    if (trip) state.current_track->trip = &state.trip;
    for (long i = 0; i < 100000; ++i) {
      track_list_add_fix(state.reference_track, walk_fix(i, 100000, 0.3));
    }
    for (long i = 0; i < points; ++i) track_list_add_fix(state.current_track, walk_fix(i, points, 0));
    fix = walk_fix(points - 1, points, 0);
    state.here.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
  }
  ~Screens() {
    main_screen_forget_tracks();
    track_list_destroy(state.reference_track);
    track_list_destroy(state.current_track);
    delete root;
  }
  void main_pass() {
    state.stall_count = 0;
    track_list_add_fix(state.current_track, fix);
    draw_main_screen(fix, state, settings);
  }
  void trip_pass() {
    state.stall_count = 0;
    track_list_add_fix(state.current_track, fix);
    draw_trip_screen(fix, state, settings);
  }

  TempRoot* root;
  LoopState state;
  AppSettings settings;
  FixRecord fix{};
};

void BM_MainScreenPass(benchmark::State& s) {
  const bool trip = s.range(1) != 0;
  Screens screens(s.range(0), trip);
  screens.main_pass();  // the first pass places every point
  for (auto _ : s) screens.main_pass();
  s.SetLabel(trip ? "with trip statistics" : "without");
}
BENCHMARK(BM_MainScreenPass)
    ->ArgNames({"points", "trip"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({30000, 0})
    ->Args({30000, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_TripScreenPass(benchmark::State& s) {
  Screens screens(s.range(0), true);
  for (auto _ : s) screens.trip_pass();
}
BENCHMARK(BM_TripScreenPass)->ArgName("points")->Arg(1000)->Arg(30000)->Unit(benchmark::kMicrosecond);

// One point into statistics that already hold 0 or 1,000,000 points.
void BM_TripStatsAdd(benchmark::State& s) {
  TripStats stats;
  const long n = 1000000;
  for (long i = 0; i < s.range(0); ++i) trip_stats_add_fix(stats, walk_fix(i % n, n, 0));
  FixRecord fixes[64];
  for (int i = 0; i < 64; ++i) fixes[i] = walk_fix(i, 64, 0);
  int i = 0;
  for (auto _ : s) {
    trip_stats_add_fix(stats, fixes[i]);
    i = (i + 1) & 63;
  }
  benchmark::DoNotOptimize(stats.distance_um);
}
BENCHMARK(BM_TripStatsAdd)->ArgName("points")->Arg(0)->Arg(1000000)->Unit(benchmark::kNanosecond);

void BM_LoadTrack(benchmark::State& s) {
  const bool trip = s.range(0) != 0;
  const long points = 30000;
  TempRoot root;
  const std::string path = root.path("/mnt/sdcard/selvaro/tracks/current.svt");
  root.mkdirs("/mnt/sdcard/selvaro/tracks");
  std::FILE* f = std::fopen(path.c_str(), "w");
  char line[256];
  for (long i = 0; i < points; ++i) {
    walk_line(i, points, 0, line, sizeof line);
    std::fputs(line, f);
  }
  std::fclose(f);
  for (auto _ : s) {
    TripStats stats;
    TrackList* list = track_list_create();
    if (trip) list->trip = &stats;
    track_list_load(list, path.c_str(), TrackLines::kWholeOnly);
    track_list_destroy(list);
  }
  s.SetLabel(trip ? "30,000 lines, with trip statistics" : "30,000 lines, without");
}
BENCHMARK(BM_LoadTrack)->ArgName("trip")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The screen prints "Redraw ref1" once per pass: that goes to /dev/null,
// the results to the original standard output.
int main(int argc, char** argv) {
  const int results_fd = dup(1);
  std::fflush(stdout);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  std::ofstream results("/dev/fd/" + std::to_string(results_fd));
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&results);
  reporter.SetErrorStream(&results);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

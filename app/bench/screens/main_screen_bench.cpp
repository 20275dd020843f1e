// One pass of draw_main_screen into a memory-backed framebuffer: with no
// tracks, and with a 100,000-point reference track and a 30,000-point
// current track that grows by one point per pass, as in the main loop.
// Kept map positions against the plain walk of every point.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "fb.h"
#include "main_screen.h"
#include "screen.h"
#include "settings.h"
#include "temp_root.h"
#include "track.h"

namespace {

// A fix line at a position in decimal degrees (north, east) and altitude.
FixRecord fix_at(double lat, double lon, double altitude, int second) {
  char line[256];
  const double alat = std::fabs(lat), alon = std::fabs(lon);
  const int dlat = static_cast<int>(alat), dlon = static_cast<int>(alon);
  std::snprintf(line, sizeof line,
                "1345%02d.000,%02d%07.4f,N,%03d%07.4f,E,1,07,1.2,%.1f,M,48.0,M,A,2.0,045.5,"
                "150607,\n",
                second % 60, dlat, (alat - dlat) * 60.0, dlon, (alon - dlon) * 60.0, altitude);
  FixRecord fix;
  std::FILE* f = fmemopen(line, std::char_traits<char>::length(line), "r");
  read_fix_line(f, fix);
  std::fclose(f);
  return fix;
}

// A day's hike: a wandering loop of about 10 km with a climb and descent.
FixRecord hike_point(int i, int n, double phase) {
  const double t = static_cast<double>(i) / n;
  const double lat = 45.5 + 0.03 * std::sin(6.2832 * t + phase) + 0.002 * std::sin(97.0 * t);
  const double lon = 7.5 + 0.04 * std::cos(6.2832 * t) + 0.002 * std::cos(83.0 * t);
  return fix_at(lat, lon, 900 + 700 * std::sin(3.1416 * t), i);
}

struct Bench {
  Bench(int reference_points, int current_points) {
    setenv("TMPDIR", "/dev/shm", 1);  // the framebuffer stand-in stays in memory
    root = new TempRoot;
    prepare_device_standins(*root);
    fb_open();
    state.reference_track = track_list_create();
    state.current_track = track_list_create();
    for (int i = 0; i < reference_points; ++i) {
      track_list_add_fix(state.reference_track, hike_point(i, reference_points, 0.3));
    }
    for (int i = 0; i < current_points; ++i) {
      track_list_add_fix(state.current_track, hike_point(i, current_points, 0.0));
    }
    fix = hike_point(current_points - 1, current_points, 0.0);
    state.here.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
  }
  ~Bench() {
    main_screen_forget_tracks();
    track_list_destroy(state.reference_track);
    track_list_destroy(state.current_track);
    delete root;
  }
  void pass() {
    state.stall_count = 0;
    // The main loop adds the current position in every pass; it repeats
    // the last point, so the frame stays the same.
    track_list_add_fix(state.current_track, fix);
    draw_main_screen(fix, state, settings);
  }

  TempRoot* root;
  LoopState state;
  AppSettings settings;
  FixRecord fix{};
};

void BM_MainScreenEmpty(benchmark::State& s) {
  Bench bench(0, 0);
  main_screen_use_cache(true);
  for (auto _ : s) {
    bench.state.stall_count = 0;
    draw_main_screen(bench.fix, bench.state, bench.settings);
  }
}
BENCHMARK(BM_MainScreenEmpty)->Unit(benchmark::kMicrosecond);

void BM_MainScreenTracks(benchmark::State& s) {
  Bench bench(100000, 30000);
  main_screen_use_cache(s.range(0) != 0);
  bench.pass();  // the first pass places every point
  for (auto _ : s) bench.pass();
  main_screen_use_cache(true);
  s.SetLabel(s.range(0) ? "kept positions" : "plain walk");
}
BENCHMARK(BM_MainScreenTracks)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// For instruction counts: `main_screen_bench --passes=N` runs N steady
// passes of each kind in a function of its own, so that
// valgrind --tool=callgrind --toggle-collect='*passes_*' counts just them.
__attribute__((noinline)) void passes_empty(Bench& bench, int n) {
  for (int i = 0; i < n; ++i) {
    bench.state.stall_count = 0;
    draw_main_screen(bench.fix, bench.state, bench.settings);
  }
}
__attribute__((noinline)) void passes_kept(Bench& bench, int n) {
  for (int i = 0; i < n; ++i) bench.pass();
}
__attribute__((noinline)) void passes_plain(Bench& bench, int n) {
  for (int i = 0; i < n; ++i) bench.pass();
}

int count_passes(int n) {
  {
    Bench empty(0, 0);
    passes_empty(empty, n);
  }
  for (bool kept : {true, false}) {
    Bench tracks(100000, 30000);
    main_screen_use_cache(kept);
    tracks.pass();
    (kept ? passes_kept : passes_plain)(tracks, n);
  }
  main_screen_use_cache(true);
  return 0;
}

}  // namespace

// The screen prints "Redraw ref1" once per pass: that goes to /dev/null,
// the results to the original standard output.
int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]).rfind("--passes=", 0) == 0) {
    std::freopen("/dev/null", "w", stdout);
    return count_passes(std::atoi(argv[1] + 9));
  }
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

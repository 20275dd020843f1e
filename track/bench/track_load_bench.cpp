// Loading a long track at start-up, as track_list_load does: time and heap
// per point, beside gpsbabel reading the same positions as NMEA ($GPGGA)
// (only reading, and reading and writing GPX to /dev/null); and a track of two months (2,000,000
// lines) loaded with and without the memory budget.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "track.h"
#include "track_budget.h"

extern char** environ;

namespace {

constexpr int kPoints = 1000000;
constexpr int kLongPoints = 2000000;

// NMEA checksum: XOR of the bytes between "$" and "*".
unsigned checksum(const char* body) {
  unsigned x = 0;
  for (const char* p = body; *p; ++p) x ^= static_cast<unsigned char>(*p);
  return x;
}

// The same walk in both forms: a track file and a GGA log.
struct Files {
  std::string dir;
  std::string track;
  std::string nmea;

  explicit Files(int points = kPoints, bool with_nmea = true) {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/selvaro-bench-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    dir = templ;
    track = dir + "/current.svt";
    nmea = dir + "/current.nmea";
    std::FILE* t = std::fopen(track.c_str(), "w");
    std::FILE* n = std::fopen(with_nmea ? nmea.c_str() : "/dev/null", "w");
    if (t == nullptr || n == nullptr) std::abort();
    for (int i = 0; i < points; ++i) {
      int s = i % 86400;
      char time[16], lat[16], lon[16], alt[16], body[160];
      std::snprintf(time, sizeof time, "%02d%02d%02d.000", s / 3600, s / 60 % 60, s % 60);
      std::snprintf(lat, sizeof lat, "%02d%07.4f", 45, 30 + (i % 200000) * 0.0001);
      std::snprintf(lon, sizeof lon, "%03d%07.4f", 7, 10 + (i % 300000) * 0.0001);
      std::snprintf(alt, sizeof alt, "%.1f", 1200 + (i % 5000) * 0.1);
      std::fprintf(t, "%s,%s,N,%s,E,1,08,0.9,%s,M,48.0,M,A,2.5,045.0,150607,\n", time, lat, lon,
                   alt);
      std::snprintf(body, sizeof body, "GPGGA,%s,%s,N,%s,E,1,08,0.9,%s,M,48.0,M,,", time, lat,
                    lon, alt);
      std::fprintf(n, "$%s*%02X\r\n", body, checksum(body));
    }
    if (std::fclose(t) != 0 || std::fclose(n) != 0) std::abort();
  }
  ~Files() {
    std::remove(track.c_str());
    std::remove(nmea.c_str());
    rmdir(dir.c_str());
  }
};

const Files& files() {
  static Files f;
  return f;
}

const Files& long_files() {
  static Files f(kLongPoints, false);
  return f;
}

std::size_t heap_in_use() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

void BM_TrackListLoad(benchmark::State& state) {
  const Files& f = files();
  double bytes_per_point = 0;
  long points = 0;
  for (auto _ : state) {
    std::size_t before = heap_in_use();
    TrackList* list = track_list_create();
    track_list_load(list, f.track.c_str());
    state.PauseTiming();
    bytes_per_point = static_cast<double>(heap_in_use() - before) / kPoints;
    points = track_list_count(list);
    track_list_destroy(list);
    state.ResumeTiming();
  }
  // Heap in use right after the load is the peak: the list only grows.
  state.counters["points"] = static_cast<double>(points);
  state.counters["heap_bytes_per_point"] = bytes_per_point;
}
BENCHMARK(BM_TrackListLoad)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Two months of recording as the current track: arg 1 under the memory
// budget as selvaro loads it, arg 0 every point. Heap in use after the load
// is also the peak under the budget, whose storage is reused.
void BM_LongTrackLoad(benchmark::State& state) {
  const Files& f = long_files();
  const bool budget = state.range(0) != 0;
  double heap_mb = 0;
  long points = 0;
  for (auto _ : state) {
    std::size_t before = heap_in_use();
    TrackList* list = track_list_create();
    if (budget) track_budget_attach(list, TrackRole::kCurrent);
    track_list_load(list, f.track.c_str(), TrackLines::kWholeOnly);
    state.PauseTiming();
    heap_mb = static_cast<double>(heap_in_use() - before) / (1024 * 1024);
    points = track_list_count(list);
    track_list_destroy(list);
    state.ResumeTiming();
  }
  state.counters["lines"] = kLongPoints;
  state.counters["points"] = static_cast<double>(points);
  state.counters["heap_MiB"] = heap_mb;
}
BENCHMARK(BM_LongTrackLoad)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)
    ->UseRealTime();

// One gpsbabel run per iteration; its CPU time (user + system) as counter.
void run_gpsbabel(benchmark::State& state, const char* const* argv, bool utc) {
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "TZ=", 3) != 0) env.push_back(*e);
  }
  static char tz_utc[] = "TZ=UTC";
  if (utc) env.push_back(tz_utc);
  env.push_back(nullptr);
  double child_cpu_s = 0;
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawnp(&pid, "gpsbabel", nullptr, nullptr, const_cast<char**>(argv), env.data()) !=
        0) {
      state.SkipWithError("gpsbabel is not installed");
      return;
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    child_cpu_s = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                  usage.ru_stime.tv_usec / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("gpsbabel failed");
      return;
    }
  }
  state.counters["cpu_s"] = child_cpu_s;
}

// The like-for-like case: gpsbabel only reading the positions (it decodes
// every sentence), with TZ=UTC so that no time zone is looked up.
void BM_GpsbabelNmeaReadOnly(benchmark::State& state) {
  const std::string in = files().nmea;
  // GGA carries no date; gpsbabel drops dateless points unless given one.
  const char* argv[] = {"gpsbabel", "-i", "nmea,date=20070615", "-f", in.c_str(), nullptr};
  run_gpsbabel(state, argv, true);
}
BENCHMARK(BM_GpsbabelNmeaReadOnly)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Reading and writing GPX to /dev/null, in the caller's time zone: more
// than our loader does, so not a ratio to quote against it.
void BM_GpsbabelNmeaToGpx(benchmark::State& state) {
  const std::string in = files().nmea;
  const char* argv[] = {"gpsbabel", "-i", "nmea,date=20070615", "-f", in.c_str(), "-o", "gpx",
                        "-F", "/dev/null", nullptr};
  run_gpsbabel(state, argv, false);
}
BENCHMARK(BM_GpsbabelNmeaToGpx)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

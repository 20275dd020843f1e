// A long hike both ways: a track file of a million fixes to GPX and back.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gpx_read.h"
#include "gpx_write.h"

namespace {

// The generator and both SetItemsProcessed calls use this count, so items per second match the
// points written.
constexpr long long kPoints = 1000000;

std::string temp_path(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  // The process id keeps parallel runs apart. An unset or empty TMPDIR falls back to /tmp.
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/selvaro-bench-" + std::to_string(getpid()) +
         "-" + name;
}

// One fix a second over about 280 hours, wandering north-east.
void write_svt(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  for (long long i = 0; i < kPoints; ++i) {
    // s is the second of the day. For i = 90061, s = 3661 gives time "010101.000", latitude
    // "4509.0061", altitude "1061.1" and day 2, so the date is "020607".
    const long long s = i % 86400;
    std::fprintf(f, "%02lld%02lld%02lld.000,45%02lld.%04lld,N,007%02lld.%04lld,E,1,08,0.9,%lld.%lld,M,"
                 "48.0,M,A,2.5,045.0,%02lld0607,\n",
                 s / 3600, s / 60 % 60, s % 60, i / 10000 % 60, i % 10000, i / 20000 % 60,
                 (i * 7) % 10000, 1000 + i % 2000, i % 10, 1 + i / 86400 % 28);
  }
  std::fclose(f);
}

void BM_Svt2Gpx(benchmark::State& state) {
  const std::string svt = temp_path("in.svt");
  const std::string gpx = temp_path("out.gpx");
  // Setup outside the state loop is not timed, so only one conversion to GPX is measured.
  write_svt(svt);
  for (auto _ : state) {
    std::vector<GpxTrack> tracks(1);
    std::string error;
    // Errors are not checked, so a failed load still counts as a million items.
    load_svt_track(svt, &tracks[0], &error, nullptr);
    std::FILE* out = std::fopen(gpx.c_str(), "w");
    write_gpx(out, tracks, &error);
    std::fclose(out);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  std::remove(svt.c_str());
  std::remove(gpx.c_str());
}

void BM_Gpx2Svt(benchmark::State& state) {
  const std::string svt = temp_path("in.svt");
  const std::string gpx = temp_path("in.gpx");
  write_svt(svt);
  {
    std::vector<GpxTrack> tracks(1);
    std::string error;
    load_svt_track(svt, &tracks[0], &error, nullptr);
    std::FILE* out = std::fopen(gpx.c_str(), "w");
    write_gpx(out, tracks, &error);
    std::fclose(out);
  }
  for (auto _ : state) {
    GpxImport result;
    std::string error;
    gpx_import(gpx, GpxSource::automatic, &result, &error, nullptr);
    // This keeps the imported lines from being optimised away.
    benchmark::DoNotOptimize(result.lines.data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  std::remove(svt.c_str());
  std::remove(gpx.c_str());
}

}  // namespace

// One iteration per benchmark, since each pass already handles a million points.
BENCHMARK(BM_Svt2Gpx)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gpx2Svt)->Iterations(1)->Unit(benchmark::kMillisecond);

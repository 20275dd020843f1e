// Cost per call of what the main screen computes every pass.
#include <benchmark/benchmark.h>

#include "destination.h"
#include "utm.h"

// Each pass parses the same fix texts; DoNotOptimize keeps the unused result from being dropped.
static void BM_SetFromFix(benchmark::State& state) {
  Position p;
  for (auto _ : state) {
    p.set_from_fix("4530.1234", "N", "00730.5000", "E");
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_SetFromFix);

static void BM_ToUtm(benchmark::State& state) {
  Position p;
  // Parsed once outside the loop, so only the projection is timed.
  p.set_from_fix("4530.1234", "N", "00730.5000", "E");
  double easting = 0, northing = 0;
  int zone = 0;
  char letter = 0;
  for (auto _ : state) {
    // Passing p through DoNotOptimize each pass stops it being treated as constant and the
    // projection lifted out of the loop.
    benchmark::DoNotOptimize(p);
    to_utm(p, &easting, &northing, &zone, &letter);
    benchmark::DoNotOptimize(easting);
    benchmark::DoNotOptimize(northing);
  }
}
BENCHMARK(BM_ToUtm);

// Distance and bearing read all four angle texts on every call, so these times include the text
// reading as well as the arithmetic.
static void BM_DestinationDistance(benchmark::State& state) {
  for (auto _ : state) {
    float km = destination_distance("4530.1234", "N", "00730.5000", "E", "4612.0000", "N",
                                    "00815.2500", "E");
    benchmark::DoNotOptimize(km);
  }
}
BENCHMARK(BM_DestinationDistance);

static void BM_DestinationBearing(benchmark::State& state) {
  for (auto _ : state) {
    float deg = destination_bearing("4530.1234", "N", "00730.5000", "E", "4612.0000", "N",
                                    "00815.2500", "E");
    benchmark::DoNotOptimize(deg);
  }
}
BENCHMARK(BM_DestinationBearing);

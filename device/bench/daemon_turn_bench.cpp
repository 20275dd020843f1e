// N turns of the GPS daemon without their two-second pauses: the feed is a
// file with one RMC+GGA pair, recording is on, so every turn reads the pair,
// rewrites the fix file, and every fifth appends a batch to the track.
// Usage: daemon_turn_bench [N]
#include <cstdio>

#include "bench_root.h"
#include "recorder.h"

int main(int argc, char** argv) {
  long turns = bench_count(argc, argv, 1);
  std::string root = make_bench_root();
  write_bench_file(root + "/var/run/gpsfeed",
                   "$GPRMC,134507.000,A,4530.1234,N,00730.5000,E,12.0,045.5,150607,2.5,E*5E\r\n"
                   "$GPGGA,134507.000,4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,48.0,M,,*65\r\n");
  write_bench_file(root + "/mnt/sdcard/selvaro/recording", "");
  static DaemonState state;
  daemon_start(state, nullptr);
  int status = 0;
  for (long i = 0; i < turns && status == 0; ++i) status = daemon_turn(state);
  remove_bench_root(root);
  return status == 0 ? 0 : 1;
}

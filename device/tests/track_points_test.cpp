// track_points prints what the loader made of each line: a point without
// altitude must not come out as one at sea level.
#include <gtest/gtest.h>

#include <string>

#include "process.h"
#include "temp_root.h"

namespace {

TEST(TrackPoints, AltitudeOrNone) {
  TempRoot root;
  struct Row {
    const char* altitude;  // the record's field
    const char* printed;   // the line's last column
  };
  const Row rows[] = {{"1234.5", "1234.500"}, {"0.0", "0.000"}, {"-12.3", "-12.300"}, {"", "-"}};
  std::string track, expected;
  for (const Row& r : rows) {
    track += std::string("134507.000,4530.0000,N,00730.0000,E,1,07,1.2,") + r.altitude +
             ",M,48.0,M,A,1.0,2.0,150607,\n";
    expected += std::string("7.500000000 45.500000000 ") + r.printed + "\n";
  }
  root.write_file("/track.svt", track);
  for (const char* kind : {"recorded", "any"}) {
    SCOPED_TRACE(kind);
    const RunResult run =
        run_program(program_path("track_points"), {"track_points", kind, root.path("/track.svt")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
  }
}

}  // namespace

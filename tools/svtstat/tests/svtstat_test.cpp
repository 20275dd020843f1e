// svtstat through the program: the trip screen's figures for track files,
// and the profile picture read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "png_image.h"
#include "process.h"
#include "profile.h"
#include "temp_root.h"

namespace {

// Eleven fixes 5 s apart, each 0.06' (111 m) north of the last and 10 m
// higher: 1.11 km and 100 m of ascent in 50 s.
std::string climb() {
  std::string lines;
  for (int i = 0; i <= 10; ++i) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "1200%02d.00,4600.%04d,N,00730.0000,E,1,08,1.0,%d.0,M,48.0,M,A,2.0,0.0,150607,\n",
                  i * 5, i * 600, 1000 + 10 * i);
    lines += line;
  }
  return lines;
}

RunResult svtstat(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"svtstat"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(program_path("svtstat"), argv);
}

}  // namespace

TEST(Svtstat, PrintsTheTripScreensFigures) {
  TempRoot root;
  root.write_file("/climb.svt", climb());
  // A line of a recorded track cut by a power loss is no point on the
  // device, nor here.
  root.write_file("/current.svt", climb() + "120055.00,4600.6600,N,00730.0000,E,1,08,1.0,9");
  const std::string climb_path = root.path("/climb.svt");
  const std::string cut_path = root.path("/current.svt");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{climb_path},
       climb_path + "\n"
       "  Distance    1.11 km\n  Ascent      100 m\n  Descent     0 m\n"
       "  Elapsed     0:00:50\n  Moving      0:00:50\n  Avg moving  80.1 km/h\n"
       "  Highest     1100 m\n  Lowest      1000 m\n  Points      11\n"},
      // The altimeter's settings: feet and miles, a correction of the
      // extremes that leaves the climb alone.
      {{"--imperial", "--correction", "-100", cut_path},
       cut_path + "\n"
       "  Distance    0.69 mi\n  Ascent      328 ft\n  Descent     0 ft\n"
       "  Elapsed     0:00:50\n  Moving      0:00:50\n  Avg moving  49.7 mph\n"
       "  Highest     3281 ft\n  Lowest      2953 ft\n  Points      11\n"},
  };
  for (const Case& c : cases) {
    RunResult r = svtstat(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
  // A receiver's junk among the records counts for nothing: a cold start's
  // placeholder (89 deg 60' N, a 1980 date read as 2080, status V), a fix
  // of quality 0, and a fix 100 km off the path.
  std::string junk = climb();
  junk.insert(junk.find("120010"),
              "120007.00,8960.0000,N,00000.0000,E,0,00,,,,,,V,0.0,0.0,060180,\n"
              "120008.00,4700.0000,N,00730.0000,E,0,00,9.9,3000.0,M,48.0,M,A,2.0,0.0,150607,\n");
  junk.insert(junk.find("120030"),
              "120027.00,4654.0000,N,00730.0000,E,1,08,1.0,1025.0,M,48.0,M,A,2.0,0.0,150607,\n");
  root.write_file("/junk.svt", junk);
  RunResult j = svtstat({root.path("/junk.svt")});
  EXPECT_EQ(j.status, 0) << j.err;
  // The two steps to and from the far fix are breaks: neither their
  // distance nor their climb counts.
  EXPECT_NE(j.out.find("  Ascent      90 m\n  Descent     0 m\n  Elapsed     0:00:50\n"),
            std::string::npos) << j.out;
  EXPECT_NE(j.out.find("  Highest     1100 m\n  Lowest      1000 m\n  Points      12\n"),
            std::string::npos) << j.out;
  EXPECT_NE(j.out.find("  Distance    1.00 km\n"), std::string::npos) << j.out;
  // One block per file, in the order given.
  RunResult r = svtstat({climb_path, cut_path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find(climb_path + "\n"), 0u);
  EXPECT_NE(r.out.find("\n" + cut_path + "\n"), std::string::npos);
}

TEST(Svtstat, RefusesWhatItCannotRead) {
  TempRoot root;
  root.write_file("/climb.svt", climb());
  root.write_file("/hike.gpx", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"/>\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{root.path("/climb.svt"), root.path("/none.svt")}, 1, "none.svt: No such file"},
      {{root.path("/hike.gpx")}, 1, "gpx2svt"},
      {{}, 2, "no track file"},
      {{"--correction", "12m", root.path("/climb.svt")}, 2, "--correction needs"},
      {{"--correction", "10001", root.path("/climb.svt")}, 2, "--correction needs"},
      {{"--profile"}, 2, "--profile needs"},
      {{"--metric", root.path("/climb.svt")}, 2, "unknown option --metric"},
      {{root.path("/tracks")}, 1, "tracks: a directory"},
      {{root.path("/raw.nmea")}, 1, "raw.nmea: no track point in 2 lines"},
      {{root.path("/junk.svt")}, 1, "junk.svt: no track point in 3 lines"},
      {{root.path("/climb.svt"), root.path("/junk.svt")}, 1, "junk.svt: no track point"},
  };
  root.mkdirs("/tracks");
  root.write_file("/raw.nmea",
                  "$GPRMC,120000.00,A,4600.0000,N,00730.0000,E,2.0,0.0,150607,,*00\r\n"
                  "$GPGGA,120000.00,4600.0000,N,00730.0000,E,1,08,1.0,1000.0,M,48.0,M,,*00\r\n");
  root.write_file("/junk.svt", "\x01\x02 binary\nnot,a,track\n\xff");
  for (const Case& c : cases) {
    RunResult r = svtstat(c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.out, "") << c.err;  // nothing half-printed
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

TEST(Svtstat, ProfileSpansThePlotFromLowestToHighest) {
  TempRoot root;
  root.write_file("/climb.svt", climb());
  root.write_file("/no-altitude.svt",
                  "120000.00,4600.0000,N,00730.0000,E,1,08,1.0,,,,,A,,,150607,\n"
                  "120005.00,4600.0600,N,00730.0000,E,1,08,1.0,,,,,A,,,150607,\n");
  RunResult r = svtstat({"--profile", root.path("/climb.png"), root.path("/climb.svt")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint16_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(png_read_rgb565(root.path("/climb.png"), px, w, h));
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 400);
  int left, top, right, bottom;
  profile_plot_area(w, h, &left, &top, &right, &bottom);
  // 1000 m to 1100 m fills the altitude axis (ticks every 20 m); 1.11 km
  // runs to 1.11 of an axis of 1.2 km.
  int min_x = w, max_x = -1, min_y = h, max_y = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (px[y * w + x] != 0x001f) continue;
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
  }
  EXPECT_EQ(min_x, left);
  EXPECT_NEAR(max_x, left + (right - left) * 1.1117 / 1.2, 2);
  EXPECT_NEAR(min_y, top, 1);
  EXPECT_NEAR(max_y, bottom, 1);
  for (int y = top; y <= bottom; ++y) EXPECT_EQ(px[y * w + left - 1], 0) << "axis at " << y;

  // A level walk is drawn inside the plot, not hidden on the axis.
  std::string level = climb();
  for (std::size_t at = 0; (at = level.find(",M,48", at)) != std::string::npos; at += 5) {
    level.replace(level.rfind(',', at - 1) + 1, at - level.rfind(',', at - 1) - 1, "1000.0");
    at = level.find(",M,48", at);
  }
  root.write_file("/level.svt", level);
  r = svtstat({"--profile", root.path("/level.png"), root.path("/level.svt")});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(png_read_rgb565(root.path("/level.png"), px, w, h));
  int line_rows = 0;
  for (int y = top; y <= bottom; ++y) {
    bool on_row = false;
    for (int x = left; x < right; ++x) on_row = on_row || px[y * w + x] == 0x001f;
    if (on_row) {
      ++line_rows;
      EXPECT_NEAR(y, (top + bottom) / 2, 2) << "the level line's row";
    }
  }
  EXPECT_GT(line_rows, 0);

  // Without altitudes: axes and a note, no line.
  r = svtstat({"--profile", root.path("/none.png"), root.path("/no-altitude.svt")});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(png_read_rgb565(root.path("/none.png"), px, w, h));
  for (uint16_t p : px) ASSERT_NE(p, 0x001f);

  r = svtstat({"--profile", root.path("/no/such/dir/x.png"), root.path("/climb.svt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("x.png"), std::string::npos);
}

// The Route screen's figures at a track's last point: the climb above as
// the route, walked to its fifth point (444.8 m of 1,112 m, 1040 m high).
TEST(Svtstat, RouteFiguresAtTheTracksEnd) {
  TempRoot root;
  root.write_file("/route.svt", climb());
  const std::string all = climb();
  std::string walked;
  size_t at = 0;
  for (int i = 0; i < 5; ++i) {
    const size_t end = all.find('\n', at) + 1;
    walked += all.substr(at, end - at);
    at = end;
  }
  root.write_file("/walked.svt", walked);
  root.write_file("/away.svt",
                  walked + "120030.00,4600.2400,N,00730.2000,E,1,08,1.0,1040.0,M,48.0,M,A,2.0,0.0,150607,\n");
  const std::string route = root.path("/route.svt");
  RunResult r = svtstat({"--route", route, root.path("/walked.svt")});
  EXPECT_EQ(r.status, 0) << r.err;
  // 667.2 m and 60 m up: 8.0 + 6.0 minutes by Naismith's rule.
  EXPECT_EQ(r.out, root.path("/walked.svt") + " along " + route + "\n"
                   "  to the end\n"
                   "  To go       0.67 Km\n  Ascent      60 m\n  Descent     0 m\n"
                   "  Time        0:14 Naismith\n  Off route   0 m\n"
                   "  Climb       60 m left, 9%\n              0.67 Km left, top 0:14\n"
                   "  Climbs      1 ahead\n");
  // 0.2' east at 46 degrees north: 257 m off.
  r = svtstat({"--route", route, root.path("/away.svt")});
  EXPECT_EQ(r.out, root.path("/away.svt") + " along " + route + "\n  Off route (257 m)\n");
  r = svtstat({"--route", route});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no track file"), std::string::npos);
}

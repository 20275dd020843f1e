// The Route screen drawn in-process into the framebuffer stand-in and read
// back by pixels: a straight route of 4 km, flat 1 km at 100 m, 2 km up to
// 200 m, flat 1 km (figures worked out by hand in route_ahead_test).
#include "route_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "destination_store.h"
#include "fb.h"
#include "palette.h"
#include "route_ahead.h"
#include "screen.h"
#include "screen_support.h"
#include "temp_root.h"
#include "track.h"

namespace {

constexpr double kLat0 = 45.5, kLon0 = 7.5;
// Metres in one degree of latitude on a sphere of 6371008.8 m radius, about 111195 m.
constexpr double kMetresPerDegLat = 3.14159265358979323846 / 180.0 * 6371008.8;
// A degree of longitude shrinks with the cosine of the latitude; it is taken once at 45.5 degrees
// for the whole test area.
const double kMetresPerDegLon = kMetresPerDegLat * std::cos(kLat0 * 3.14159265358979323846 / 180);

std::string line_at(double east, double north, double altitude) {
  // Turns metre offsets east and north of (45.5, 7.5) into degrees; the whole degrees and the
  // minutes are then printed separately.
  const double lat = kLat0 + north / kMetresPerDegLat, lon = kLon0 + east / kMetresPerDegLon;
  const int dlat = static_cast<int>(lat), dlon = static_cast<int>(lon);
  // A new second each time: the watchdog sees a daemon at work.
  static int second = 0;
  // Seconds go up by one on every call across all tests, and the minute field wraps after an hour.
  ++second;
  char line[160];
  // At the origin the latitude prints as "4530.000000" (45 degrees, 0.5 times 60 minutes) and the
  // longitude as "00730.000000".
  std::snprintf(line, sizeof line,
                "13%02d%02d,%02d%09.6f,N,%03d%09.6f,E,1,08,1.0,%.1f,M,48.0,M,A,2.0,0.0,150607,\n",
                second / 60 % 60, second % 60, dlat, (lat - dlat) * 60, dlon, (lon - dlon) * 60,
                altitude);
  return line;
}

class RouteScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prepare_device_standins(root);
    fb_open();
    destination_reset();
    route_screen_release();
    route_screen_forget();
    state.reference_track = track_list_create();
  }
  void TearDown() override {
    route_screen_release();
    track_list_destroy(state.reference_track);
  }

  void add_route() {
    for (int e = 0; e <= 4000; e += 10) {
      // 401 fixes 10 m apart: 100 m to 1 km, then 1 m up every 20 m (150 m at 2 km), then 200 m.
      // The climb is 100 m over 2 km, 5%.
      const double alt = e < 1000 ? 100 : e > 3000 ? 200 : 100 + (e - 1000) / 20.0;
      track_list_add_fix(state.reference_track, fix_from_line(line_at(e, 0, alt)));
    }
  }

  ScreenCapture draw_at(double east, double north) {
    // The altitude of 150 m is fixed; only the position moves the figures.
    const FixRecord fix = fix_from_line(line_at(east, north, 150));
    state.here.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
    draw_route_screen(fix, state, settings);
    return read_screen(root);
  }

  TempRoot root;
  LoopState state;
  AppSettings settings;
};

TEST_F(RouteScreenTest, FiguresAtTheStart) {
  add_route();
  struct Case {
    const char* units;
    const char* values[kRouteLineCount];
  };
  // Only the first letter of units is copied into the settings. 4 km is 2.49 mi and 100 m is 328
  // ft; 0:58 fits Naismith's rule (48 min for 4 km plus 10 for 100 m up).
  const Case cases[] = {
      {"M", {"4.00 Km", "100 m", "0 m", "0:58 Naismith", "0 m", "in 1.00 Km",
             "2.00 Km, 100 m, 5%", "1 ahead"}},
      {"B", {"2.49 mil", "328 ft", "0 ft", "0:58 Naismith", "0 ft", "in 0.62 mil",
             "1.24 mil, 328 ft, 5%", "1 ahead"}},
  };
  const char* labels[kRouteLineCount] = {"To go", "Ascent", "Descent", "Time", "Off route",
                                         "Next climb", "", "Climbs"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    settings.units[0] = c.units[0];
    // Without this the second case would be drawn over the first as a later pass.
    route_screen_forget();
    const ScreenCapture shot = draw_at(0, 0);
    save_shot(shot, std::string("route_") + c.units);
    EXPECT_TRUE(shows_text(shot, font16x32, "Route", 8, 0, kWhite));
    EXPECT_TRUE(shows_text(shot, font8x16, "to the end", 104, 12, kCyan));
    for (int i = 0; i < kRouteLineCount; ++i) {
      // Lines are 17 pixels apart from y = 36, with labels at x = 8 and values at x = 112.
      EXPECT_TRUE(shows_text(shot, font8x16, labels[i], 8, 36 + 17 * i, kCyan)) << labels[i];
      EXPECT_TRUE(shows_text(shot, font8x16, c.values[i], 112, 36 + 17 * i, kWhite))
          << c.values[i];
    }
    EXPECT_TRUE(shows_text(shot, font8x16, "Tap to return", 8, 222, kGrey));
  }
}

// Walking on redraws only what changed, and gives the same pixels as a
// whole drawing at the same place; the profile shows the part walked.
TEST_F(RouteScreenTest, LaterPassesMatchAWholeDrawing) {
  add_route();
  draw_at(0, 0);
  // 40 m steps, 3 m north of the route, so the off-route figure is 3 m.
  for (int e = 0; e <= 2020; e += 40) draw_at(e, 3);
  const ScreenCapture walked = draw_at(2020, 3);
  EXPECT_TRUE(shows_text(walked, font8x16, "Climb", 8, 36 + 17 * 5, kCyan));
  // At 2020 m the profile stands at 100 + 1020 / 20 = 151 m, leaving 49 m to the top at 200 m.
  EXPECT_TRUE(shows_text(walked, font8x16, "49 m left, 5%", 112, 36 + 17 * 5, kWhite));
  // 3000 - 2020 = 980 m left. At 5 km/h that is 11.8 min, plus 49 m at 600 m/h, 4.9 min, about 17
  // minutes.
  EXPECT_TRUE(shows_text(walked, font8x16, "0.98 Km left, top 0:17", 112, 36 + 17 * 6, kWhite));
  EXPECT_TRUE(shows_text(walked, font8x16, "3 m", 112, 36 + 17 * 4, kWhite));
  // Half the profile walked (grey), the mark (red) in column 153 (2020 m
  // of 4000 over 304 columns), the rest of the climb yellow, then the flat
  // top green, full height.
  EXPECT_EQ(colours_in(walked, 8 + 10, 176, 8 + 152, 219), "0000 7bef");
  EXPECT_EQ(colours_in(walked, 8 + 153, 176, 8 + 153, 219), "f800");
  EXPECT_EQ(colours_in(walked, 8 + 160, 176, 8 + 220, 219), "0000 ffe0");
  // Only green with no black, so the bars of the flat top (from 3000 m, column 228) fill all rows
  // 176 to 219.
  EXPECT_EQ(colours_in(walked, 8 + 240, 176, 8 + 303, 219), "07e0");
  route_screen_forget();
  // Forgetting first makes this a whole drawing at the same place, so any pixel left stale by the
  // walk shows as a mismatch; ASSERT stops at the first one.
  const ScreenCapture whole = draw_at(2020, 3);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(walked.at(x, y), whole.at(x, y)) << x << "," << y;
  }
}

TEST_F(RouteScreenTest, OffRouteSaysSoInsteadOfFigures) {
  add_route();
  draw_at(1900, 0);
  // 240 m north of the route at 2 km is taken as off route, after a pass on it at 1900 m.
  const ScreenCapture shot = draw_at(2000, 240);
  EXPECT_TRUE(shows_text(shot, font16x32, "Off route (240 m)", 8, 70, kRed));
  EXPECT_EQ(colours_in(shot, 0, 36, 319, 69), "0000");  // no figures
  // Back on the route the figures return.
  const ScreenCapture back = draw_at(2100, 0);
  // 4000 - 2100 = 1900 m to go.
  EXPECT_TRUE(shows_text(back, font8x16, "1.90 Km", 112, 36, kWhite));
  // Rows 100 to 103 held the bottom of the red 32-pixel off-route text drawn at y = 70; no red
  // there means it was cleared.
  EXPECT_EQ(colours_in(back, 0, 100, 319, 103).find("f800"), std::string::npos);
}

TEST_F(RouteScreenTest, ToADestinationBesideTheRoute) {
  add_route();
  // 60 m north of the route at 2.5 km.
  const std::string dest = line_at(2500, 60, 0);
  const FixRecord d = fix_from_line(dest);
  // set_destination returns 0 when the destination is taken.
  ASSERT_EQ(set_destination(d.latitude, d.lat_hemisphere, d.longitude, d.lon_hemisphere), 0);
  const ScreenCapture shot = draw_at(0, 0);
  EXPECT_TRUE(shows_text(shot, font8x16, "to the destination", 104, 12, kCyan));
  EXPECT_TRUE(shows_text(shot, font8x16, "2.50 Km", 112, 36, kWhite));
  // At 2.5 km the route is at 100 + 1500 / 20 = 175 m, so the ascent to the destination is 75 m.
  EXPECT_TRUE(shows_text(shot, font8x16, "75 m", 112, 36 + 17, kWhite));
}

TEST_F(RouteScreenTest, WithoutRouteOrPosition) {
  // The reference track is empty here, since add_route is not called.
  ScreenCapture shot = draw_at(0, 0);
  EXPECT_TRUE(shows_text(shot, font16x32, "No route loaded", 8, 70, kWhite));
  EXPECT_TRUE(shows_text(shot, font8x16, "Put it on the card as reference.svt", 8, 114, kCyan));
  route_screen_release();
  add_route();
  route_screen_forget();
  // A line of empty fields parses into a fix with no position.
  draw_route_screen(fix_from_line(",,,,,,,,,,,,,,,,\n"), state, settings);
  shot = read_screen(root);
  save_shot(shot, "route_no_position");
  EXPECT_TRUE(shows_text(shot, font16x32, "No position", 8, 70, kWhite));
  EXPECT_TRUE(shows_text(shot, font8x16, "Route 4.00 Km, 100 m up", 8, 114, kCyan));
}

}  // namespace

// The trip screen drawn in-process into the framebuffer stand-in and read
// back by pixels.
#include "palette.h"
#include "trip_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "fb.h"
#include "screen.h"
#include "screen_support.h"
#include "temp_root.h"
#include "track.h"

namespace {


class TripScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prepare_device_standins(root);
    fb_open();
    // Clears what the screen remembers of earlier drawings, so the first drawing in each test is a
    // whole one rather than a partial redraw.
    trip_screen_forget();
    state.current_track = track_list_create();
    state.current_track->trip = &state.trip;
  }
  // Only the list is destroyed; state.trip is a fixture member that the list merely points at.
  void TearDown() override { track_list_destroy(state.current_track); }

  // Three points: 0.5 minute north (926.6 m) in 50 s across midnight and
  // the new year, 100 m up; then a minute standing, 60 m down.
  void add_walk() {
    for (const char* line :
         {"235930,4530.0000,N,00730.0000,E,1,08,1.0,1000.4,M,48.0,M,A,2.0,0.0,311226,",
          "000020,4530.5000,N,00730.0000,E,1,08,1.0,1100.4,M,48.0,M,A,2.0,0.0,010127,",
          "000120,4530.5000,N,00730.0000,E,1,08,1.0,1040.4,M,48.0,M,A,0.0,0.0,010127,"}) {
      track_list_add_fix(state.current_track, fix_from_line(std::string(line) + "\n"));
    }
  }

  TempRoot root;
  LoopState state;
  AppSettings settings;
};

TEST_F(TripScreenTest, FiguresInTheChosenUnits) {
  add_walk();
  struct Case {
    const char* units;
    int correction;
    const char* values[kTripLineCount];
  };
  // Worked from add_walk: 926.6 m over 50 s moving gives 18.5 m/s, 66.7 Km/h or 41.5 mph. With the
  // -100 correction, heights 1100.4 and 1000.4 become 1000.4 and 900.4 m, so 3282 and 2954 ft.
  // Ascent and descent are differences, so the correction leaves them at 100 m and 60 m (328 and
  // 197 ft).
  const Case cases[] = {
      {"M", 0, {"0.93 Km", "100 m", "60 m", "0:01:50", "0:00:50", "66.7 Km/h", "1100 m",
                "1000 m", "3"}},
      {"B", -100, {"0.58 mil", "328 ft", "197 ft", "0:01:50", "0:00:50", "41.5 mph", "3282 ft",
                   "2954 ft", "3"}},
  };
  const char* labels[kTripLineCount] = {"Distance", "Ascent", "Descent", "Elapsed", "Moving",
                                        "Avg moving", "Highest", "Lowest", "Points"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    settings.units[0] = c.units[0];
    settings.altitude_correction = c.correction;
    // Forgotten for each case, so the second unit system is drawn whole and not only where it
    // differs from the first.
    trip_screen_forget();
    // A fix with every field empty has no timestamp to count, and the screen's figures come from
    // the track alone.
    draw_trip_screen(fix_from_line(",,,,,,,,,,,,,,,,\n"), state, settings);
    const ScreenCapture shot = read_screen(root);
    save_shot(shot, std::string("trip_") + c.units);
    EXPECT_TRUE(shows_text(shot, font16x32, "Trip", 8, 0, kWhite));
    for (int i = 0; i < kTripLineCount; ++i) {
      // Rows are 20 pixels apart from y=40, labels at x=8 in cyan and values at x=120 in white.
      EXPECT_TRUE(shows_text(shot, font8x16, labels[i], 8, 40 + 20 * i, kCyan)) << labels[i];
      EXPECT_TRUE(shows_text(shot, font8x16, c.values[i], 120, 40 + 20 * i, kWhite))
          << labels[i] << " " << c.values[i];
    }
  }
}

TEST_F(TripScreenTest, EmptyTrackShowsDashes) {
  draw_trip_screen(fix_from_line(",,,,,,,,,,,,,,,,\n"), state, settings);
  const ScreenCapture shot = read_screen(root);
  save_shot(shot, "trip_empty");
  EXPECT_TRUE(shows_text(shot, font8x16, "0.00 Km", 120, 40, kWhite));
  // Rows 1 to 7 run from Ascent to Lowest; with no points none of them has a value.
  for (int i = 1; i < 8; ++i) EXPECT_TRUE(shows_text(shot, font8x16, "--", 120, 40 + 20 * i, kWhite)) << i;
  // The Points row is at 40 + 20 * 8 = 200.
  EXPECT_TRUE(shows_text(shot, font8x16, "0", 120, 200, kWhite));
}

// Later drawings change only the figures that changed: a figure that grew
// shorter leaves nothing of its old text, and the rest stays as it was.
TEST_F(TripScreenTest, LaterDrawingsRedrawChangedFigures) {
  add_walk();
  const FixRecord none = fix_from_line(",,,,,,,,,,,,,,,,\n");
  draw_trip_screen(none, state, settings);
  const ScreenCapture before = read_screen(root);
  // Replaces the three-point track by a one-point one and zeroes the trip, so every figure shrinks
  // (for example "3" points becomes "1").
  track_list_destroy(state.current_track);
  state.trip = TripStats{};
  state.current_track = track_list_create();
  state.current_track->trip = &state.trip;
  track_list_add_fix(state.current_track,
                     fix_from_line("235900,4530.0000,N,00730.0000,E,1,08,1.0,1000.4,M,48.0,M,A,"
                                   "2.0,0.0,311226,\n"));
  draw_trip_screen(none, state, settings);
  const ScreenCapture after = read_screen(root);
  EXPECT_TRUE(shows_text(after, font8x16, "0.00 Km", 120, 40, kWhite));
  // Starts at x=176, seven 8-pixel characters past 120, and runs to the right edge across the
  // 16-pixel row, where the old wider distance ended.
  EXPECT_EQ(colours_in(after, 120 + 7 * 8, 40, 319, 55), "0000");
  EXPECT_TRUE(shows_text(after, font8x16, "0:00:00", 120, 100, kWhite));
  EXPECT_TRUE(shows_text(after, font8x16, "1 ", 120, 200, kWhite));
  EXPECT_EQ(colours_in(after, 128, 200, 319, 215), "0000");
  // Labels and title as they were.
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 120; ++x) ASSERT_EQ(after.at(x, y), before.at(x, y)) << x << "," << y;
  }
}

// While the figures show, the watchdog still sees every fix's timestamp.
TEST_F(TripScreenTest, WatchdogKeepsCounting) {
  const FixRecord fix =
      fix_from_line("134507,4530.0000,N,00730.0000,E,1,08,1.0,1000,M,48.0,M,A,2.0,0.0,150607,\n");
  // The first drawing stores the timestamp and each of the three repeats adds one, giving 3.
  for (int i = 0; i < 4; ++i) draw_trip_screen(fix, state, settings);
  EXPECT_STREQ(state.last_timestamp, "2007.06.15 13:45:07Z");
  EXPECT_EQ(state.stall_count, 3);
}

}  // namespace

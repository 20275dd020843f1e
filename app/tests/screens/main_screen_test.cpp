// The main screen drawn in-process into the framebuffer stand-in and read
// back by pixels.
#include "main_screen.h"

#include <gtest/gtest.h>

#include <limits>

#include <random>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "battery.h"
#include "destination_store.h"
#include "fb.h"
#include "palette.h"
#include "position.h"
#include "screen.h"
#include "screen_support.h"
#include "settings.h"
#include "temp_root.h"
#include "track.h"
#include "track_budget.h"
#include "utm.h"

namespace {


enum Field { kTime, kLat, kNS, kLon, kEW, kQuality, kSats, kHdop, kAlt, kAltUnit, kGeoid,
             kGeoidUnit, kStatus, kSpeed, kCourse, kDate, kMagVar };

// A good fix: status A, 7 satellites, 1234.6 M, no geoid separation.
std::vector<std::string> base_fields() {
  return {"134507.000", "4530.1234", "N", "00730.5000", "E", "1", "07", "1.2", "1234.6", "M",
          "", "M", "A", "12.0", "045.5", "150607", "2.5"};
}

std::string line_of(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + fields[i];
  return line + "\n";
}

// NMEA texts of a position in decimal degrees (north and east positive).
std::string nmea_line(double lat, double lon, double altitude) {
  auto angle = [](double deg, int width) {
    const double a = std::fabs(deg);
    const int whole = static_cast<int>(a);
    char text[32];
    std::snprintf(text, sizeof text, "%0*d%07.4f", width, whole, (a - whole) * 60.0);
    return std::string(text);
  };
  auto fields = base_fields();
  fields[kLat] = angle(lat, 2);
  fields[kNS] = lat < 0 ? "S" : "N";
  fields[kLon] = angle(lon, 3);
  fields[kEW] = lon < 0 ? "W" : "E";
  char alt[32];
  std::snprintf(alt, sizeof alt, "%.1f", altitude);
  fields[kAlt] = alt;
  return line_of(fields);
}

class MainScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prepare_device_standins(root);
    fb_open();
    destination_reset();
    state.reference_track = track_list_create();
    state.current_track = track_list_create();
    main_screen_forget_tracks();
  }
  void TearDown() override {
    main_screen_forget_tracks();
    track_list_destroy(state.reference_track);
    track_list_destroy(state.current_track);
  }

  // One pass as the main loop makes it, with the fix of fields.
  ScreenCapture draw(const std::vector<std::string>& fields) { return draw_line(line_of(fields)); }
  ScreenCapture draw_line(const std::string& line) {
    fix = fix_from_line(line);
    state.here.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
    update_destination_course(fix, state);
    draw_main_screen(fix, state, settings);
    return read_screen(root);
  }
  void add_current(double lat, double lon, double altitude) {
    track_list_add_fix(state.current_track, fix_from_line(nmea_line(lat, lon, altitude)));
  }
  // A 2D fix: a place without altitude.
  void add_current_2d(double lat, double lon) {
    std::string line = nmea_line(lat, lon, 0);
    line.replace(line.find(",0.0,M,"), 7, ",,M,");
    track_list_add_fix(state.current_track, fix_from_line(line));
  }

  TempRoot root;
  LoopState state;
  AppSettings settings;
  FixRecord fix{};
};

TEST_F(MainScreenTest, ReadoutColoursFollowStatusSatellitesAndAltitude) {
  struct Case { const char* status; const char* sats; const char* altitude; int text; int sat; };
  const Case cases[] = {
      {"A", "07", "1234.6", kWhite, kGreen},
      {"A", "03", "1234.6", kGrey, kRed},
      {"V", "08", "1234.6", kGrey, kGreen},
      {"A", "07", "", kGrey, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status) + " " + c.sats + " '" + c.altitude + "'");
    auto fields = base_fields();
    fields[kStatus] = c.status;
    fields[kSats] = c.sats;
    fields[kAlt] = c.altitude;
    const ScreenCapture shot = draw(fields);
    EXPECT_TRUE(shows_text(shot, font8x16, std::string(c.sats) + " sat", 0, 224, c.sat));
    // An empty altitude field is no altitude: dashes, not 0.
    EXPECT_TRUE(shows_text(shot, font32x32, c.altitude[0] ? " 1235" : "  ---", 0, 192, c.text));
    EXPECT_TRUE(shows_text(shot, font8x16, "Km/h", 288, 102, c.text));
  }
}

TEST_F(MainScreenTest, AltitudeUnitsCorrectionAndMark) {
  struct Case { const char* units; int correction; const char* geoid; const char* value;
                const char* unit; const char* mark; };
  const Case cases[] = {
      {"M", 0, "", " 1235", "M", "*"},
      {"B", 0, "", " 4050", "ft", "*"},
      {"M", 20, "", " 1255", "M", "!"},
      {"B", 20, "48.0", " 4116", "ft", "!"},  // (1234.6 + 20) * 3.2808
      {"M", 0, "48.0", " 1235", "M", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.units) + " " + std::to_string(c.correction) + " " + c.value);
    settings.units[0] = c.units[0];
    settings.altitude_correction = c.correction;
    auto fields = base_fields();
    fields[kGeoid] = c.geoid;
    const ScreenCapture shot = draw(fields);
    EXPECT_TRUE(shows_text(shot, font32x32, c.value, 0, 192, kWhite));
    EXPECT_TRUE(shows_text(shot, font8x16, c.unit, 160, 208, kWhite));
    if (c.mark[0]) {
      EXPECT_TRUE(shows_text(shot, font8x16, c.mark, 160, 192, kWhite));
    } else {
      EXPECT_EQ(colours_in(shot, 160, 192, 167, 207), "0000");
    }
  }
}

TEST_F(MainScreenTest, SpeedInKmhOrMph) {
  struct Case { const char* units; const char* value; const char* unit; };
  for (const Case& c : {Case{"M", "   22", "Km/h"}, Case{"B", "   14", "mph"}}) {
    SCOPED_TRACE(c.unit);
    settings.units[0] = c.units[0];
    const ScreenCapture shot = draw(base_fields());
    EXPECT_TRUE(shows_text(shot, font8x16, c.value, 280, 86, kWhite));
    EXPECT_TRUE(shows_text(shot, font8x16, c.unit, 288, 102, kWhite));
  }
}

TEST_F(MainScreenTest, DateAndTimeAndTheWatchdogsTimestamp) {
  auto fields = base_fields();
  ScreenCapture shot = draw(fields);
  EXPECT_TRUE(shows_text(shot, font8x16, "2007.06.15 13:45:07Z", 160, 224, kWhite));
  EXPECT_STREQ(state.last_timestamp, "2007.06.15 13:45:07Z");

  // Without a date the fields stand as they are, and the watchdog waits.
  fields[kDate] = "";
  fields[kTime] = "134508";
  shot = draw(fields);
  EXPECT_TRUE(shows_text(shot, font8x16, " 134508 Z", 160, 224, kWhite));
  EXPECT_STREQ(state.last_timestamp, "2007.06.15 13:45:07Z");
}

// The fourth pass that shows the same fix draws its date and time in red,
// also after the watchdog restarted the daemon; a new fix is white again.
// The other readouts keep their colours.
TEST_F(MainScreenTest, OldFixShowsItsTimeInRed) {
  auto fields = base_fields();
  for (int pass = 0; pass < 10; ++pass) {
    SCOPED_TRACE(pass);
    const ScreenCapture shot = draw(fields);
    const int colour = pass >= 3 ? kRed : kWhite;
    EXPECT_TRUE(shows_text(shot, font8x16, "2007.06.15 13:45:07Z", 160, 224, colour));
    EXPECT_TRUE(shows_text(shot, font32x32, " 1235", 0, 192, kWhite));
    if (pass == 3) save_shot(shot, "main_stale_fix");
  }
  fields[kTime] = "134509.000";
  EXPECT_TRUE(shows_text(draw(fields), font8x16, "2007.06.15 13:45:09Z", 160, 224, kWhite));

  // A fix that lost its satellites and altitude: grey readouts, red time
  // once old, and dashes in place of the altitude whatever the correction.
  settings.altitude_correction = 20;
  fields[kAlt] = "";
  fields[kSats] = "02";
  ScreenCapture shot;
  for (int pass = 0; pass < 4; ++pass) shot = draw(fields);
  save_shot(shot, "main_stale_no_altitude");
  EXPECT_TRUE(shows_text(shot, font8x16, "2007.06.15 13:45:09Z", 160, 224, kRed));
  EXPECT_TRUE(shows_text(shot, font32x32, "  ---", 0, 192, kGrey));
  EXPECT_TRUE(shows_text(shot, font8x16, "!", 160, 192, kGrey));
}

TEST_F(MainScreenTest, LocalTimeByTheUtcOffset) {
  struct Case {
    const char* date;
    const char* time;
    int offset;
    const char* shown;
  };
  const Case cases[] = {
      {"150607", "134507.000", 60, "2007.06.15 14:45:07"},
      {"150607", "013000", -330, "2007.06.14 20:00:00"},
      {"311226", "233000", 60, "2027.01.01 00:30:00"},
  };
  settings.has_utc_offset = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    settings.utc_offset_minutes = c.offset;
    auto fields = base_fields();
    fields[kDate] = c.date;
    fields[kTime] = c.time;
    const ScreenCapture shot = draw(fields);
    EXPECT_TRUE(shows_text(shot, font8x16, c.shown, 160, 224, kWhite));
    EXPECT_EQ(colours_in(shot, 312, 224, 319, 239), "0000");  // no "Z"
    if (c.offset == -330) save_shot(shot, "main_local_time");
  }
  // The watchdog still compares the receiver's own timestamps.
  EXPECT_STREQ(state.last_timestamp, "2026.12.31 23:30:00Z");
  // A date that cannot be read is shown as it stands, in UTC.
  auto fields = base_fields();
  fields[kDate] = "";
  fields[kTime] = "134508";
  EXPECT_TRUE(shows_text(draw(fields), font8x16, " 134508 Z", 160, 224, kWhite));
}

TEST_F(MainScreenTest, ProfileRowsLabelsAndCross) {
  // Seven points at 500 m, then 520 and 510: rows 189, 164 and 176 (176.5
  // truncated), one column per point; the scale is at least 100 m.
  for (int i = 0; i < 7; ++i) add_current(45.5, 7.5, 500);
  add_current(45.5, 7.5, 520);
  add_current(45.5, 7.5, 510);
  const ScreenCapture shot = draw(base_fields());
  save_shot(shot, "main_profile");

  EXPECT_TRUE(shows_text(shot, font8x16, "600 m", 0, 64, kCyan));
  // The profile crosses the label's cells at row 189 and at (8, 176).
  EXPECT_TRUE(shows_text(shot, font8x16, "5", 0, 174, kCyan, 15));
  EXPECT_TRUE(shows_text(shot, font8x16, "0 m", 16, 174, kCyan));
  for (int x = 0; x < 7; ++x) EXPECT_EQ(shot.at(x, 189), kCyan) << x;
  EXPECT_EQ(shot.at(7, 164), kCyan);
  EXPECT_EQ(shot.at(8, 176), kCyan);
  EXPECT_NE(shot.at(8, 175), kCyan);
  EXPECT_NE(shot.at(9, 189), kCyan);
  EXPECT_TRUE(shows_text(shot, font8x16, "~", 168, 192, kWhite));

  // One point at 7.5 E, 45.5 N lands at (62, 126): yellow, in a red cross
  // of sixteen pixels whose centre stays unset.
  EXPECT_EQ(shot.at(62, 126), kYellow);
  EXPECT_EQ(colours_in(shot, 59, 126, 61, 126), "f800");
  EXPECT_EQ(colours_in(shot, 63, 126, 65, 126), "f800");
  EXPECT_EQ(colours_in(shot, 62, 123, 62, 125), "f800");
  EXPECT_EQ(colours_in(shot, 62, 127, 62, 129), "f800");
  EXPECT_EQ(colours_in(shot, 61, 125, 61, 125) + colours_in(shot, 63, 127, 63, 127), "f800f800");
  EXPECT_EQ(shot.at(61, 124), 0);
}

// The profile reads altitudes as the readout does: corrected, then in feet.
TEST_F(MainScreenTest, ProfileLabelsAgreeWithTheCorrectedReadout) {
  struct Case { const char* units; int correction; const char* top; const char* bottom; };
  const Case cases[] = {
      {"M", 20, "620 m", "520 m"},
      {"B", 20, "1806 ft", "1706 ft"},  // 520 m is 1706.016 ft
      {"M", -600, "0 m", "-100 m"},
  };
  add_current(45.5, 7.5, 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.top);
    settings.units[0] = c.units[0];
    settings.altitude_correction = c.correction;
    const ScreenCapture shot = draw(base_fields());
    EXPECT_TRUE(shows_text(shot, font8x16, c.top, 0, 64, kCyan));
    EXPECT_TRUE(shows_text(shot, font8x16, c.bottom, 0, 174, kCyan, 14));  // point at 188/189
  }
}

TEST_F(MainScreenTest, ProfileIsSqueezedPastTheMapWidth) {
  // 600 points alternating 500 m (row 189) and 540 m (row 139): point i
  // lies in column i * 278 / 600.
  for (int i = 0; i < 600; ++i) add_current(45.5, 7.5, i % 2 ? 540 : 500);
  const ScreenCapture shot = draw(base_fields());
  std::vector<bool> low(278), high(278);
  for (int i = 0; i < 600; ++i) {
    const int x = static_cast<int>(static_cast<float>(i) * 278.0f / 600.0f);
    (i % 2 ? high : low)[x] = true;
  }
  for (int x = 40; x < 278; ++x) {  // right of the labels
    EXPECT_EQ(shot.at(x, 189) == kCyan, low[x]) << x;
    EXPECT_EQ(shot.at(x, 139) == kCyan, high[x]) << x;
  }
}

TEST_F(MainScreenTest, TrendGlyphs) {
  struct Case { double a, b, c; const char* glyph; int colour; };
  const Case cases[] = {
      {500, 501, 502, "\x18", kGreen},  // rising
      {502, 501, 500, "\x19", kRed},    // falling
      {500, 500, 500, "=", kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.glyph);
    main_screen_forget_tracks();
    track_list_destroy(state.current_track);
    state.current_track = track_list_create();
    for (double alt : {c.a, c.b, c.c}) add_current(45.5, 7.5, alt);
    const ScreenCapture shot = draw(base_fields());
    EXPECT_TRUE(shows_text(shot, font8x16, c.glyph, 168, 192, c.colour));
  }
}

TEST_F(MainScreenTest, BatteryGauge) {
  struct Case { uint16_t level; uint16_t charge; int first; int colour; };
  const Case cases[] = {
      {4000, 0, 59, kGreen},   // 100 %
      {3800, 0, 77, kYellow},  // 50 %
      {3700, 0, 86, kRed},     // 25 %
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    write_battery_standin(root, c.level, c.charge);
    BatteryMonitor battery;
    state.battery = &battery;
    const ScreenCapture shot = draw(base_fields());
    EXPECT_EQ(shot.at(58, 224), c.colour);  // body
    EXPECT_EQ(shot.at(55, 231), c.colour);  // terminal
    EXPECT_EQ(shot.at(c.first - 1, 230), c.first == 59 ? c.colour : 0);
    EXPECT_EQ(colours_in(shot, c.first, 225, 95, 238), std::string(c.colour == kRed ? "f800"
                                                                    : c.colour == kGreen ? "07e0"
                                                                                         : "ffe0"));
    state.battery = nullptr;
  }

  write_battery_standin(root, 3900, 11);  // charging: the bolt alone
  BatteryMonitor battery;
  state.battery = &battery;
  ScreenCapture shot = draw(base_fields());
  EXPECT_EQ(shot.at(55, 231), kCyan);
  EXPECT_EQ(shot.at(80, 224), kCyan);
  EXPECT_EQ(shot.at(95, 238), 0);

  state.battery = nullptr;  // no battery device: no mark
  shot = draw(base_fields());
  EXPECT_EQ(colours_in(shot, 55, 224, 95, 239), "0000");
}

TEST_F(MainScreenTest, DistanceAndBearingToTheDestination) {
  // 4.7167 minutes north and east of 0 N 0 E: 12.34 km at 45 degrees.
  ASSERT_EQ(set_destination("0004.7167", "N", "00004.7167", "E"), 0);
  auto fields = base_fields();
  fields[kLat] = "0000.0000";
  fields[kLon] = "00000.0000";
  fields[kCourse] = "200.0";  // apart from the bearing arrow
  for (const char* units : {"M", "B"}) {
    SCOPED_TRACE(units);
    settings.units[0] = units[0];
    const ScreenCapture shot = draw(fields);
    save_shot(shot, std::string("main_destination_") + units);
    EXPECT_EQ(state.bearing_deg, 45);
    const char* expected = units[0] == 'B' ? "distance=7.7 mil @45\xF8" : "distance=12.3 Km @45\xF8";
    EXPECT_TRUE(shows_text(shot, font8x16, expected, 0, 16, kCyan));
    Position target;
    target.set_from_fix("0004.7167", "N", "00004.7167", "E");
    char lat[16], lon[16];
    target.format_dms(lat, lon);
    EXPECT_TRUE(shows_text(shot, font8x16, std::string("Dest: ") + lat + " " + lon, 0, 0, kCyan));
    EXPECT_NE(colours_in(shot, 280, 119, 319, 190).find("f800"), std::string::npos);
  }

  // Without a position the line stays and the bearing is kept.
  fields[kLat] = "";
  ScreenCapture shot = draw(fields);
  EXPECT_EQ(state.bearing_deg, 45);
  EXPECT_EQ(colours_in(shot, 0, 16, 277, 31), "0000");

  // A destination that does not parse gives no distance and no arrow.
  fields = base_fields();
  ASSERT_EQ(set_destination("0004.7167", "X", "00004.7167", "E"), 0);
  shot = draw(fields);
  EXPECT_EQ(state.bearing_deg, -1);
  EXPECT_TRUE(shows_text(shot, font8x16, "Dest: INVALID", 0, 0, kCyan));
  EXPECT_EQ(colours_in(shot, 0, 16, 277, 31), "0000");
  EXPECT_EQ(colours_in(shot, 280, 119, 319, 190).find("f800"), std::string::npos);

  clear_destination();
  shot = draw(fields);
  EXPECT_EQ(state.bearing_deg, -1);
  EXPECT_EQ(colours_in(shot, 0, 0, 277, 31), "0000");
}

TEST_F(MainScreenTest, GridPosition) {
  settings.grid_utm = true;
  auto fields = base_fields();
  ScreenCapture shot = draw(fields);
  double easting = 0, northing = 0;
  int zone = 0;
  char letter = 0;
  to_utm(state.here, &easting, &northing, &zone, &letter);
  char text[48];
  std::snprintf(text, sizeof text, "%8.0fT%d", easting, zone);
  EXPECT_TRUE(shows_text(shot, font8x16, text, 216, 192, kWhite));
  std::snprintf(text, sizeof text, "%8.0f %c", northing, letter);
  EXPECT_TRUE(shows_text(shot, font8x16, text, 216, 208, kWhite));

  fields[kLat] = "";
  shot = draw(fields);
  EXPECT_TRUE(shows_text(shot, font8x16, "INVALID", 216, 192, kWhite));
  EXPECT_EQ(colours_in(shot, 216, 208, 319, 223), "0000");
}

TEST_F(MainScreenTest, DmsPositionIsDrawnFromTheFieldTexts) {
  auto fields = base_fields();
  fields[kNS] = "X";  // not a valid position, still drawn as it stands
  const ScreenCapture shot = draw(fields);
  EXPECT_TRUE(shows_text(shot, font8x16, "045\xF8" "30'07.4\"", 216, 192, kWhite));
  EXPECT_TRUE(shows_text(shot, font8x16, "X", 312, 192, kWhite));
  EXPECT_TRUE(shows_text(shot, font8x16, "007\xF8" "30'30.0\"", 216, 208, kWhite));
  EXPECT_TRUE(shows_text(shot, font8x16, "E", 312, 208, kWhite));
}

TEST_F(MainScreenTest, OutsizedFieldsAreDrawnSafely) {
  auto fields = base_fields();
  fields[kSats] = "9999999999999999999";
  fields[kSpeed] = "3e38";
  fields[kCourse] = "-9999999999999999999";
  fields[kDate] = "1234567890123456789";
  fields[kTime] = "1234567890123456789";
  settings.units[0] = 'B';
  ScreenCapture shot = draw(fields);
  EXPECT_TRUE(shows_text(shot, font8x16, "2147483647 sat", 0, 224, kGreen));
  EXPECT_TRUE(shows_text(shot, font8x16, "  inf", 280, 86, kWhite));

  // Too wide for its place, so it wraps, but stays on the screen.
  settings.altitude_correction = 2000000000;
  fields[kAlt] = "1e10";
  for (int i = 0; i < 3; ++i) add_current(45.5, 7.5, 3.0e38);  // feet beyond float
  shot = draw(fields);
  save_shot(shot, "main_outsized");
  EXPECT_TRUE(shows_text(shot, font32x32, "39369", 0, 192, kWhite));
}

TEST_F(MainScreenTest, NoSignalScreenAndTheReferenceLine) {
  draw_no_signal();
  ScreenCapture shot = read_screen(root);
  save_shot(shot, "no_signal");
  EXPECT_TRUE(shows_text(shot, font32x32, "NO SIGNAL", 16, 60, kWhite));

  testing::internal::CaptureStdout();
  draw(base_fields());
  track_list_add_fix(state.reference_track, fix_from_line(nmea_line(45.6, 7.6, 800)));
  shot = draw(base_fields());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No reference points\nRedraw ref1\n");
  EXPECT_NE(colours_in(shot, 0, 60, 278, 190).find("07e0"), std::string::npos);
}

// The profile's columns and rows in integers are the float formulas' own,
// also where a float quotient rounds up to the next column and where an
// altitude's rise lies right at or beside a row border.
TEST(ProfileIntegers, SameColumnsAndRowsAsTheFloatFormulas) {
  for (long n : {1L, 277L, 278L, 279L, 1000L, 65535L, 65537L, 70001L, 99991L, 16777215L}) {
    const long step = n > 200000 ? 997 : 1;
    for (long i = 0; i < n; i += step) {
      ASSERT_EQ(profile_column_of(i, n, true), profile_column_of(i, n, false)) << i << " of " << n;
    }
  }
  std::mt19937 rng(16);
  for (int round = 0; round < 400; ++round) {
    const int smallest = static_cast<int>(rng() % 9000) - 500;
    const int largest = smallest + static_cast<int>(rng() % (round % 2 ? 120 : 5000));
    const float span = static_cast<float>(largest - smallest < 100 ? 100 : largest - smallest);
    for (int k = 0; k < 2000; ++k) {
      // Quarter metres, and values a float step or two from a row border.
      float value = static_cast<float>(smallest) + span * static_cast<float>(k) / 2000.0f;
      if (k % 3 == 0) value = static_cast<float>(smallest) + static_cast<float>(k % 800) * 0.25f;
      for (int ulps = -2; ulps <= 2; ++ulps) {
        float v = value;
        for (int u = 0; u < (ulps < 0 ? -ulps : ulps); ++u) v = std::nextafter(v, ulps < 0 ? -1e30f : 1e30f);
        ASSERT_EQ(profile_row_of(v, smallest, largest, true), profile_row_of(v, smallest, largest, false))
            << v << " on " << smallest << ".." << largest;
      }
    }
  }
  for (float odd : {-1e30f, 1e30f, -0.0f, 3.0e38f, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(profile_row_of(odd, -10, 200, true), profile_row_of(odd, -10, 200, false)) << odd;
  }
}

// The kept map positions and profile rows give the same pixels as walking
// every point in every pass: while lists grow inside the frame, when the
// frame grows, past the map width, with new extremes, units and lists.
TEST_F(MainScreenTest, KeptPositionsDrawWhatThePlainWalkDraws) {
  auto compare = [&](const char* step) {
    SCOPED_TRACE(step);
    state.stall_count = 0;  // no watchdog here
    const LoopState before = state;
    const ScreenCapture kept = draw(base_fields());
    const LoopState after = state;
    state = before;
    main_screen_use_cache(false);
    const ScreenCapture plain = draw(base_fields());
    main_screen_use_cache(true);
    EXPECT_EQ(kept.pixels, plain.pixels);
    EXPECT_EQ(std::vector<int>(after.trend, after.trend + 3),
              std::vector<int>(state.trend, state.trend + 3));
    state = after;
  };
  compare("empty");
  for (int i = 0; i < 200; ++i) {
    track_list_add_fix(state.reference_track,
                       fix_from_line(nmea_line(45.5 + 0.0004 * i, 7.5 + 0.0003 * (i % 37), 900)));
  }
  compare("reference only");
  auto walk = [&](int from, int to, double scale) {
    for (int i = from; i < to; ++i) {
      add_current(45.51 + scale * std::sin(i * 0.05), 7.52 + scale * std::cos(i * 0.07),
                  600 + 40 * std::sin(i * 0.01));
    }
  };
  walk(0, 2, 0.01);
  compare("two points");
  walk(2, 250, 0.01);
  compare("frame grew");
  walk(250, 400, 0.005);  // inside the bounds: the frame stays
  compare("grew inside the frame, squeezed");
  save_shot(read_screen(root), "main_tracks");
  walk(400, 402, 0.005);
  compare("two more");
  add_current_2d(45.515, 7.525);
  walk(402, 404, 0.005);
  compare("a 2D fix among them");
  add_current(45.52, 7.52, 2000);  // a new largest altitude rescales the rows
  compare("new extreme");
  settings.units[0] = 'B';
  compare("feet");
  settings.altitude_correction = 35;
  compare("corrected feet");
  settings.units[0] = 'M';
  settings.altitude_correction = 0;
  track_list_destroy(state.current_track);  // replaced without being told
  state.current_track = track_list_create();
  compare("new empty list");
  walk(0, 3, 0.001);
  compare("new list, three points");
  // Past 2^16 points the float column of a point can round up to the next
  // one (an odd count here), and past 2^24 / W its product is no longer
  // exact; altitudes in quarter metres put many rows right on a border,
  // others just beside one.
  for (int i = 3; i < 70001; ++i) {
    add_current(45.51 + 0.001 * std::sin(i * 0.05), 7.52 + 0.001 * std::cos(i * 0.07),
                i % 2 ? 600 + (i % 401) * 0.25 : 600 + (i % 4001) * 0.0501);
  }
  compare("long track, rows on their borders");
  add_current(45.51, 7.52, 550.5);
  compare("long track, new lowest");
  track_list_destroy(state.current_track);  // replaced as "Reset" does
  state.current_track = track_list_create();
  compare("another new empty list");
  walk(0, 3, 0.001);
  compare("another new list, three points");
  // Replaced and refilled between two passes: the new list and its points
  // may take the old ones' addresses, the same head and the same last point.
  track_list_destroy(state.current_track);
  state.current_track = track_list_create();
  walk(3, 6, 0.001);
  compare("replaced and refilled between passes");
  // A list that outgrows its budget is thinned in place under the kept
  // positions; the main loop adds and draws, nothing else.
  TrackBudget budget;
  budget.limit = 300;
  state.current_track->budget = &budget;
  walk(3, 299, 0.001);
  compare("within the budget");
  walk(299, 700, 0.001);
  ASSERT_LT(budget.held, budget.added);
  compare("thinned");
  walk(700, 702, 0.001);
  compare("thinned, two more");
}

// A pass that keeps what it can from the last one (profile columns,
// readouts) leaves the same framebuffer as a fresh pass that draws all over
// a screen of another colour: after appended points, a cut and a thinning
// (new generations), new extremes (a new profile scale), changed readouts,
// readouts too wide for their places, and another screen in between.
TEST_F(MainScreenTest, KeptPassDrawsWhatAFreshPassDraws) {
  auto fields = base_fields();
  int pass = 0;
  auto compare = [&](const char* step) {
    SCOPED_TRACE(step);
    state.stall_count = 0;  // no watchdog here
    const LoopState before = state;
    const ScreenCapture kept = draw(fields);
    const LoopState after = state;
    state = before;
    fb_clear(0x1234);
    main_screen_forget_tracks();
    const ScreenCapture fresh = draw(fields);
    EXPECT_EQ(kept.pixels, fresh.pixels);
    EXPECT_EQ(std::vector<int>(after.trend, after.trend + 3),
              std::vector<int>(state.trend, state.trend + 3));
    state = after;
    ++pass;
  };
  for (int i = 0; i < 200; ++i) {
    track_list_add_fix(state.reference_track,
                       fix_from_line(nmea_line(45.5 + 0.0004 * i, 7.5 + 0.0003 * (i % 37), 900)));
  }
  auto walk = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      add_current(45.51 + 0.01 * std::sin(i * 0.05), 7.52 + 0.01 * std::cos(i * 0.07),
                  600 + 40 * std::sin(i * 0.03) + (i % 7) * 0.25);
    }
  };
  walk(0, 100);
  compare("fewer points than columns");
  draw(fields);  // the next passes follow a kept one
  walk(100, 101);
  compare("one more point");
  walk(101, 500);
  compare("squeezed past the map width");
  for (int i = 500; i < 520; ++i) {
    walk(i, i + 1);
    compare("a point a pass");
  }
  for (int i = 0; i < 5; ++i) add_current_2d(45.51, 7.52);
  compare("2D fixes");
  add_current(45.51, 7.52, 900);
  compare("new highest");
  add_current(45.51, 7.52, 100.5);
  compare("new lowest");
  TrackPoint* p = state.current_track->head;
  for (int i = 0; i < 300; ++i) p = p->next;
  track_list_cut_after(state.current_track, p);
  compare("cut");
  walk(301, 305);
  compare("cut, then grown");
  TrackBudget budget;
  budget.limit = 200;
  state.current_track->budget = &budget;
  const long held = track_list_count(state.current_track);
  walk(305, 600);
  ASSERT_LT(track_list_count(state.current_track), held + 295);
  compare("thinned");
  state.current_track->budget = nullptr;

  // The readouts, one or several at a time.
  struct Change { Field field; const char* text; };
  const Change changes[] = {
      {kTime, "134508.000"}, {kAlt, "1240.2"}, {kAlt, "12345.6"}, {kAlt, ""},
      {kLat, "4530.2234"},   {kSpeed, "3.5"},  {kCourse, "271.0"}, {kSats, "02"},
      {kSats, "9999999999"}, {kSats, "08"},    {kStatus, "V"},      {kGeoid, "48.0"},
      {kStatus, "A"},        {kTime, "1234567890123456789"},       {kTime, "134509.000"},
  };
  for (const Change& c : changes) {
    fields[c.field] = c.text;
    compare(c.text);
  }
  write_battery_standin(root, 3800, 0);
  BatteryMonitor battery;
  state.battery = &battery;
  compare("battery shown");
  write_battery_standin(root, 3700, 0);
  compare("battery lower");
  write_battery_standin(root, 3900, 11);
  compare("charging");
  state.battery = nullptr;
  compare("battery gone");
  settings.grid_utm = true;
  compare("grid");
  settings.units[0] = 'B';
  compare("feet");
  settings.altitude_correction = 12;
  compare("corrected");
  ASSERT_EQ(set_destination("4530.1234", "N", "00730.5000", "E"), 0);
  compare("destination");
  settings.grid_utm = false;
  compare("destination in degrees");

  track_list_destroy(state.current_track);
  state.current_track = track_list_create();
  add_current_2d(45.51, 7.52);
  compare("a new list of 2D fixes only");
  walk(0, 3);
  compare("then three with altitudes");

  // Another screen between two passes: the kept readouts are gone with it.
  draw(fields);
  fb_clear(kGrey);
  compare("after another screen");
  EXPECT_GT(pass, 40);
}

}  // namespace

#include "main_screen.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "arrow.h"
#include "battery.h"
#include "destination.h"
#include "destination_store.h"
#include "device_path.h"
#include "fb.h"
#include "fix_time.h"
#include "font.h"
#include "int_text.h"
#include "map_layer.h"
#include "map_view.h"
#include "palette.h"
#include "position.h"
#include "track.h"
#include "track_budget.h"
#include "utm.h"

namespace {

constexpr double kMilesPerKm = 0.62137;
constexpr char kDegree = '\xF8';

float text_to_float(const char* text) {
  char* end = nullptr;
  const int saved_errno = errno;
  const float value = std::strtof(text, &end);
  errno = saved_errno;
  return end == text ? 0.0f : value;
}

// Whether text_to_float finds a number in the text (an empty field: no).
bool holds_number(const char* text) {
  char* end = nullptr;
  const int saved_errno = errno;
  std::strtof(text, &end);
  errno = saved_errno;
  return end != text;
}

// ---- Readouts -----------------------------------------------------------

bool has_destination(const Destination& d) {
  return d.latitude[0] != '\0' && d.longitude[0] != '\0';
}

void draw_destination_lines(LoopState& state, const AppSettings& settings) {
  const Destination& dest = destination();
  if (!has_destination(dest)) {
    state.bearing_deg = -1;
    return;
  }
  Position& target = state.destination_position;
  target.set_from_fix(dest.latitude, dest.lat_hemisphere, dest.longitude, dest.lon_hemisphere);
  char text[128];
  if (!target.valid) {
    // Nothing to steer by: no distance, no bearing arrow.
    state.bearing_deg = -1;
    draw_text(font8x16, "Dest: INVALID", 0, 0, kCyan);
    return;
  }
  if (settings.grid_utm) {
    double easting = 0;
    double northing = 0;
    int zone = 0;
    char letter = 'N';
    to_utm(target, &easting, &northing, &zone, &letter);
    std::snprintf(text, sizeof text, "Dest: x=%8.0f y= %8.0f %c T%d", easting, northing, letter,
                  zone);
  } else {
    char lat[kDmsAngleSize + 1];
    char lon[kDmsAngleSize + 1];
    target.format_dms(lat, lon);
    std::snprintf(text, sizeof text, "Dest: %s %s", lat, lon);
  }
  draw_text(font8x16, text, 0, 0, kCyan);
  if (!state.here.valid) return;
  const bool imperial = settings.units[0] == 'B';
  const double distance = imperial ? static_cast<double>(state.distance_km) * kMilesPerKm
                                   : static_cast<double>(state.distance_km);
  const int length = std::snprintf(text, sizeof text, imperial ? "distance=%.1f mil @%d "
                                                               : "distance=%.1f Km @%d ",
                                   distance, state.bearing_deg);
  // The closing blank becomes the degree sign.
  const int last = (length > 0 ? std::min<int>(length, sizeof text - 1) : 1) - 1;
  text[last] = kDegree;
  draw_text(font8x16, text, 0, 16, kCyan);
}

void draw_speed(const FixRecord& fix, bool imperial, int colour) {
  const double knots = text_to_float(fix.speed_knots);
  const float speed = narrow_to_float(knots * (imperial ? 1.1516 : 1.85));
  char text[64];
  std::snprintf(text, sizeof text, "%5.0f", static_cast<double>(speed));
  draw_text(font8x16, imperial ? "mph" : "Km/h", screen_width - 32, 102, colour);
  draw_text(font8x16, text, screen_width - 40, 86, colour);
}

void draw_direction(const FixRecord& fix, int bearing_deg) {
  const int x = screen_width - 40;
  const int course = saturating_int(fix.course);
  if (bearing_deg >= 0) {
    draw_direction_arrow(x, 119, kBlack, kRed, kWhite, bearing_deg, nullptr, true);
    draw_direction_arrow(x, 119, kBlack, kCyan, kWhite, course, &font8x16, false);
  } else {
    draw_direction_arrow(x, 119, kBlack, kCyan, kWhite, course, &font8x16, true);
  }
}

void draw_battery(bool charging, int level) {
  const int h = screen_height;
  if (charging) {
    static const int kBolt[6][4] = {{55, -9, 80, -16}, {80, -16, 75, -5}, {75, -5, 95, -9},
                                    {55, -9, 75, -13}, {75, -13, 70, -2}, {70, -2, 95, -9}};
    for (const auto& l : kBolt) draw_line(l[0], h + l[1], l[2], h + l[3], kCyan);
    return;
  }
  if (level < 0) return;
  const int colour = level > 50 ? kGreen : level >= 26 ? kYellow : kRed;
  draw_rect(58, h - 16, 95, h - 1, colour);
  draw_rect(55, h - 11, 58, h - 6, colour);
  fill_rect(59 + (100 - level) * 36 / 100, h - 15, 95, h - 2, colour);
}

void draw_altitude(const FixRecord& fix, const AppSettings& settings, int colour) {
  const int h = screen_height;
  // Feet only for an altitude the receiver gives in metres.
  ProfileUnits units;
  units.imperial = fix.altitude_unit[0] == 'M' && settings.units[0] == 'B';
  units.correction = settings.altitude_correction;
  const float altitude = corrected_altitude(text_to_float(fix.altitude), units);
  const char* unit = units.imperial ? "ft" : fix.altitude_unit;
  char text[64];
  std::snprintf(text, sizeof text, "%5.0f", static_cast<double>(altitude));
  // No altitude in the fix (a gorge, a cold start) is not 0 m.
  if (!holds_number(fix.altitude)) std::snprintf(text, sizeof text, "  ---");
  draw_text(font32x32, text, 0, h - 48, colour);
  draw_text(font8x16, unit, 160, h - 32, colour);
  if (settings.altitude_correction != 0) {
    draw_text(font8x16, "!", 160, h - 48, colour);
  } else if (fix.geoid_separation[0] == '\0') {
    draw_text(font8x16, "*", 160, h - 48, colour);
  }
}

// One angle field as DMS text, whatever its hemisphere field holds.
void draw_angle(const char* field, const char* hemisphere, int y, int colour) {
  int32_t deg = 0;
  int32_t min = 0;
  float sec = 0;
  read_nmea_angle(field, &deg, &min, &sec);
  char text[kDmsAngleSize];
  format_dms_angle(text, deg, min, sec);
  draw_text(font8x16, text, 216, y, colour);
  draw_text(font8x16, hemisphere, 312, y, colour);
}

void draw_position(const FixRecord& fix, const LoopState& state, bool grid, int colour) {
  const int h = screen_height;
  if (!grid) {
    draw_angle(fix.latitude, fix.lat_hemisphere, h - 48, colour);
    draw_angle(fix.longitude, fix.lon_hemisphere, h - 32, colour);
    return;
  }
  if (!state.here.valid) {
    draw_text(font8x16, "INVALID", 216, h - 48, colour);
    return;
  }
  double easting = 0;
  double northing = 0;
  int zone = 0;
  char letter = 'N';
  to_utm(state.here, &easting, &northing, &zone, &letter);
  char text[48];
  std::snprintf(text, sizeof text, "%8.0fT%d", easting, zone);
  draw_text(font8x16, text, 216, h - 48, colour);
  std::snprintf(text, sizeof text, "%8.0f %c", northing, letter);
  draw_text(font8x16, text, 216, h - 32, colour);
}

void draw_trend(const int trend[3]) {
  const int y = screen_height - 48;
  if (trend[0] < trend[1] && trend[1] < trend[2]) {
    draw_text(font8x16, "\x19", 168, y, kRed);  // falling: down arrow
  } else if (trend[0] > trend[1] && trend[1] > trend[2]) {
    draw_text(font8x16, "\x18", 168, y, kGreen);  // rising: up arrow
  } else if (trend[0] == trend[1] && trend[1] == trend[2]) {
    draw_text(font8x16, "=", 168, y, kWhite);
  } else {
    draw_text(font8x16, "~", 168, y, kWhite);
  }
}

bool file_exists(const char* fixed_path) {
  struct stat st;
  return stat(device_path(fixed_path), &st) == 0;
}

}  // namespace

void update_destination_course(const FixRecord& fix, LoopState& state) {
  const Destination& dest = destination();
  if (!has_destination(dest) || !state.here.valid) return;
  Position target;
  target.set_from_fix(dest.latitude, dest.lat_hemisphere, dest.longitude, dest.lon_hemisphere);
  if (!target.valid) return;
  state.distance_km =
      destination_distance(dest.latitude, dest.lat_hemisphere, dest.longitude, dest.lon_hemisphere,
                           fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
  state.bearing_deg = trunc_to_int(
      destination_bearing(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere,
                          dest.latitude, dest.lat_hemisphere, dest.longitude, dest.lon_hemisphere));
}

void draw_no_signal() {
  fb_clear(kBlack);
  draw_text(font32x32, "NO SIGNAL", 16, 60, kWhite);
  fb_flush();
}

void draw_main_screen(const FixRecord& fix, LoopState& state, const AppSettings& settings) {
  const int w = screen_width;
  const int h = screen_height;
  const bool imperial = settings.units[0] == 'B';

  // Readouts are white only for an "A" status with an altitude and at
  // least four satellites.
  int text_colour = fix.status[0] == 'A' ? kWhite : kGrey;
  int satellite_colour = kGreen;
  const int satellites = saturating_int(fix.satellites_used);
  if (fix.altitude[0] == '\0' || satellites <= 3) {
    text_colour = kGrey;
    satellite_colour = kRed;
  }

  const MapFrame frame =
      compute_map_frame(state.reference_track, state.current_track, screen_width, screen_height);
  fill_rect(0, 0, w - 42, h - 50, kBlack);
  draw_destination_lines(state, settings);

  const bool has_reference =
      state.reference_track != nullptr && state.reference_track->has_points != 0;
  std::fputs(has_reference ? "Redraw ref1\n" : "No reference points\n", stdout);
  std::fflush(stdout);

  ProfileUnits units;
  units.imperial = imperial;
  units.correction = settings.altitude_correction;
  draw_map_layer(state.reference_track, state.current_track, frame, units, state.trend);

  draw_line(w - 41, 0, w - 41, h - 50, kBlue);
  fill_rect(w - 40, 0, w - 1, h - 50, kBlack);
  if (file_exists("/mnt/sdcard/selvaro/recording")) fill_circle(w - 21, 10, 9, kRed);
  draw_speed(fix, imperial, text_colour);
  draw_direction(fix, state.bearing_deg);

  bool battery = false;
  int level = -1;
  bool charging = false;
  if (state.battery != nullptr && state.battery->battery_is_open() != 0) {
    battery = true;
    level = state.battery->battery_percent();
    charging = state.battery->battery_charging() != 0;
  }

  draw_line(0, h - 49, w - 1, h - 49, kBlue);
  fill_rect(0, h - 48, w - 1, h - 1, kBlack);

  char text[64];
  std::snprintf(text, sizeof text, "%02d sat", satellites);
  draw_text(font8x16, text, 0, h - 16, satellite_colour);
  if (battery) draw_battery(charging, level);

  const bool timed = format_fix_timestamp(fix, text, sizeof text);
  if (timed) watchdog_check(state, text);
  // The watchdog's count says how old the fix is: an old one in red.
  const int time_colour = timed && fix_is_stale(state) ? kRed : text_colour;
  if (settings.has_utc_offset) {
    format_local_timestamp(fix, settings.utc_offset_minutes, text, sizeof text);
  }
  draw_text(font8x16, text, 160, h - 16, time_colour);

  draw_altitude(fix, settings, text_colour);
  draw_position(fix, state, settings.grid_utm, text_colour);
  draw_trend(state.trend);
  fb_flush();
}

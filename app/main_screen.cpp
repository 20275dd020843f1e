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

// Whether a text drawn from column x reaches past the map area, right of
// its last column (and maybe, wrapped, further down).
bool leaves_map(const Font& font, const char* text, int x) {
  return x + static_cast<long>(font.width) * static_cast<long>(std::strlen(text)) >
         map_layout(screen_width, screen_height).columns;
}

// Returns whether a line reached past the map area into the panels.
bool draw_destination_lines(LoopState& state, const AppSettings& settings) {
  const Destination& dest = destination();
  if (!has_destination(dest)) {
    state.bearing_deg = -1;
    return false;
  }
  Position& target = state.destination_position;
  target.set_from_fix(dest.latitude, dest.lat_hemisphere, dest.longitude, dest.lon_hemisphere);
  char text[128];
  if (!target.valid) {
    // Nothing to steer by: no distance, no bearing arrow.
    state.bearing_deg = -1;
    draw_text(font8x16, "Dest: INVALID", 0, 0, kCyan);
    return false;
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
  const bool reached = leaves_map(font8x16, text, 0);
  if (!state.here.valid) return reached;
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
  return reached || leaves_map(font8x16, text, 0);
}

// ---- Panels kept from pass to pass --------------------------------------
// A readout is drawn again only when what decides its pixels changed: its
// box is cleared and it is drawn anew, which gives the pixels of a whole
// panel drawn again as long as no other readout's box (now or last pass)
// meets it. Anything else (boxes that meet, a text wrapping at the screen's
// edge, another screen having cleared the framebuffer) draws the whole
// panel.

struct Box {
  long x0, y0, x1, y1;  // inclusive
  bool meets(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

enum class ReadoutKind : unsigned char { kText, kBattery };

struct Readout {
  ReadoutKind kind = ReadoutKind::kText;
  const Font* font = nullptr;
  int x = 0;
  int y = 0;
  int colour = 0;
  char text[64] = "";     // a copy of the text, to compare with the next pass
  bool whole = true;      // the text fitted its copy
  const char* drawn = ""; // the text itself, for this pass only
  bool charging = false;  // the battery's state
  int level = 0;
  Box box{0, 0, -1, -1};
  bool wraps = false;     // a glyph starts at the screen's edge: a new line
};

bool same_readout(const Readout& a, const Readout& b) {
  if (a.kind != b.kind || a.x != b.x || a.y != b.y || a.colour != b.colour) return false;
  if (a.kind == ReadoutKind::kBattery) return a.charging == b.charging && a.level == b.level;
  return a.font == b.font && a.whole && b.whole && std::strcmp(a.text, b.text) == 0;
}

// The bottom panel has eleven readouts at most (satellites, battery, time,
// altitude, its unit and mark, two positions with their hemispheres,
// trend).
constexpr int kMaxReadouts = 16;

struct Panel {
  Readout now[kMaxReadouts];
  int count = 0;
  bool overflow = false;  // more readouts than places: never drawn kept
  Readout shown[kMaxReadouts];
  int shown_count = 0;
  bool valid = false;  // shown is on the screen

  void begin() {
    count = 0;
    overflow = false;
  }
  Readout* next() {
    if (count == kMaxReadouts) {
      overflow = true;
      return nullptr;
    }
    now[count] = Readout{};
    return &now[count++];
  }
  void text(const Font& font, const char* s, int x, int y, int colour) {
    Readout* r = next();
    if (r == nullptr) return;
    r->font = &font;
    r->x = x;
    r->y = y;
    r->colour = colour;
    const size_t length = std::strlen(s);
    r->whole = length < sizeof r->text;
    std::snprintf(r->text, sizeof r->text, "%s", s);
    r->drawn = s;
    const long n = static_cast<long>(length);
    r->box = Box{x, y, x + font.width * n - 1, y + font.height - 1};
    r->wraps = n > 0 && x + static_cast<long>(font.width) * (n - 1) >= screen_width;
  }
  void battery(bool charging, int level, const Box& box) {
    Readout* r = next();
    if (r == nullptr) return;
    r->kind = ReadoutKind::kBattery;
    r->charging = charging;
    r->level = level;
    r->box = box;
  }
};

void draw_readout(const Readout& r);

// Draws the panel's readouts of this pass into area (its rectangle, black
// behind the readouts): all of them, or only the changed ones when that
// gives the same pixels. whole: the panel is not as last drawn.
void show_panel(Panel& panel, const Box& area, bool whole) {
  bool all = whole || !panel.valid || panel.overflow || panel.count != panel.shown_count;
  int changed[kMaxReadouts];
  int changes = 0;
  for (int i = 0; i < panel.count && !all; ++i) {
    const Readout& r = panel.now[i];
    if (r.wraps || r.box.x0 < area.x0 || r.box.y0 < area.y0 || r.box.y1 > area.y1) all = true;
    if (!same_readout(r, panel.shown[i])) changed[changes++] = i;
  }
  for (int c = 0; c < changes && !all; ++c) {
    const int i = changed[c];
    for (int j = 0; j < panel.count && !all; ++j) {
      if (j == i) continue;
      for (const Box* a : {&panel.now[i].box, &panel.shown[i].box}) {
        if (a->meets(panel.now[j].box) || a->meets(panel.shown[j].box)) all = true;
      }
    }
  }
  auto clear = [](const Box& b) {
    fill_rect(static_cast<int>(b.x0), static_cast<int>(b.y0), static_cast<int>(b.x1),
              static_cast<int>(b.y1), kBlack);
  };
  if (all) {
    clear(area);
    for (int i = 0; i < panel.count; ++i) draw_readout(panel.now[i]);
  } else {
    for (int c = 0; c < changes; ++c) {
      const int i = changed[c];
      if (panel.shown[i].box.x1 >= panel.shown[i].box.x0) clear(panel.shown[i].box);
      if (panel.now[i].box.x1 >= panel.now[i].box.x0) clear(panel.now[i].box);
      draw_readout(panel.now[i]);
    }
  }
  for (int i = 0; i < panel.count; ++i) panel.shown[i] = panel.now[i];
  panel.shown_count = panel.count;
  panel.valid = true;
}

// What decides the right panel's pixels; any change draws it whole (the
// arrow's pixels reach over the whole of its lower part).
struct RightPanel {
  bool recording = false;
  bool imperial = false;
  int colour = 0;
  char speed[64] = "";
  int bearing = 0;
  int course = 0;

  bool operator==(const RightPanel& o) const {
    return recording == o.recording && imperial == o.imperial && colour == o.colour &&
           bearing == o.bearing && course == o.course && std::strcmp(speed, o.speed) == 0;
  }
};

struct KeptPanels {
  Panel bottom;
  RightPanel right;
  bool right_valid = false;
  unsigned long clears = 0;  // fb_clear_count() after the last pass
  int width = 0;
  int height = 0;
};

KeptPanels kept_panels;
bool keep_panels = true;

void draw_right_panel(const RightPanel& r) {
  const int w = screen_width;
  const MapLayout map = map_layout(w, screen_height);
  fill_rect(map.divider + 1, 0, w - 1, map.bottom, kBlack);
  if (r.recording) fill_circle(w - 21, 10, 9, kRed);
  draw_text(font8x16, r.imperial ? "mph" : "Km/h", w - 32, 102, r.colour);
  draw_text(font8x16, r.speed, w - 40, 86, r.colour);
  const int x = w - 40;
  if (r.bearing >= 0) {
    draw_direction_arrow(x, 119, kBlack, kRed, kWhite, r.bearing, nullptr, true);
    draw_direction_arrow(x, 119, kBlack, kCyan, kWhite, r.course, &font8x16, false);
  } else {
    draw_direction_arrow(x, 119, kBlack, kCyan, kWhite, r.course, &font8x16, true);
  }
}

void speed_text(const FixRecord& fix, bool imperial, char* text, size_t size) {
  const double knots = text_to_float(fix.speed_knots);
  const float speed = narrow_to_float(knots * (imperial ? 1.1516 : 1.85));
  std::snprintf(text, size, "%5.0f", static_cast<double>(speed));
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

void draw_readout(const Readout& r) {
  if (r.kind == ReadoutKind::kBattery) {
    draw_battery(r.charging, r.level);
  } else {
    draw_text(*r.font, r.drawn, r.x, r.y, r.colour);
  }
}

// The altitude readout's texts live until the pass ends.
struct AltitudeTexts {
  char value[64];
};

void add_altitude(Panel& panel, const FixRecord& fix, const AppSettings& settings, int colour,
                  AltitudeTexts& texts) {
  const int h = screen_height;
  // Feet only for an altitude the receiver gives in metres.
  ProfileUnits units;
  units.imperial = fix.altitude_unit[0] == 'M' && settings.units[0] == 'B';
  units.correction = settings.altitude_correction;
  const float altitude = corrected_altitude(text_to_float(fix.altitude), units);
  const char* unit = units.imperial ? "ft" : fix.altitude_unit;
  char* text = texts.value;
  std::snprintf(text, sizeof texts.value, "%5.0f", static_cast<double>(altitude));
  // No altitude in the fix (a gorge, a cold start) is not 0 m.
  if (!holds_number(fix.altitude)) std::snprintf(text, sizeof texts.value, "  ---");
  panel.text(font32x32, text, 0, h - 48, colour);
  panel.text(font8x16, unit, 160, h - 32, colour);
  if (settings.altitude_correction != 0) {
    panel.text(font8x16, "!", 160, h - 48, colour);
  } else if (fix.geoid_separation[0] == '\0') {
    panel.text(font8x16, "*", 160, h - 48, colour);
  }
}

// The position readout's texts live until the pass ends.
struct PositionTexts {
  char first[kDmsAngleSize > 48 ? kDmsAngleSize : 48];
  char second[kDmsAngleSize > 48 ? kDmsAngleSize : 48];
};

// One angle field as DMS text, whatever its hemisphere field holds.
void add_angle(Panel& panel, const char* field, const char* hemisphere, int y, int colour,
               char* text) {
  int32_t deg = 0;
  int32_t min = 0;
  float sec = 0;
  read_nmea_angle(field, &deg, &min, &sec);
  format_dms_angle(text, deg, min, sec);
  panel.text(font8x16, text, 216, y, colour);
  panel.text(font8x16, hemisphere, 312, y, colour);
}

void add_position(Panel& panel, const FixRecord& fix, const LoopState& state, bool grid,
                  int colour, PositionTexts& texts) {
  const int h = screen_height;
  if (!grid) {
    add_angle(panel, fix.latitude, fix.lat_hemisphere, h - 48, colour, texts.first);
    add_angle(panel, fix.longitude, fix.lon_hemisphere, h - 32, colour, texts.second);
    return;
  }
  if (!state.here.valid) {
    panel.text(font8x16, "INVALID", 216, h - 48, colour);
    return;
  }
  double easting = 0;
  double northing = 0;
  int zone = 0;
  char letter = 'N';
  to_utm(state.here, &easting, &northing, &zone, &letter);
  std::snprintf(texts.first, sizeof texts.first, "%8.0fT%d", easting, zone);
  panel.text(font8x16, texts.first, 216, h - 48, colour);
  std::snprintf(texts.second, sizeof texts.second, "%8.0f %c", northing, letter);
  panel.text(font8x16, texts.second, 216, h - 32, colour);
}

void add_trend(Panel& panel, const int trend[3]) {
  const int y = screen_height - 48;
  if (trend[0] < trend[1] && trend[1] < trend[2]) {
    panel.text(font8x16, "\x19", 168, y, kRed);  // falling: down arrow
  } else if (trend[0] > trend[1] && trend[1] > trend[2]) {
    panel.text(font8x16, "\x18", 168, y, kGreen);  // rising: up arrow
  } else if (trend[0] == trend[1] && trend[1] == trend[2]) {
    panel.text(font8x16, "=", 168, y, kWhite);
  } else {
    panel.text(font8x16, "~", 168, y, kWhite);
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

void main_screen_forget_tracks() {
  map_layer_forget();
  kept_panels = KeptPanels{};
}

void main_screen_use_cache(bool on) {
  map_layer_use_cache(on);
  keep_panels = on;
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

  // The panels are kept as last drawn unless another screen cleared the
  // framebuffer since, or the screen changed size.
  KeptPanels& kept = kept_panels;
  bool redraw = !keep_panels || kept.clears != fb_clear_count() || kept.width != w ||
                kept.height != h;

  const MapFrame frame =
      compute_map_frame(state.reference_track, state.current_track, screen_width, screen_height);
  const MapLayout map = map_layout(w, h);
  fill_rect(0, 0, map.right, map.bottom, kBlack);
  // A destination line too long for the map runs on over the panels.
  if (draw_destination_lines(state, settings)) redraw = true;

  const bool has_reference =
      state.reference_track != nullptr && state.reference_track->has_points != 0;
  std::fputs(has_reference ? "Redraw ref1\n" : "No reference points\n", stdout);
  std::fflush(stdout);

  ProfileUnits units;
  units.imperial = imperial;
  units.correction = settings.altitude_correction;
  draw_map_layer(state.reference_track, state.current_track, frame, units, state.trend);

  draw_line(map.divider, 0, map.divider, map.bottom, kBlue);
  RightPanel right;
  right.recording = file_exists("/mnt/sdcard/selvaro/recording");
  right.imperial = imperial;
  right.colour = text_colour;
  speed_text(fix, imperial, right.speed, sizeof right.speed);
  right.bearing = state.bearing_deg;
  right.course = saturating_int(fix.course);
  if (redraw || !kept.right_valid || !(right == kept.right)) {
    draw_right_panel(right);
    kept.right = right;
    kept.right_valid = true;
  }

  bool battery = false;
  int level = -1;
  bool charging = false;
  if (state.battery != nullptr && state.battery->battery_is_open() != 0) {
    battery = true;
    level = state.battery->battery_percent();
    charging = state.battery->battery_charging() != 0;
  }

  draw_line(0, h - 49, w - 1, h - 49, kBlue);
  Panel& bottom = kept.bottom;
  bottom.begin();

  char sat_text[64];
  std::snprintf(sat_text, sizeof sat_text, "%02d sat", satellites);
  bottom.text(font8x16, sat_text, 0, h - 16, satellite_colour);
  if (battery) bottom.battery(charging, level, Box{55, h - 16, 95, h - 1});

  char time_text[64];
  const bool timed = format_fix_timestamp(fix, time_text, sizeof time_text);
  if (timed) watchdog_check(state, time_text);
  // The watchdog's count says how old the fix is: an old one in red.
  const int time_colour = timed && fix_is_stale(state) ? kRed : text_colour;
  if (settings.has_utc_offset) {
    format_local_timestamp(fix, settings.utc_offset_minutes, time_text, sizeof time_text);
  }
  bottom.text(font8x16, time_text, 160, h - 16, time_colour);

  AltitudeTexts altitude;
  add_altitude(bottom, fix, settings, text_colour, altitude);
  PositionTexts position;
  add_position(bottom, fix, state, settings.grid_utm, text_colour, position);
  add_trend(bottom, state.trend);
  show_panel(bottom, Box{0, h - 48, w - 1, h - 1}, redraw);

  kept.clears = fb_clear_count();
  kept.width = w;
  kept.height = h;
  fb_flush();
}

/*
 * Runs the route screen, which shows the figures for a loaded reference route and an altitude
 * profile with the hiker's column marked. All of its state lives in the single ScreenState g.
 * draw_route_screen calls prepare whenever the reference track changes, and prepare rebuilds the
 * route and the profile's column heights. The frame is drawn only when g.on_screen is false. After
 * that, each call matches the position to the route and redraws only the title, message, lines and
 * profile columns that differ from the cached copies in g. route_screen_forget forces a full
 * redraw, and route_screen_release drops the route.
 */
#include "route_screen.h"

#include <cstdio>
#include <cstring>

#include "destination_store.h"
#include "fb.h"
#include "font.h"
#include "palette.h"
#include "position.h"
#include "route_ahead.h"
#include "track.h"
#include "trip_stats.h"

namespace {

constexpr int kFirstRow = 36;
constexpr int kRowStep = 17;
constexpr int kLabelColumn = 8;
constexpr int kValueColumn = 112;
constexpr int kTitleX = 104;
constexpr int kTitleY = 12;
// The profile: the route's length over these columns, its altitudes over
// these rows; walked in grey, ahead in green (climbs in yellow), the
// hiker's column in red.
constexpr int kProfileLeft = 8;
constexpr int kProfileColumns = 304;
constexpr int kProfileTop = 176;
constexpr int kProfileBottom = 219;
constexpr int kMessageY = 70;

enum class Mode { kNone, kNoRoute, kNoPosition, kOffRoute, kFigures };

struct ScreenState {
  const TrackList* prepared_for = nullptr;
  // -1 means nothing has been prepared yet; it is also -1 after route_screen_release, so the next
  // draw prepares again.
  long prepared_points = -1;
  bool no_memory = false;         // the route did not fit in memory
  Route route;
  RouteFollow follow;
  // The destination as last matched: its texts and where it lies ahead.
  char dest_text[4][kFieldSize] = {};
  bool dest_valid = false;
  RouteMatch dest;
  // The profile's columns: the highest row of each and whether a climb
  // runs through it.
  short column_top[kProfileColumns] = {};
  bool column_climb[kProfileColumns] = {};
  // What the screen shows now.
  bool on_screen = false;
  Mode mode = Mode::kNone;
  int mark_column = -1;
  char title[kRouteValueSize] = "";
  char message[2 * kRouteValueSize] = "";
  char labels[kRouteLineCount][16] = {};
  char values[kRouteLineCount][kRouteValueSize] = {};
};

ScreenState g;

void prepare_profile() {
  const Route& r = g.route;
  const double length = route_length_m(r);
  int32_t low = 0, high = 0;
  // The lowest and highest altitudes seed from the first point, so a one-point route gives a span
  // of 0.
  for (size_t i = 0; i < r.points.size(); ++i) {
    if (i == 0 || r.points[i].altitude < low) low = r.points[i].altitude;
    if (i == 0 || r.points[i].altitude > high) high = r.points[i].altitude;
  }
  // At least 100 m from the bottom row to the top, as the main screen's
  // profile.
  const double span = static_cast<double>(high) - low;
  // A span under 10000 units is drawn against 10000, so small bumps stay low instead of filling
  // all 43 rows; a span of 20000 puts the highest point on kProfileTop (219 - 43 = 176).
  const double range = span < 10000 ? 10000 : span;
  const int rows = kProfileBottom - kProfileTop;
  for (int c = 0; c < kProfileColumns; ++c) g.column_top[c] = kProfileBottom + 1;
  size_t climb = 0;
  int last_column = -1, last_row = 0;
  bool last_in_climb = false;
  for (size_t i = 0; i < r.points.size(); ++i) {
    const RoutePoint& p = r.points[i];
    // along is divided by 100 to compare it with the length in metres; the last point lands at
    // 304, which is clamped to column 303.
    int c = length > 0 ? static_cast<int>(p.along / 100.0 / length * kProfileColumns) : 0;
    if (c >= kProfileColumns) c = kProfileColumns - 1;
    const int row =
        kProfileBottom - static_cast<int>((static_cast<double>(p.altitude) - low) / range * rows);
    while (climb < r.climbs.size() && static_cast<size_t>(r.climbs[climb].top) < i) ++climb;
    const bool in_climb =
        climb < r.climbs.size() && static_cast<size_t>(r.climbs[climb].start) <= i;
    // Columns between two points (a long step) take the straight line.
    for (int k = last_column + 1; last_column >= 0 && k < c; ++k) {
      g.column_top[k] = static_cast<short>(last_row + (row - last_row) * (k - last_column) /
                                                          (c - last_column));
      g.column_climb[k] = last_in_climb && in_climb;
    }
    // Several points in one column keep the highest row, which is the smallest number.
    if (row < g.column_top[c]) g.column_top[c] = static_cast<short>(row);
    if (in_climb) g.column_climb[c] = true;
    last_column = c;
    last_row = row;
    last_in_climb = in_climb;
  }
}

void prepare(const TrackList* list) {
  // Resetting g also drops the previous route and the cached screen texts.
  g = ScreenState{};
  g.prepared_for = list;
  g.prepared_points = track_list_count(list);
  if (!route_prepare(g.route, list)) {
    g.no_memory = true;
    std::fprintf(stderr, "selvaro: no memory to prepare the route\n");
  }
  for (int c = 0; c < kProfileColumns; ++c) {
    g.column_top[c] = kProfileBottom + 1;
    g.column_climb[c] = false;
  }
  if (!g.route.points.empty()) prepare_profile();
}

void draw_column(int c) {
  const int x = kProfileLeft + c;
  // Columns left of the mark are walked (grey), the mark itself is red over the full profile
  // height, and columns to its right are yellow in a climb, else green.
  int colour = c == g.mark_column ? kRed
               : c < g.mark_column ? kGrey
               : g.column_climb[c] ? kYellow
                                   : kGreen;
  const int top = c == g.mark_column ? kProfileTop : g.column_top[c];
  if (top > kProfileTop) draw_vline(x, kProfileTop, top - 1, kBlack);
  draw_vline(x, top, kProfileBottom, colour);
}

void draw_profile_columns(int from, int to) {
  // Callers pass the old and new mark in either order; the range is sorted and clamped to the
  // profile.
  if (from > to) {
    const int t = from;
    from = to;
    to = t;
  }
  if (from < 0) from = 0;
  if (to >= kProfileColumns) to = kProfileColumns - 1;
  for (int c = from; c <= to; ++c) draw_column(c);
}

int column_of(double along_m) {
  const double length = route_length_m(g.route);
  if (length <= 0) return 0;
  // Unlike prepare_profile, along_m is already in metres here.
  const int c = static_cast<int>(along_m / length * kProfileColumns);
  return c < 0 ? 0 : c >= kProfileColumns ? kProfileColumns - 1 : c;
}

// The destination's place ahead, matched again only when it changed.
const RouteMatch* destination_ahead(const RouteMatch& here) {
  const Destination& d = destination();
  const char* texts[4] = {d.latitude, d.lat_hemisphere, d.longitude, d.lon_hemisphere};
  bool same = true;
  // The match is redone only when a destination text changes, so it stays tied to the along_m at
  // which it was first matched.
  for (int i = 0; i < 4; ++i) same = same && std::strcmp(texts[i], g.dest_text[i]) == 0;
  if (!same) {
    for (int i = 0; i < 4; ++i) std::snprintf(g.dest_text[i], kFieldSize, "%s", texts[i]);
    g.dest_valid = false;
    Position p;
    p.set_from_fix(d.latitude, d.lat_hemisphere, d.longitude, d.lon_hemisphere);
    double lat, lon;
    // An unset destination, or one whose texts do not convert to degrees, yields no destination
    // ahead.
    if (destination_is_set() && p.to_degrees(&lat, &lon) == 0) {
      int32_t x, y;
      route_place(g.route, lat, lon, &x, &y);
      g.dest = route_nearest_ahead(g.route, x, y, here.along_m);
      g.dest_valid = true;
    }
  }
  return g.dest_valid ? &g.dest : nullptr;
}

void draw_frame() {
  fb_clear(kBlack);
  draw_text(font16x32, "Route", 8, 0, kWhite);
  draw_text(font8x16, "Tap to return", 8, screen_height - 18, kGrey);
  // Emptying the caches makes the next show_title, show_message and show_lines draw onto the
  // cleared screen.
  g.title[0] = '\0';
  g.message[0] = '\0';
  for (int i = 0; i < kRouteLineCount; ++i) {
    g.labels[i][0] = '\0';
    g.values[i][0] = '\0';
  }
}

void show_title(const char* title) {
  if (std::strcmp(title, g.title) == 0) return;
  fill_rect(kTitleX, kTitleY, screen_width - 1, kTitleY + font8x16.height - 1, kBlack);
  draw_text(font8x16, title, kTitleX, kTitleY, kCyan);
  std::snprintf(g.title, sizeof g.title, "%s", title);
}

// A message in place of the figures (a second line in cyan below it).
void show_message(const char* text, const char* second, int colour) {
  char both[2 * kRouteValueSize];
  // The cache key joins both lines with a newline, so a change in either one redraws the whole
  // message area.
  std::snprintf(both, sizeof both, "%s\n%s", text, second != nullptr ? second : "");
  if (std::strcmp(both, g.message) == 0) return;
  fill_rect(0, kMessageY, screen_width - 1, kProfileTop - 2, kBlack);
  draw_text(font16x32, text, 8, kMessageY, colour);
  if (second != nullptr) draw_text(font8x16, second, 8, kMessageY + 44, kCyan);
  std::snprintf(g.message, sizeof g.message, "%s", both);
}

void show_lines(const RouteLine (&lines)[kRouteLineCount]) {
  for (int i = 0; i < kRouteLineCount; ++i) {
    if (std::strcmp(g.labels[i], lines[i].label) == 0 &&
        std::strcmp(g.values[i], lines[i].value) == 0) {
      continue;
    }
    const int y = kFirstRow + i * kRowStep;
    fill_rect(0, y, screen_width - 1, y + font8x16.height - 1, kBlack);
    draw_text(font8x16, lines[i].label, kLabelColumn, y, kCyan);
    draw_text(font8x16, lines[i].value, kValueColumn, y, kWhite);
    std::snprintf(g.labels[i], sizeof g.labels[i], "%s", lines[i].label);
    std::snprintf(g.values[i], sizeof g.values[i], "%s", lines[i].value);
  }
}

void set_mode(Mode mode) {
  if (mode == g.mode) return;
  // The figures and the message share the rows between title and profile.
  fill_rect(0, kFirstRow, screen_width - 1, kProfileTop - 2, kBlack);
  g.message[0] = '\0';
  for (int i = 0; i < kRouteLineCount; ++i) g.labels[i][0] = g.values[i][0] = '\0';
  g.mode = mode;
}

void set_mark(int column) {
  if (column == g.mark_column) return;
  const int old = g.mark_column;
  g.mark_column = column;
  // With no previous mark (-1 after a frame redraw) every column is repainted; otherwise only the
  // columns from the old mark to the new one change colour.
  if (old < 0) {
    draw_profile_columns(0, kProfileColumns - 1);
  } else {
    draw_profile_columns(old, column);
  }
}

}  // namespace

void route_screen_forget() {
  g.on_screen = false;
  route_follow_restart(g.follow);
}

void route_screen_release() {
  g = ScreenState{};
}

void draw_route_screen(const FixRecord& fix, LoopState& state, const AppSettings& settings) {
  if (fix.satellites_used[0] != '\0') {
    char stamp[kTimestampSize];
    if (format_fix_timestamp(fix, stamp, sizeof stamp)) watchdog_check(state, stamp);
  }
  // The pointer comparison alone misses a track reloaded at the same address; the count is set by
  // prepare but not compared.
  if (g.prepared_for != state.reference_track ||
      (g.prepared_points < 0)) {
    // The "Preparing" notice is flushed before the work so it shows while route_prepare runs.
    if (state.reference_track != nullptr && state.reference_track->has_points) {
      fb_clear(kBlack);
      draw_text(font16x32, "Preparing", 32, 64, kGreen);
      draw_text(font16x32, "the route", 32, 96, kGreen);
      fb_flush();
    }
    prepare(state.reference_track);
    g.on_screen = false;
  }
  const bool imperial = settings.units[0] == 'B';
  if (!g.on_screen) {
    draw_frame();
    g.mode = Mode::kNone;
    g.mark_column = -1;
    if (!g.route.points.empty()) draw_profile_columns(0, kProfileColumns - 1);
    g.on_screen = true;
  }

  double lat, lon;
  // A position counts only when the fix has satellites and the stored position converts to
  // degrees.
  const bool has_position = fix.satellites_used[0] != '\0' && state.here.to_degrees(&lat, &lon) == 0;
  if (g.route.points.empty()) {
    show_title("");
    set_mode(Mode::kNoRoute);
    if (g.no_memory) {
      show_message("Route too long", "Not enough memory for its figures", kWhite);
    } else {
      show_message("No route loaded", "Put it on the card as reference.svt", kWhite);
    }
  } else if (!has_position) {
    show_title("to the end");
    set_mode(Mode::kNoPosition);
    char second[kRouteValueSize];
    // A match at the last point with the full length gives the ascent over the whole route.
    const RouteMatch end{static_cast<int>(g.route.points.size()) - 1, 0,
                         route_length_m(g.route), 0};
    const double ascent = route_ascent_to_m(g.route, end);
    // 0.62137 miles per kilometre and 3.2808 feet per metre; e.g. 12345 m shows as "12.35 Km", or
    // "7.67 mil" in imperial units.
    std::snprintf(second, sizeof second, "Route %.2f %s, %.0f %s up",
                  route_length_m(g.route) / 1000 * (imperial ? 0.62137 : 1.0),
                  imperial ? "mil" : "Km", imperial ? ascent * 3.2808 : ascent,
                  imperial ? "ft" : "m");
    show_message("No position", second, kWhite);
  } else {
    int32_t x, y;
    route_place(g.route, lat, lon, &x, &y);
    const RouteMatch here = route_match(g.route, g.follow, x, y);
    const RouteAhead ahead =
        route_ahead(g.route, here, destination_ahead(here), state.trip);
    show_title(route_ahead_title(ahead));
    if (!ahead.on_route) {
      set_mode(Mode::kOffRoute);
      char text[kRouteValueSize];
      route_off_route_text(ahead, imperial, text, sizeof text);
      show_message(text, nullptr, kRed);
    } else {
      set_mode(Mode::kFigures);
      RouteLine lines[kRouteLineCount];
      route_ahead_lines(ahead, imperial, lines);
      show_lines(lines);
    }
    // Off the route the mark stays where the hiker left it.
    set_mark(column_of(g.follow.last.along_m));
  }
  // A single flush per call shows every change made above at once.
  fb_flush();
}

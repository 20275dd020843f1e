/*
 * Draws the trip figures: the first call after trip_screen_forget clears the screen and draws
 * title, labels and values, and later calls redraw only values whose text differs from the copy
 * kept in g_shown. g_on_screen and g_shown carry that state between calls.
 */
#include "trip_screen.h"

#include <cstring>

#include "fb.h"
#include "font.h"
#include "palette.h"
#include "trip_stats.h"

namespace {

// Row i sits at y = 40 + 20 * i, so row 2 is at 80.
constexpr int kFirstRow = 40;
constexpr int kRowStep = 20;
constexpr int kValueColumn = 120;

// The values on the screen now; empty after trip_screen_forget.
bool g_on_screen = false;
char g_shown[kTripLineCount][kTripValueSize];

void draw_frame(const TripLine (&lines)[kTripLineCount]) {
  fb_clear(kBlack);
  draw_text(font16x32, "Trip", 8, 0, kWhite);
  draw_text(font8x16, "current track", 88, 12, kCyan);
  for (int i = 0; i < kTripLineCount; ++i) {
    draw_text(font8x16, lines[i].label, 8, kFirstRow + i * kRowStep, kCyan);
  }
  draw_text(font8x16, "Tap to return", 8, screen_height - 18, kGrey);
}

}  // namespace

void trip_screen_forget() { g_on_screen = false; }

void draw_trip_screen(const FixRecord& fix, LoopState& state, const AppSettings& settings) {
  // Only a fix with a satellites-used field feeds the watchdog.
  if (fix.satellites_used[0] != '\0') {
    char stamp[kTimestampSize];
    if (format_fix_timestamp(fix, stamp, sizeof stamp)) watchdog_check(state, stamp);
  }
  TripUnits units;
  units.imperial = settings.units[0] == 'B';
  units.correction_m = settings.altitude_correction;
  TripLine lines[kTripLineCount];
  trip_stats_lines(state.trip, units, lines);

  const bool whole = !g_on_screen;
  if (whole) draw_frame(lines);
  for (int i = 0; i < kTripLineCount; ++i) {
    if (!whole && std::strcmp(g_shown[i], lines[i].value) == 0) continue;
    const int y = kFirstRow + i * kRowStep;
    // Blanks the old value to the screen's right edge, so a shorter new text leaves no old glyphs.
    if (!whole) fill_rect(kValueColumn, y, screen_width - 1, y + font8x16.height - 1, kBlack);
    draw_text(font8x16, lines[i].value, kValueColumn, y, kWhite);
    // The next call compares against this copy with strcmp.
    std::memcpy(g_shown[i], lines[i].value, kTripValueSize);
  }
  g_on_screen = true;
  fb_flush();
}

#include "trip_screen.h"

#include "fb.h"
#include "font.h"
#include "trip_stats.h"

namespace {

constexpr int kWhite = 0xffff;
constexpr int kCyan = 0x07ff;
constexpr int kGrey = 0x7bef;
constexpr int kFirstRow = 40;
constexpr int kRowStep = 20;
constexpr int kValueColumn = 120;

}  // namespace

void draw_trip_screen(const FixRecord& fix, LoopState& state, const AppSettings& settings) {
  if (fix.satellites_used[0] != '\0') {
    char stamp[kTimestampSize];
    if (format_fix_timestamp(fix, stamp, sizeof stamp)) watchdog_check(state, stamp);
  }
  fb_clear(0);
  draw_text(font16x32, "Trip", 8, 0, kWhite);
  draw_text(font8x16, "current track", 88, 12, kCyan);

  TripUnits units;
  units.imperial = settings.units[0] == 'B';
  units.correction_m = settings.altitude_correction;
  TripLine lines[kTripLineCount];
  trip_stats_lines(state.trip, units, lines);
  for (int i = 0; i < kTripLineCount; ++i) {
    const int y = kFirstRow + i * kRowStep;
    draw_text(font8x16, lines[i].label, 8, y, kCyan);
    draw_text(font8x16, lines[i].value, kValueColumn, y, kWhite);
  }
  draw_text(font8x16, "Tap to return", 8, screen_height - 18, kGrey);
  fb_flush();
}

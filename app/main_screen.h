// The altimeter's main screen, redrawn whole once per pass of the main loop:
// the map of the reference and current tracks with the altitude profile,
// the destination lines, the right panel (recording mark, speed, direction)
// and the bottom panel (altitude, satellites, battery, date and time,
// position, trend).
#pragma once

#include <cfloat>
#include <climits>
#include <cmath>

#include "fix_record.h"
#include "loop_state.h"
#include "settings.h"

// Draws one frame from fix and ends with fb_flush. Sets state.bearing_deg
// to -1 when there is no usable destination, shifts the last three profile
// altitudes into state.trend and hands the date-and-time text to the
// watchdog. Prints "Redraw ref1" or "No reference points".
void draw_main_screen(const FixRecord& fix, LoopState& state, const AppSettings& settings);

// "NO SIGNAL" on black, for a fix without a satellite count.
void draw_no_signal();

// Distance and bearing to the destination for this pass (state.here must be
// parsed from fix): computed only when the destination parses as a
// position and here is valid; the bearing is truncated to whole degrees.
void update_destination_course(const FixRecord& fix, LoopState& state);

// The map layer (map_layer.cpp):
// the map positions and profile columns of the tracks are kept from pass to
// pass while the frame stays the same and the lists only grow; a list's
// generation tells a new or thinned list. The panels' readouts are drawn
// again only when their texts change. This releases what is kept (at
// shut-down, or for a benchmark of a first pass): the next pass draws all.
void main_screen_forget_tracks();
// Tests compare the kept positions and panels with a walk of every point
// and a whole screen drawn each pass.
void main_screen_use_cache(bool on);

// The profile's column of point i of n and row of an altitude on the scale
// smallest..largest, by the integer forms the screen uses or by the float
// formulas they reproduce; exposed for tests.
int profile_column_of(long i, long n, bool integer);
int profile_row_of(float altitude, int smallest, int largest, bool integer);

// Truncation toward zero into an int, clamped; NaN gives 0.
inline int trunc_to_int(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}
// Narrowing a double beyond the float range is undefined; the screen shows
// such values as inf, as IEEE arithmetic would.
inline float narrow_to_float(double value) {
  if (value > FLT_MAX) return INFINITY;
  if (value < -FLT_MAX) return -INFINITY;
  return static_cast<float>(value);
}

// Turning input events into touch samples: pure functions over records, so
// tests feed them event tables without a device.
#pragma once

#include <cstdint>
#include <cstdio>

#include "touch.h"

// The input event of a 32-bit ARM system (not the host's struct).
struct InputEvent32 {
  uint32_t sec;
  uint32_t usec;
  uint16_t type;
  uint16_t code;
  int32_t value;
};
static_assert(sizeof(InputEvent32) == 16, "the device's input event is 16 bytes");

constexpr uint16_t kEvSyn = 0;
constexpr uint16_t kSynReport = 0;
constexpr uint16_t kEvKey = 1;
constexpr uint16_t kEvAbs = 3;
constexpr uint16_t kBtnTouch = 330;
constexpr uint16_t kBtnLeft = 272;
constexpr uint16_t kAbsX = 0;
constexpr uint16_t kAbsY = 1;

// Screen coordinate of a raw reading on an axis of extent pixels: the
// calibrated range [trans, trans + scale] maps to [15, extent - 15], the
// result is clamped to [0, extent] and mirrored (extent - value). raw is the
// event value as a signed 16-bit number. Computed in 64 bits and clamped
// before narrowing, so no reading overflows. A scale of 0 (a driver that
// gave no calibration) gives -1: the reading is ignored.
int touch_scale(int16_t raw, int32_t trans, int32_t scale, int extent);

// Applies one event to the sample, printing its progress line on out.
// Returns 1 when the sample is complete (both coordinates, or a release).
int touch_apply_event(const InputEvent32& ev, const TouchCalibration& cal, int width, int height,
                      TouchSample& s, FILE* out);

// A standard evdev touchscreen (one whose driver refuses the device's
// calibration request). Raw coordinates become panel pixels through
// px = (x_c + x_a * raw_x + x_b * raw_y) / x_div, and py likewise: the
// linear form of a tslib "pointercal", which also holds plain axis ranges
// and swapped axes.
struct EvdevMap {
  int64_t x_a = 0, x_b = 0, x_c = 0, x_div = 1;
  int64_t y_a = 0, y_b = 0, y_c = 0, y_div = 1;
};

// Raw x_first..x_last across the panel's width (left to right) and
// y_first..y_last down its height; a first above a last is a mirrored axis.
// swap: the raw X axis runs down the panel and raw Y across it. False when
// a range is empty.
bool evdev_map_from_edges(int32_t x_first, int32_t x_last, int32_t y_first, int32_t y_last,
                          bool swap, int panel_w, int panel_h, EvdevMap& map);
// Our calibration file: "X_LEFT X_RIGHT Y_TOP Y_BOTTOM [SWAP]", the raw
// values at the panel's edges. False when the text is not that.
bool evdev_map_from_edges_text(const char* text, int panel_w, int panel_h, EvdevMap& map);
// A tslib pointercal: "a0 a1 a2 a3 a4 a5 a6 [XRES YRES]"; with the panel
// size it was made on, scaled to this panel. False when the text is not
// that (or a6 is 0).
bool evdev_map_from_pointercal(const char* text, int panel_w, int panel_h, EvdevMap& map);
// Logical screen coordinates of a raw point, clamped to the panel; a
// portrait panel (orientation 0) is turned as the drawing is.
void evdev_to_screen(const EvdevMap& map, int32_t raw_x, int32_t raw_y, int panel_w,
                     int panel_h, int orientation, int16_t& x, int16_t& y);

// What one standard touchscreen has said so far. The kernel sends a
// coordinate only when it changed, so the last ones are kept across reports.
struct EvdevTouchState {
  int32_t raw_x = 0, raw_y = 0;
  bool have_x = false, have_y = false;
  bool touch = false, left = false;  // BTN_TOUCH, BTN_LEFT held
  bool was_down = false;             // as of the last report
  bool changed = false;              // something came since the last report
};

// Applies one event. Events gather until SYN_REPORT, in any order; the
// report then gives a sample (returns 1) when it pressed, moved a press
// (pressure 255 and both coordinates known) or released (pressure 0, the
// last coordinates or -1). BTN_TOUCH and BTN_LEFT alike are the finger.
int evdev_apply_event(const InputEvent32& ev, const EvdevMap& map, int panel_w, int panel_h,
                      int orientation, EvdevTouchState& st, TouchSample& s);

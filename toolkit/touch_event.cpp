/*
 * Turns input events into TouchSample values for two kinds of touchscreen, with no device access:
 * it only prints progress lines on out. The device's own events go through touch_scale and
 * touch_apply_event. There a press clears both coordinates, and the sample is complete once both
 * have arrived or at a release. A standard evdev touchscreen first gets an EvdevMap, built from
 * edge values, from our text file or from a tslib pointercal. evdev_apply_event then gathers
 * events in an EvdevTouchState and, at each SYN_REPORT, maps the kept raw point through
 * evdev_to_screen.
 */
#include "touch_event.h"

#include <cinttypes>
#include <cstdint>

int touch_scale(int16_t raw, int32_t trans, int32_t scale, int extent) {
  if (scale == 0) return -1;
  // Example: extent 240, trans 100, scale 400. raw 300 gives 230*200/400+15 = 130, returned as
  // 110; raw 100 gives 15, returned as 225. The calibrated start lands near the far edge.
  int64_t v = static_cast<int64_t>(extent - 30) * (static_cast<int64_t>(raw) - trans) / scale + 15;
  if (v < 0) v = 0;
  if (v > extent) v = extent;
  return extent - static_cast<int>(v);
}

namespace {

void line(FILE* out, const char* text) {
  std::fputs(text, out);
  std::fputc('\n', out);
  std::fflush(out);
}

// Stores a coordinate; the sample is complete once the other one is known.
// An ignored reading (scale 0) never completes it.
int coordinate(int value, int16_t& mine, int16_t other, FILE* out) {
  // An ignored reading leaves the stored coordinate as it was.
  if (value < 0) return 0;
  mine = static_cast<int16_t>(value);
  // The other coordinate is still -1 since the press, so this one waits for it.
  if (other == -1) return 0;
  line(out, "Full dataset");
  return 1;
}

}  // namespace

int touch_apply_event(const InputEvent32& ev, const TouchCalibration& cal, int width, int height,
                      TouchSample& s, FILE* out) {
  if (ev.type == kEvAbs && ev.code == kAbsX) {
    std::fprintf(out, "ABS_X found (%d)\n", ev.value);
    std::fflush(out);
    int x = touch_scale(static_cast<int16_t>(ev.value), cal.xtrans, cal.xscale, width);
    return coordinate(x, s.x, s.y, out);
  }
  if (ev.type == kEvAbs && ev.code == kAbsY) {
    line(out, "ABS_Y found");
    int y = touch_scale(static_cast<int16_t>(ev.value), cal.ytrans, cal.yscale, height);
    return coordinate(y, s.y, s.x, out);
  }
  if (ev.type == kEvKey && ev.code == kBtnTouch) {
    if (ev.value == 0) {
      s.pressure = 0;
      line(out, "Button release -> Full dataset");
      // A release is complete at once and keeps the last coordinates.
      return 1;
    }
    line(out, "Button pressure -> Start of dataset");
    s.pressure = 255;
    // Both coordinates are cleared so that a press yields a sample only after two fresh readings.
    s.x = -1;
    s.y = -1;
    return 0;
  }
  std::fprintf(out, "unknown event type %d code %d received\n", ev.type, ev.code);
  std::fflush(out);
  return 0;
}

bool evdev_map_from_edges(int32_t x_first, int32_t x_last, int32_t y_first, int32_t y_last,
                          bool swap, int panel_w, int panel_h, EvdevMap& map) {
  const int64_t dx = static_cast<int64_t>(x_last) - x_first;
  const int64_t dy = static_cast<int64_t>(y_last) - y_first;
  // Rejecting an empty range keeps x_div and y_div nonzero for evdev_to_screen.
  if (dx == 0 || dy == 0 || panel_w < 1 || panel_h < 1) return false;
  map = EvdevMap{};
  // px = (raw_across - first_across) * (w - 1) / d_across
  int64_t& across = swap ? map.x_b : map.x_a;
  int64_t& down = swap ? map.y_a : map.y_b;
  across = panel_w - 1;
  map.x_c = -static_cast<int64_t>(x_first) * (panel_w - 1);
  map.x_div = dx;
  down = panel_h - 1;
  map.y_c = -static_cast<int64_t>(y_first) * (panel_h - 1);
  map.y_div = dy;
  return true;
}

bool evdev_map_from_edges_text(const char* text, int panel_w, int panel_h, EvdevMap& map) {
  long v[5] = {0, 0, 0, 0, 0};
  int n = std::sscanf(text, "%ld %ld %ld %ld %ld", &v[0], &v[1], &v[2], &v[3], &v[4]);
  if (n < 4) return false;
  // The optional SWAP is checked too; it stays 0 when absent.
  for (long x : v) {
    if (x < INT32_MIN || x > INT32_MAX) return false;
  }
  return evdev_map_from_edges(static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]),
                              static_cast<int32_t>(v[2]), static_cast<int32_t>(v[3]), v[4] != 0,
                              panel_w, panel_h, map);
}

bool evdev_map_from_pointercal(const char* text, int panel_w, int panel_h, EvdevMap& map) {
  int64_t a[7];
  int64_t res[2] = {0, 0};
  int n = std::sscanf(text, "%" SCNd64 " %" SCNd64 " %" SCNd64 " %" SCNd64 " %" SCNd64
                            " %" SCNd64 " %" SCNd64 " %" SCNd64 " %" SCNd64,
                      &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &res[0], &res[1]);
  // Seven values, or nine with the resolution; eight are rejected.
  if (n != 7 && n != 9) return false;
  if (a[6] == 0) return false;
  // Values beyond 2^40 would overflow the products with raw coordinates.
  for (int64_t v : a) {
    if (v > (int64_t{1} << 40) || v < -(int64_t{1} << 40)) return false;
  }
  // px = (a2 + a0*x + a1*y)/a6 and py = (a5 + a3*x + a4*y)/a6, with a6 dividing both.
  map = EvdevMap{a[0], a[1], a[2], a[6], a[3], a[4], a[5], a[6]};
  // Rescales from the recorded resolution: made at 800 wide, on a 320-wide panel px becomes
  // px*320/800. A resolution out of range leaves the map unscaled.
  if (n == 9 && res[0] > 0 && res[1] > 0 && res[0] <= 65536 && res[1] <= 65536) {
    map.x_a *= panel_w;
    map.x_b *= panel_w;
    map.x_c *= panel_w;
    map.x_div *= res[0];
    map.y_a *= panel_h;
    map.y_b *= panel_h;
    map.y_c *= panel_h;
    map.y_div *= res[1];
  }
  return true;
}

namespace {

// Clamps to 0..extent-1, so a touch beyond an edge lands on the last pixel.
int64_t clamp_pixel(int64_t v, int extent) { return v < 0 ? 0 : (v >= extent ? extent - 1 : v); }

}  // namespace

void evdev_to_screen(const EvdevMap& map, int32_t raw_x, int32_t raw_y, int panel_w,
                     int panel_h, int orientation, int16_t& x, int16_t& y) {
  // The division truncates toward zero, so a slightly negative sum becomes 0 even before clamping.
  const int64_t px = clamp_pixel((map.x_c + map.x_a * raw_x + map.x_b * raw_y) / map.x_div, panel_w);
  const int64_t py = clamp_pixel((map.y_c + map.y_a * raw_x + map.y_b * raw_y) / map.y_div, panel_h);
  if (orientation == 0) {  // the portrait panel: logical x down its rows
    x = static_cast<int16_t>(py);
    // Orientation 0 takes logical x from py and mirrors px against 239 for logical y.
    y = static_cast<int16_t>(239 - px);
  } else {
    x = static_cast<int16_t>(px);
    y = static_cast<int16_t>(py);
  }
}

int evdev_apply_event(const InputEvent32& ev, const EvdevMap& map, int panel_w, int panel_h,
                      int orientation, EvdevTouchState& st, TouchSample& s) {
  if (ev.type == kEvAbs && (ev.code == kAbsX || ev.code == kAbsY)) {
    (ev.code == kAbsX ? st.raw_x : st.raw_y) = ev.value;
    (ev.code == kAbsX ? st.have_x : st.have_y) = true;
    st.changed = true;
    return 0;
  }
  if (ev.type == kEvKey && (ev.code == kBtnTouch || ev.code == kBtnLeft)) {
    (ev.code == kBtnTouch ? st.touch : st.left) = ev.value != 0;
    st.changed = true;
    return 0;
  }
  // Only a report after some change can give a sample; a report with nothing new gives none.
  if (ev.type != kEvSyn || ev.code != kSynReport || !st.changed) return 0;
  st.changed = false;
  const bool down = st.touch || st.left;
  const bool was_down = st.was_down;
  const bool known = st.have_x && st.have_y;
  // A press is only a press once its place is known.
  st.was_down = down && known;
  if (down && known) {
    s.pressure = 255;
  } else if (!down && was_down) {
    s.pressure = 0;
  } else {
    return 0;
  }
  if (known) {
    evdev_to_screen(map, st.raw_x, st.raw_y, panel_w, panel_h, orientation, s.x, s.y);
  } else {
    s.x = -1;
    s.y = -1;
  }
  return 1;
}

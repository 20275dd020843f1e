#include "touch_event.h"

int touch_scale(int16_t raw, int32_t trans, int32_t scale, int extent) {
  if (scale == 0) return -1;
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
  if (value < 0) return 0;
  mine = static_cast<int16_t>(value);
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
      return 1;
    }
    line(out, "Button pressure -> Start of dataset");
    s.pressure = 255;
    s.x = -1;
    s.y = -1;
    return 0;
  }
  std::fprintf(out, "unknown event type %d code %d received\n", ev.type, ev.code);
  std::fflush(out);
  return 0;
}

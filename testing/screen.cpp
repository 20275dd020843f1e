#include "screen.h"

#include <stdexcept>

#include "fb.h"
#include "touch_standin.h"

void prepare_device_standins(const TempRoot& root) {
  root.mkdirs("/dev/input");
  // Two bytes per RGB565 pixel: 320 * 240 * 2 = 153600 zero bytes, which is black.
  root.write_file("/dev/fb", std::string(320 * 240 * 2, '\0'));
  root.make_fifo("/dev/ts");
  write_battery_standin(root, 3800, 0);
}

void write_battery_standin(const TempRoot& root, uint16_t level, uint16_t charge) {
  // Little-endian, low byte first: a level of 3800 (0x0ED8) is stored as 0xD8 0x0E, and four zero
  // bytes fill the record up to 8.
  const char record[8] = {static_cast<char>(level & 0xff), static_cast<char>(level >> 8),
                          static_cast<char>(charge & 0xff), static_cast<char>(charge >> 8),
                          0, 0, 0, 0};
  root.write_file("/dev/battery", std::string(record, sizeof record));
}

TestScreen::TestScreen() {
  prepare_device_standins(root);
  fb_open();
}

ScreenCapture TestScreen::shot() const { return read_screen(root); }

ScreenCapture read_screen(const TempRoot&) {
  ScreenCapture screen;
  if (!fb_capture(screen)) throw std::runtime_error("cannot read the framebuffer stand-in");
  return screen;
}

uint16_t screen_pixel(const TempRoot& root, int x, int y) {
  ScreenCapture screen = read_screen(root);
  if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) {
    throw std::out_of_range("pixel outside the screen");
  }
  return screen.at(x, y);
}

void screen_tap(const TempRoot&, int x, int y, int wait_ms) {
  // Both samples use the same point, with the coordinates cut to int16_t; the first has 255 in its
  // leading field and the second 0.
  const TouchSample tap[2] = {{255, static_cast<int16_t>(x), static_cast<int16_t>(y), 0},
                              {0, static_cast<int16_t>(x), static_cast<int16_t>(y), 0}};
  if (ts_standin_send(tap, 2, wait_ms) != 0) throw std::runtime_error("tap not delivered");
}

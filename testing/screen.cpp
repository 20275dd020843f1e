#include "screen.h"

#include <cstdlib>
#include <stdexcept>

#include "png_image.h"
#include "touch_standin.h"

void prepare_device_standins(const TempRoot& root) {
  root.mkdirs("/dev/input");
  root.write_file("/dev/fb", std::string(320 * 240 * 2, '\0'));
  root.make_fifo("/dev/ts");
  write_battery_standin(root, 3800, 0);
}

void write_battery_standin(const TempRoot& root, uint16_t level, uint16_t charge) {
  const char record[8] = {static_cast<char>(level & 0xff), static_cast<char>(level >> 8),
                          static_cast<char>(charge & 0xff), static_cast<char>(charge >> 8),
                          0, 0, 0, 0};
  root.write_file("/dev/battery", std::string(record, sizeof record));
}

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
  const TouchSample tap[2] = {{255, static_cast<int16_t>(x), static_cast<int16_t>(y), 0},
                              {0, static_cast<int16_t>(x), static_cast<int16_t>(y), 0}};
  if (ts_standin_send(tap, 2, wait_ms) != 0) throw std::runtime_error("tap not delivered");
}

std::string compare_screen_with_png(const TempRoot& root, const std::string& golden_png,
                                    const std::string& actual_png) {
  ScreenCapture screen = read_screen(root);
  std::string error;
  const char* update = std::getenv("SELVARO_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    if (!png_write_rgb565(golden_png, screen.pixels.data(), screen.width, screen.height, &error)) {
      return "cannot write " + golden_png + ": " + error;
    }
    return "";
  }
  std::vector<uint16_t> golden;
  int w = 0, h = 0;
  std::string diff;
  if (!png_read_rgb565(golden_png, golden, w, h, &error)) {
    diff = "cannot read " + golden_png + ": " + error;
  } else if (w != screen.width || h != screen.height) {
    diff = "golden is " + std::to_string(w) + "x" + std::to_string(h);
  } else {
    int count = 0, fx = -1, fy = -1;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (golden[static_cast<std::size_t>(y) * w + x] != screen.at(x, y) && count++ == 0) {
          fx = x;
          fy = y;
        }
      }
    }
    if (count == 0) return "";
    diff = std::to_string(count) + " pixels differ, the first at (" + std::to_string(fx) + ", " +
           std::to_string(fy) + ")";
  }
  png_write_rgb565(actual_png, screen.pixels.data(), screen.width, screen.height);
  return diff + "; the screen is in " + actual_png;
}

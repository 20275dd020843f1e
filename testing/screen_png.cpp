#include <cstdlib>

#include "png_image.h"
#include "screen.h"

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
        // The golden pixels are in row order, at index y * w + x. count++ == 0 holds only for the
        // first difference, so for differences at (5, 0) and (2, 1), fx is 5 and fy is 0.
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
  // Written on every failure, including an unreadable golden file or one of a different size, so a
  // person can look at the screen.
  png_write_rgb565(actual_png, screen.pixels.data(), screen.width, screen.height);
  return diff + "; the screen is in " + actual_png;
}

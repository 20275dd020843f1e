// Reading back what is on the framebuffer stand-in, as the logical screen:
// for screenshots and for tests that look at pixels.
#pragma once

#include <cstdint>
#include <vector>

struct ScreenCapture {
  int width = 0, height = 0;     // logical size (320 x 240 on both panels)
  std::vector<uint16_t> pixels;  // RGB565, row by row

  uint16_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Reads "/dev/fb" (under SELVARO_ROOT) with its "/dev/fb.geometry" (any
// layout the stand-in can have, as RGB565), turning
// a portrait panel back. False, with a message on standard error, when the
// file cannot be read or is shorter than the panel.
bool fb_capture(ScreenCapture& out);

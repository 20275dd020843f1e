#include "fb_capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device_path.h"
#include "fb_device.h"
#include "fb_layout.h"

bool fb_capture(ScreenCapture& out) {
  int xres = 0, yres = 0;
  fb_standin_geometry(xres, yres);
  const DevicePath path = device_path("/dev/fb");
  FILE* f = std::fopen(path, "rbe");
  if (!f) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  std::vector<uint16_t> panel(static_cast<std::size_t>(xres) * yres);
  const std::size_t got = std::fread(panel.data(), 2, panel.size(), f);
  std::fclose(f);
  if (got != panel.size()) {
    std::fprintf(stderr, "%s: %zu of %zu pixels\n", path.c_str(), got, panel.size());
    return false;
  }
  const int orientation = fb_orientation_of(xres, yres);
  out.width = orientation != 0 ? xres : yres;
  out.height = orientation != 0 ? yres : xres;
  out.pixels.resize(panel.size());
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      out.pixels[static_cast<std::size_t>(y) * out.width + x] =
          fb_to_le16(panel[fb_pixel_index(orientation, xres, x, y)]);
    }
  }
  return true;
}

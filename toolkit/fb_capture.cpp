#include "fb_capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device_path.h"
#include "fb_device.h"
#include "fb_format.h"
#include "fb_layout.h"

bool fb_capture(ScreenCapture& out) {
  const FbStandinLayout l = fb_standin_layout();
  const DevicePath path = device_path("/dev/fb");
  if (fb_format_problem(l.format)) {
    std::fprintf(stderr, "%s: %d bits per pixel cannot be read back\n", path.c_str(),
                 l.format.bits_per_pixel);
    return false;
  }
  FILE* f = std::fopen(path, "rbe");
  if (!f) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  const int bytes_pp = l.format.bits_per_pixel / 8;
  // The last row's padding is not required: 320 pixels of 16 bits in 704-byte rows need 704 * 239
  // + 640 = 168896 bytes.
  const std::size_t want = static_cast<std::size_t>(l.line_length) * (l.yres - 1) +
                           static_cast<std::size_t>(l.xres) * bytes_pp;
  std::vector<unsigned char> bytes(want);
  const std::size_t got = std::fread(bytes.data(), 1, want, f);
  std::fclose(f);
  if (got != want) {
    std::fprintf(stderr, "%s: %zu of %zu bytes\n", path.c_str(), got, want);
    return false;
  }
  // The panel's pixels as RGB565, rows without padding.
  std::vector<uint16_t> panel(static_cast<std::size_t>(l.xres) * l.yres);
  for (int y = 0; y < l.yres; ++y) {
    for (int x = 0; x < l.xres; ++x) {
      const unsigned char* p = &bytes[static_cast<std::size_t>(y) * l.line_length +
                                      static_cast<std::size_t>(x) * bytes_pp];
      uint32_t v = 0;
      // Bytes are assembled low byte first, so 0x1F followed by 0xF8 gives 0xF81F.
      for (int i = bytes_pp - 1; i >= 0; --i) v = v << 8 | p[i];  // little-endian
      panel[static_cast<std::size_t>(y) * l.xres + x] = fb_pixel_to_rgb565(l.format, v);
    }
  }
  const int orientation = fb_orientation_of(l.xres, l.yres);
  out.width = orientation != 0 ? l.xres : l.yres;
  out.height = orientation != 0 ? l.yres : l.xres;
  out.pixels.resize(panel.size());
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      out.pixels[static_cast<std::size_t>(y) * out.width + x] =
          panel[fb_pixel_index(orientation, l.xres, x, y)];
    }
  }
  return true;
}

// Where a logical pixel lives in the panel's memory. Shared by the drawing
// code and by whatever reads the framebuffer stand-in back.
#pragma once

#include <cstdint>

// 1 for a 320 x 240 panel, 0 for 240 x 320, -1 for any other size.
inline int fb_orientation_of(int xres, int yres) {
  if (xres == 320 && yres == 240) return 1;
  if (xres == 240 && yres == 320) return 0;
  return -1;
}

// Pixel index of logical (x, y) on a panel of row_length pixels per row.
// The portrait panel is mounted turned: logical x runs down its rows and
// logical y right to left, with its fixed width of 240.
inline long fb_pixel_index(int orientation, int row_length, int x, int y) {
  if (orientation == 0) return static_cast<long>(x) * row_length + 239 - y;
  return static_cast<long>(y) * row_length + x;
}

// Pixels are stored little-endian whatever the host.
inline uint16_t fb_to_le16(uint16_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return static_cast<uint16_t>((v >> 8) | (v << 8));
#else
  return v;
#endif
}

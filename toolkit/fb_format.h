// Pixel formats of a Linux framebuffer beyond the device's own RGB565: the
// drawing code works in RGB565 and these turn its pixels into the panel's.
#pragma once

#include <cstdint>

struct FbChannel {
  uint32_t offset = 0;  // lowest bit of the channel in the pixel
  uint32_t length = 0;  // bits
};

struct FbFormat {
  int bits_per_pixel = 16;
  FbChannel red{11, 5}, green{5, 6}, blue{0, 5};
};

// XRGB8888 (red at bit 16, green 8, blue 0), the common 32 bpp layout.
FbFormat fb_format_xrgb8888();
// The device's RGB565, stored as it is: no conversion needed.
bool fb_format_is_rgb565(const FbFormat& f);
// Null when pixels of the format can be drawn (16 or 32 bits per pixel,
// each colour 1 to 8 bits inside the pixel), else why not, for a message.
const char* fb_format_problem(const FbFormat& f);
// An RGB565 colour as a pixel of the format (channels widened by repeating
// their high bits, so white stays white), and back (narrowed by dropping low
// bits): the round trip gives every RGB565 value back.
uint32_t fb_pixel_from_rgb565(const FbFormat& f, uint16_t rgb565);
uint16_t fb_pixel_to_rgb565(const FbFormat& f, uint32_t pixel);

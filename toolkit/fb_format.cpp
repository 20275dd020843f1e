/*
 * Converts colours between the drawing code's RGB565 and a panel format described by each
 * channel's bit offset and length, and reports whether a format can be drawn. Each channel is
 * taken out with field, resized with widen and shifted to its offset, so any layout whose channels
 * hold 1 to 8 bits inside 16 or 32 bits works, swapped red and blue included.
 */
#include "fb_format.h"

namespace {

// Growing shifts the value up and ORs in copies of its top bits until all to bits are filled:
// 5-bit 0x10 to 8 bits gives 0x80 | 0x04 = 0x84, and 0x1f gives 0xff. Shrinking drops low bits, so
// shrinking a widened value gives it back.
uint32_t widen(uint32_t v, uint32_t from, uint32_t to) {
  if (to <= from) return v >> (from - to);
  uint32_t r = v << (to - from);
  for (uint32_t filled = from; filled < to; filled += from) r |= r >> from;
  return r & ((1u << to) - 1);
}

bool channel_fits(const FbChannel& c, int bpp) {
  return c.length >= 1 && c.length <= 8 && c.offset + c.length <= static_cast<uint32_t>(bpp);
}

uint32_t field(uint32_t pixel, const FbChannel& c) {
  return (pixel >> c.offset) & ((1u << c.length) - 1);
}

}  // namespace

FbFormat fb_format_xrgb8888() {
  FbFormat f;
  f.bits_per_pixel = 32;
  f.red = {16, 8};
  f.green = {8, 8};
  f.blue = {0, 8};
  return f;
}

bool fb_format_is_rgb565(const FbFormat& f) {
  return f.bits_per_pixel == 16 && f.red.offset == 11 && f.red.length == 5 &&
         f.green.offset == 5 && f.green.length == 6 && f.blue.offset == 0 && f.blue.length == 5;
}

const char* fb_format_problem(const FbFormat& f) {
  if (f.bits_per_pixel != 16 && f.bits_per_pixel != 32) return "only 16 and 32 bits per pixel are drawn";
  if (!channel_fits(f.red, f.bits_per_pixel) || !channel_fits(f.green, f.bits_per_pixel) ||
      !channel_fits(f.blue, f.bits_per_pixel)) {
    return "its colours are not 1 to 8 bits each inside the pixel (not a true-colour format)";
  }
  return nullptr;
}

uint32_t fb_pixel_from_rgb565(const FbFormat& f, uint16_t c) {
  return widen(c >> 11, 5, f.red.length) << f.red.offset |
         widen((c >> 5) & 0x3f, 6, f.green.length) << f.green.offset |
         widen(c & 0x1f, 5, f.blue.length) << f.blue.offset;
}

uint16_t fb_pixel_to_rgb565(const FbFormat& f, uint32_t p) {
  return static_cast<uint16_t>(widen(field(p, f.red), f.red.length, 5) << 11 |
                               widen(field(p, f.green), f.green.length, 6) << 5 |
                               widen(field(p, f.blue), f.blue.length, 5));
}

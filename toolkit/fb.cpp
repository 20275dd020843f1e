#include "fb.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "fb_device.h"
#include "fb_internal.h"
#include "fb_layout.h"

int screen_width = 320;
int screen_height = 240;
int fb_orientation = 1;

namespace {

FbDevice g_fb;
// Where drawing goes, in RGB565: the mapping itself on an RGB565 panel
// (rows g_stride pixels apart, padding included), else a copy of the panel
// that fb_flush turns into the panel's format.
uint16_t* g_pixels = nullptr;
long g_stride = 0;
std::size_t g_pixels_size = 0;  // bytes
unsigned long g_clears = 0;     // fb_open and fb_clear calls
std::vector<uint16_t> g_shadow;

inline uint16_t* pixel_at(int x, int y) {
  return g_pixels + fb_pixel_index(fb_orientation, g_stride, x, y);
}

// Distance in pixels between logical neighbours along x and along y.
inline long step_x() { return fb_orientation == 0 ? g_stride : 1; }
inline long step_y() { return fb_orientation == 0 ? -1 : g_stride; }

// The copy into a panel of another format, row by row past its padding.
void convert_shadow() {
  const FbFormat& f = g_fb.format;
  const uint16_t* src = g_shadow.data();
  for (int y = 0; y < g_fb.yres; ++y) {
    unsigned char* row = g_fb.base + static_cast<std::size_t>(y) * g_fb.line_length;
    // Copied byte-wise: a row length need not keep the pixels aligned.
    if (f.bits_per_pixel == 32) {
      for (int x = 0; x < g_fb.xres; ++x, row += 4) {
        const uint32_t v = fb_pixel_from_rgb565(f, fb_to_le16(*src++));
        std::memcpy(row, &v, 4);
      }
    } else {
      for (int x = 0; x < g_fb.xres; ++x, row += 2) {
        const uint16_t v =
            fb_to_le16(static_cast<uint16_t>(fb_pixel_from_rgb565(f, fb_to_le16(*src++))));
        std::memcpy(row, &v, 2);
      }
    }
  }
}

inline void order(int& a, int& b) {
  if (a > b) {
    int t = a;
    a = b;
    b = t;
  }
}

// n pixels from p on, step pixels apart. Neighbouring pixels are filled a
// word (two pixels) at a time, eight words per turn: rows of the landscape
// panel are most of every screen.
inline void run(uint16_t* p, long n, long step, int colour) {
  const uint16_t v = fb_to_le16(static_cast<uint16_t>(colour));
  if (step != 1) {
    for (long i = 0; i < n; ++i, p += step) *p = v;
    return;
  }
  if (n > 0 && (reinterpret_cast<uintptr_t>(p) & 2) != 0) {
    *p++ = v;
    --n;
  }
  // The framebuffer is pixels everywhere else: words that may alias them.
  using Word = uint32_t __attribute__((may_alias));
  const Word pair = static_cast<uint32_t>(v) << 16 | v;
  Word* w = reinterpret_cast<Word*>(p);
#if defined(__arm__) && !defined(__thumb__)
  // Four words a store-multiple, a quarter of the instructions of single
  // stores, and bursts on the ARM9's bus: the screen clears and the panel
  // fills are most of the pixels a screen writes.
  if (n >= 32) {
    register uint32_t r4 asm("r4") = pair;
    register uint32_t r5 asm("r5") = pair;
    register uint32_t r6 asm("r6") = pair;
    register uint32_t r7 asm("r7") = pair;
    for (; n >= 32; n -= 32) {
      asm volatile(
          "stmia %0!, {%1, %2, %3, %4}\n\t"
          "stmia %0!, {%1, %2, %3, %4}\n\t"
          "stmia %0!, {%1, %2, %3, %4}\n\t"
          "stmia %0!, {%1, %2, %3, %4}"
          : "+r"(w)
          : "r"(r4), "r"(r5), "r"(r6), "r"(r7)
          : "memory");
    }
  }
#endif
  for (; n >= 16; n -= 16, w += 8) {
    w[0] = pair;
    w[1] = pair;
    w[2] = pair;
    w[3] = pair;
    w[4] = pair;
    w[5] = pair;
    w[6] = pair;
    w[7] = pair;
  }
  for (; n >= 2; n -= 2) *w++ = pair;
  if (n > 0) *reinterpret_cast<uint16_t*>(w) = v;
}

}  // namespace

void fb_open() {
  ++g_clears;
  fb_device_close(g_fb);
  g_pixels = nullptr;
  g_stride = 0;
  g_pixels_size = 0;
  g_shadow.clear();
  g_fb = fb_device_open();
  if (g_fb.base) {
    if (fb_format_is_rgb565(g_fb.format) && g_fb.line_length % 2 == 0) {
      g_pixels = reinterpret_cast<uint16_t*>(g_fb.base);
      g_stride = g_fb.line_length / 2;
      g_pixels_size = g_fb.size;
    } else {
      g_shadow.assign(static_cast<std::size_t>(g_fb.xres) * g_fb.yres, 0);
      g_pixels = g_shadow.data();
      g_stride = g_fb.xres;
      g_pixels_size = g_shadow.size() * 2;
    }
  }
  if (g_fb.fd < 0) return;
  fb_orientation = fb_orientation_of(g_fb.xres, g_fb.yres);
  screen_width = fb_orientation != 0 ? g_fb.xres : g_fb.yres;
  screen_height = fb_orientation != 0 ? g_fb.yres : g_fb.xres;
}

unsigned long fb_clear_count() { return g_clears; }

void fb_clear(int colour) {
  ++g_clears;
  if (!g_pixels) return;
  // The word-wide run is quicker than the C library's memset on the device.
  run(g_pixels, static_cast<long>(g_pixels_size / 2), 1, colour);
}

void fb_flush() {
  if (!g_shadow.empty()) convert_shadow();
  fb_device_sync(g_fb);
}

// Pixels outside the logical screen are dropped: long titles and masks reach
// past the edges, and nothing may land outside the mapping.
void put_pixel(int x, int y, int colour) {
  if (!g_pixels || x < 0 || y < 0 || x >= screen_width || y >= screen_height) return;
  *pixel_at(x, y) = fb_to_le16(static_cast<uint16_t>(colour));
}

void draw_hline(int x0, int x1, int y, int colour) {
  order(x0, x1);
  if (!g_pixels || y < 0 || y >= screen_height || x1 < 0 || x0 >= screen_width) return;
  if (x0 < 0) x0 = 0;
  if (x1 >= screen_width) x1 = screen_width - 1;
  run(pixel_at(x0, y), x1 - x0 + 1, step_x(), colour);
}

void draw_vline(int x, int y0, int y1, int colour) {
  order(y0, y1);
  if (!g_pixels || x < 0 || x >= screen_width || y1 < 0 || y0 >= screen_height) return;
  if (y0 < 0) y0 = 0;
  if (y1 >= screen_height) y1 = screen_height - 1;
  run(pixel_at(x, y0), y1 - y0 + 1, step_y(), colour);
}

// Truncating rasteriser: the minor coordinate is start + d_minor * step /
// d_major, the quotient truncated toward zero, so a line and its reverse
// plot the same pixels. Only the steps that can reach the screen are walked.
void draw_line(int x0, int y0, int x1, int y1, int colour) {
  if (x0 == x1) {
    draw_vline(x0, y0, y1, colour);
    return;
  }
  if (y0 == y1) {
    draw_hline(x0, x1, y0, colour);
    return;
  }
  int64_t dx = static_cast<int64_t>(x1) - x0;
  int64_t dy = static_cast<int64_t>(y1) - y0;
  if ((dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy)) {
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      dx = -dx;
      dy = -dy;
    }
    int64_t from = x0 < 0 ? 0 : x0;
    int64_t to = x1 >= screen_width ? screen_width - 1 : x1;
    for (int64_t x = from; x <= to; ++x) {
      put_pixel(static_cast<int>(x), static_cast<int>(y0 + dy * (x - x0) / dx), colour);
    }
  } else {
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      dx = -dx;
      dy = -dy;
    }
    int64_t from = y0 < 0 ? 0 : y0;
    int64_t to = y1 >= screen_height ? screen_height - 1 : y1;
    for (int64_t y = from; y <= to; ++y) {
      put_pixel(static_cast<int>(x0 + dx * (y - y0) / dy), static_cast<int>(y), colour);
    }
  }
}

void draw_rect(int x0, int y0, int x1, int y1, int colour) {
  order(x0, x1);
  order(y0, y1);
  draw_hline(x0, x1, y0, colour);
  draw_hline(x0, x1, y1, colour);
  draw_vline(x0, y0, y1, colour);
  draw_vline(x1, y0, y1, colour);
}

void fill_rect(int x0, int y0, int x1, int y1, int colour) {
  order(x0, x1);
  order(y0, y1);
  if (y0 < 0) y0 = 0;
  if (y1 >= screen_height) y1 = screen_height - 1;
  for (int y = y0; y <= y1; ++y) draw_hline(x0, x1, y, colour);
}

// Three pixels cut from each end of the outer rows, one from each end of the
// two rows next to them.
void fill_round_rect(int x0, int y0, int x1, int y1, int colour) {
  order(x0, x1);
  order(y0, y1);
  const int64_t xa = x0, xb = x1, ya = y0, yb = y1;
  auto row = [colour](int64_t from, int64_t to, int64_t y) {
    if (y < 0 || y >= screen_height) return;
    if (from > to) std::swap(from, to);
    if (to < 0 || from >= screen_width) return;
    if (from < 0) from = 0;
    if (to >= screen_width) to = screen_width - 1;
    draw_hline(static_cast<int>(from), static_cast<int>(to), static_cast<int>(y),
               colour);
  };
  row(xa + 3, xb - 3, ya);
  row(xa + 1, xb - 1, ya + 1);
  row(xa + 1, xb - 1, ya + 2);
  row(xa + 1, xb - 1, yb - 2);
  row(xa + 1, xb - 1, yb - 1);
  row(xa + 3, xb - 3, yb);
  for (int64_t y = ya + 3 < 0 ? 0 : ya + 3; y <= yb - 3 && y < screen_height; ++y) {
    row(xa, xb, y);
  }
}

void fill_circle(int cx, int cy, int r, int colour) {
  // Columns left of the screen or right of it are skipped, not walked.
  const int64_t first = cx >= screen_width ? int64_t{cx} - (screen_width - 1) : (cx < 0 ? -int64_t{cx} : 0);
  for (int64_t i = first; i <= r; ++i) {
    const int64_t left = cx - i, right = cx + i;
    if (left < 0 && right >= screen_width) break;  // both columns off screen from here on
    const int64_t rr = static_cast<int64_t>(r) * r - i * i;
    const int64_t h = static_cast<int64_t>(std::sqrt(static_cast<double>(rr)));
    const int64_t top = cy - h, bottom = cy + h;
    if (bottom < 0 || top >= screen_height) continue;
    const int t = static_cast<int>(top < 0 ? 0 : top);
    const int b = static_cast<int>(bottom >= screen_height ? screen_height - 1 : bottom);
    if (left >= 0 && left < screen_width) draw_vline(static_cast<int>(left), t, b, colour);
    if (i != 0 && right >= 0 && right < screen_width) {
      draw_vline(static_cast<int>(right), t, b, colour);
    }
  }
}

void fb_draw_mask(const unsigned char* const* rows, int w, int h, int x, int y, int colour) {
  if (!g_pixels) return;
  // Clip the cell once; inside it every pixel is on screen.
  const int k0 = x < 0 ? -x : 0, r0 = y < 0 ? -y : 0;
  const int k1 = x + w > screen_width ? screen_width - x : w;
  const int r1 = y + h > screen_height ? screen_height - y : h;
  if (k0 >= k1 || r0 >= r1) return;
  const uint16_t v = fb_to_le16(static_cast<uint16_t>(colour));
  const long sx = step_x(), sy = step_y();
  uint16_t* line = pixel_at(x + k0, y + r0);
  // Most of a glyph is background: four mask bytes that are all zero are
  // passed over with one word read.
  using Word = uint32_t __attribute__((may_alias));
  for (int r = r0; r < r1; ++r, line += sy) {
    const unsigned char* src = rows[r];
    uint16_t* p = line;
    int k = k0;
    for (; k < k1 && (reinterpret_cast<uintptr_t>(src + k) & 3) != 0; ++k, p += sx) {
      if (src[k]) *p = v;
    }
    for (; k + 4 <= k1; k += 4, p += 4 * sx) {
      if (*reinterpret_cast<const Word*>(src + k) == 0) continue;
      if (src[k]) p[0] = v;
      if (src[k + 1]) p[sx] = v;
      if (src[k + 2]) p[2 * sx] = v;
      if (src[k + 3]) p[3 * sx] = v;
    }
    for (; k < k1; ++k, p += sx) {
      if (src[k]) *p = v;
    }
  }
}

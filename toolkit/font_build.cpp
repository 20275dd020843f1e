#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "font_data.h"

namespace {

[[noreturn]] void out_of_memory(const char* message) {
  std::puts(message);
  std::fflush(stdout);
  std::exit(1);
}

// a * b * c bytes, or null when that does not fit in memory (on a 32-bit
// device the product would wrap and allocate too little).
void* checked_alloc(std::size_t a, int b, std::size_t c) {
  if (b <= 0) return nullptr;
  const unsigned long long total = static_cast<unsigned long long>(a) * b * c;
  if (total > SIZE_MAX / 2) return nullptr;
  return std::malloc(static_cast<std::size_t>(total));
}

}  // namespace

// All row references of a font in one block and all its rows in another: the
// same layout as a block per row, without the allocator's overhead per row.
Font font_build(int width, int height, GlyphRenderer render) {
  Font font = {};
  font.width = width;
  font.height = height;
  auto** refs = static_cast<unsigned char**>(checked_alloc(256, height, sizeof(unsigned char*)));
  if (!refs) out_of_memory("Failed to allocate bitmap");
  auto* pixels = static_cast<unsigned char*>(checked_alloc(256, height, width));
  if (!pixels) out_of_memory("Failed to allocate r1");
  for (int c = 0; c < 256; ++c) {
    unsigned char* cell = pixels + static_cast<std::size_t>(c) * height * width;
    render(static_cast<unsigned char>(c), cell);
    font.glyphs[c] = refs + static_cast<std::size_t>(c) * height;
    for (int r = 0; r < height; ++r) font.glyphs[c][r] = cell + static_cast<std::size_t>(r) * width;
  }
  return font;
}

void render_8x16(unsigned char ch, unsigned char* cell) {
  for (int r = 0; r < 16; ++r) {
    for (int k = 0; k < 8; ++k) cell[r * 8 + k] = (kFont8x16Rows[ch][r] >> (7 - k)) & 1;
  }
}

void scale2x(const unsigned char* src, int w, int h, unsigned char* dst) {
  // Beyond the cell the edge pixel repeats, so blocks and box-drawing lines
  // that reach the cell's edge still join their neighbours.
  auto at = [&](int x, int y) -> unsigned char {
    x = x < 0 ? 0 : (x >= w ? w - 1 : x);
    y = y < 0 ? 0 : (y >= h ? h - 1 : y);
    return src[y * w + x];
  };
  const int dw = 2 * w;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned char p = at(x, y), up = at(x, y - 1), right = at(x + 1, y),
                          left = at(x - 1, y), down = at(x, y + 1);
      unsigned char* o = dst + (2 * y) * dw + 2 * x;
      o[0] = (left == up && left != down && up != right) ? up : p;
      o[1] = (up == right && up != left && right != down) ? right : p;
      o[dw] = (down == left && down != right && left != up) ? left : p;
      o[dw + 1] = (right == down && right != up && down != left) ? down : p;
    }
  }
}

#include "font_data.h"

namespace {

// Scale2x to 16 x 32, then every pixel doubled horizontally: the large
// readouts get sloped diagonals and round curves instead of 4 x 2 steps.
constexpr void render_32x32(unsigned char ch, unsigned char* cell) {
  unsigned char g[16 * 8] = {};
  unsigned char s[32 * 16] = {};
  render_8x16(ch, g);
  scale2x(g, 8, 16, s);
  for (int i = 0; i < 32 * 16; ++i) cell[2 * i] = cell[2 * i + 1] = s[i];
}

constexpr GlyphCells<32, 32> kCells = render_cells<32, 32>(render_32x32);
constexpr GlyphRowTable<32, 32> kRows = row_table(kCells);

}  // namespace

Font font32x32 = font_of(kRows);

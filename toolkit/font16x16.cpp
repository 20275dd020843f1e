/*
 * Builds the 16 x 16 font at compile time from the 8 x 16 glyphs, with each pixel written twice
 * side by side.
 */
#include "font_data.h"

namespace {

// Every pixel doubled horizontally.
constexpr void render_16x16(unsigned char ch, unsigned char* cell) {
  unsigned char g[16 * 8] = {};
  render_8x16(ch, g);
  for (int i = 0; i < 16 * 8; ++i) cell[2 * i] = cell[2 * i + 1] = g[i];
}

constexpr GlyphCells<16, 16> kCells = render_cells<16, 16>(render_16x16);
constexpr GlyphRowTable<16, 16> kRows = row_table(kCells);

}  // namespace

Font font16x16 = font_of(kRows);

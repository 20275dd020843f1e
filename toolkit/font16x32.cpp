/*
 * Builds the 16 x 32 font at compile time from the 8 x 16 glyphs: output row r, column k reads
 * source row r / 2, column k / 2.
 */
#include "font_data.h"

namespace {

// Every pixel doubled in both directions.
constexpr void render_16x32(unsigned char ch, unsigned char* cell) {
  unsigned char g[16 * 8] = {};
  render_8x16(ch, g);
  for (int r = 0; r < 32; ++r) {
    for (int k = 0; k < 16; ++k) cell[r * 16 + k] = g[(r / 2) * 8 + k / 2];
  }
}

constexpr GlyphCells<16, 32> kCells = render_cells<16, 32>(render_16x32);
constexpr GlyphRowTable<16, 32> kRows = row_table(kCells);

}  // namespace

Font font16x32 = font_of(kRows);

/*
 * The 8 x 16 font, its glyph table evaluated at compile time.
 */
#include "font_data.h"

namespace {

constexpr GlyphCells<8, 16> kCells = render_cells<8, 16>(render_8x16);
constexpr GlyphRowTable<8, 16> kRows = row_table(kCells);

}  // namespace

Font font8x16 = font_of(kRows);

// Making the fonts: the constant 8 x 16 glyph table and the derivations of
// the larger fonts from it, evaluated by the compiler into constant tables
// (they are the same bytes every time). Internal to the toolkit.
#pragma once

#include "font.h"
#include "font8x16_rows.h"

// Renders glyph ch into a cell of width x height bytes, 1 for ink.
using GlyphRenderer = void (*)(unsigned char ch, unsigned char* cell);

// A font of width x height cells whose glyphs render draws, on the heap.
// Each glyph gets its own rows. Out of memory: prints "Failed to allocate
// bitmap" (row table) or "Failed to allocate r1" (glyph rows) and exits
// with status 1.
Font font_build(int width, int height, GlyphRenderer render);

// The 8 x 16 glyph as it stands.
constexpr void render_8x16(unsigned char ch, unsigned char* cell) {
  for (int r = 0; r < 16; ++r) {
    for (int k = 0; k < 8; ++k) cell[r * 8 + k] = (kFont8x16Rows[ch][r] >> (7 - k)) & 1;
  }
}

// src (w x h bytes) enlarged to 2w x 2h by Scale2x: each pixel becomes four,
// and a corner takes the colour of its two outer neighbours where they agree
// and the stroke continues diagonally, so stair steps become slopes. The
// cell's edge pixels repeat beyond it, so blocks and box-drawing lines that
// reach the cell's edge still join their neighbours.
constexpr void scale2x(const unsigned char* src, int w, int h, unsigned char* dst) {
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

// The pixels of all 256 glyphs, glyph after glyph, row after row.
template <int W, int H>
struct alignas(16) GlyphCells {
  unsigned char pixels[256][W * H];
};

template <int W, int H>
struct GlyphRowTable {
  const unsigned char* rows[256][H];
};

template <int W, int H>
constexpr GlyphCells<W, H> render_cells(GlyphRenderer render) {
  GlyphCells<W, H> cells{};
  for (int c = 0; c < 256; ++c) render(static_cast<unsigned char>(c), cells.pixels[c]);
  return cells;
}

// Row references into cells, which must be a constant of static storage.
template <int W, int H>
constexpr GlyphRowTable<W, H> row_table(const GlyphCells<W, H>& cells) {
  GlyphRowTable<W, H> table{};
  for (int c = 0; c < 256; ++c) {
    for (int r = 0; r < H; ++r) table.rows[c][r] = cells.pixels[c] + r * W;
  }
  return table;
}

template <int W, int H>
constexpr Font font_of(const GlyphRowTable<W, H>& table) {
  Font font{};
  font.width = W;
  font.height = H;
  for (int c = 0; c < 256; ++c) font.glyphs[c] = table.rows[c];
  return font;
}

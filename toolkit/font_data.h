// Building the fonts: the constant 8 x 16 glyph table and the derivations of
// the larger fonts from it. Internal to the toolkit.
#pragma once

#include "font.h"

// The code page 437 VGA shapes, one byte per row, bit 7 the leftmost pixel.
// Constant data, so a font built by a static constructor in any translation
// unit can read it whatever the order of construction.
extern const unsigned char kFont8x16Rows[256][16];

// Renders glyph ch into a cell of width x height bytes, 1 for ink.
using GlyphRenderer = void (*)(unsigned char ch, unsigned char* cell);

// A font of width x height cells whose glyphs render draws. Each glyph gets
// its own rows. Out of memory: prints "Failed to allocate bitmap" (row
// table) or "Failed to allocate r1" (glyph rows) and exits with status 1.
Font font_build(int width, int height, GlyphRenderer render);

// The 8 x 16 glyph as it stands.
void render_8x16(unsigned char ch, unsigned char* cell);
// src (w x h bytes) enlarged to 2w x 2h by Scale2x: each pixel becomes four,
// and a corner takes the colour of its two outer neighbours where they agree
// and the stroke continues diagonally, so stair steps become slopes. The
// cell's edge pixels repeat beyond it.
void scale2x(const unsigned char* src, int w, int h, unsigned char* dst);

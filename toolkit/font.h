// Fixed-cell bitmap fonts of 256 glyphs (code page 437 shapes), one byte
// per pixel, in constant tables.
#pragma once

struct Font {
  int width;    // cell width and horizontal advance, pixels
  int height;   // cell height and line advance, pixels
  const unsigned char* const* glyphs[256];  // glyphs[c][row][column], non-zero = ink
};

extern Font font8x16;   // both programs
extern Font font16x16;  // askbox
extern Font font16x32;  // selvaro
extern Font font32x32;  // selvaro

// Glyph of byte ch with its top-left corner at (x, y); background untouched.
void draw_glyph(const Font& font, unsigned char ch, int x, int y, int colour);
// Left to right, wrapping to column 0 of the next line at the right edge.
void draw_text(const Font& font, const char* s, int x, int y, int colour);
// Like draw_text; a newline or a backslash starts a new line at column 0.
void draw_text_lines(const Font& font, const char* s, int x, int y, int colour);

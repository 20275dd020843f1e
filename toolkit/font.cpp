#include "font.h"

#include "fb.h"
#include "fb_internal.h"

void draw_glyph(const Font& font, unsigned char ch, int x, int y, int colour) {
  const unsigned char* const* rows = font.glyphs[ch];
  if (!rows) return;  // a font not built (yet) draws nothing
  fb_draw_mask(rows, font.width, font.height, x, y, colour);
}

// The wrap goes back to column 0, decided after each glyph from the advanced
// x; a glyph is never split or moved.
void draw_text(const Font& font, const char* s, int x, int y, int colour) {
  for (; *s; ++s) {
    draw_glyph(font, static_cast<unsigned char>(*s), x, y, colour);
    x += font.width;
    if (x >= screen_width) {
      y += font.height;
      x = 0;
    }
  }
}

void draw_text_lines(const Font& font, const char* s, int x, int y, int colour) {
  for (; *s; ++s) {
    const unsigned char ch = static_cast<unsigned char>(*s);
    const bool brk = ch == '\n' || ch == '\\';
    if (!brk) draw_glyph(font, ch, x, y, colour);
    x += font.width;
    if (x >= screen_width || brk) {
      y += font.height;
      x = 0;
    }
  }
}

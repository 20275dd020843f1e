#include "font_data.h"

namespace {

// Every pixel doubled horizontally.
void render_16x16(unsigned char ch, unsigned char* cell) {
  unsigned char g[16 * 8];
  render_8x16(ch, g);
  for (int i = 0; i < 16 * 8; ++i) cell[2 * i] = cell[2 * i + 1] = g[i];
}

}  // namespace

Font font16x16 = font_build(16, 16, render_16x16);

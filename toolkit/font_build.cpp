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
    unsigned char** rows = refs + static_cast<std::size_t>(c) * height;
    for (int r = 0; r < height; ++r) rows[r] = cell + static_cast<std::size_t>(r) * width;
    font.glyphs[c] = rows;
  }
  return font;
}

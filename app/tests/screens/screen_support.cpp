/*
 * Test helpers that turn fix lines into records through read_fix_line and read text and colours
 * back from a captured RGB565 screen. Text is matched cell by cell against the font's glyphs,
 * colours are gathered as a sorted set, and a capture can be written out as PNG.
 */
#include "screen_support.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>

#ifdef SELVARO_HAVE_PNG
#include "png_image.h"
#endif

FixRecord fix_from_line(const std::string& line) {
  FixRecord fix;
  // fmemopen lets the file parser read the string directly; a failed open or parse throws.
  std::FILE* f = fmemopen(const_cast<char*>(line.data()), line.size(), "r");
  if (f == nullptr || read_fix_line(f, fix) != 0) throw std::runtime_error("bad fix line");
  std::fclose(f);
  return fix;
}

bool shows_text(const ScreenCapture& shot, const Font& font, const std::string& text, int x,
                int y, int colour, int rows, int background) {
  // rows = 0 checks full glyph height; a smaller value checks only the top rows, so drawing below
  // the text is ignored.
  const int height = rows > 0 ? rows : font.height;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char* const* glyph = font.glyphs[static_cast<unsigned char>(text[i])];
    const int left = x + static_cast<int>(i) * font.width;
    for (int r = 0; r < height; ++r) {
      for (int k = 0; k < font.width; ++k) {
        const int px = left + k;
        const int py = y + r;
        // Cells past the right or bottom edge are skipped, so text clipped by the screen can still
        // match.
        if (px >= shot.width || py >= shot.height) continue;
        // Masked to 16 bits to compare with the RGB565 pixels; ink pixels must equal colour and
        // the rest must equal background.
        const int expected = (glyph[r][k] != 0 ? colour : background) & 0xffff;
        if (shot.at(px, py) != expected) return false;
      }
    }
  }
  return true;
}

std::string colours_in(const ScreenCapture& shot, int x0, int y0, int x1, int y1) {
  // A std::set keeps each colour once in ascending order, e.g. "0000 7bef".
  std::set<unsigned> found;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) found.insert(shot.at(x, y));
  }
  std::string out;
  char hex[8];
  for (unsigned c : found) {
    std::snprintf(hex, sizeof hex, "%s%04x", out.empty() ? "" : " ", c);
    out += hex;
  }
  return out;
}

void save_shot(const ScreenCapture& shot, const std::string& name) {
#ifdef SELVARO_HAVE_PNG
  const char* dir = std::getenv("SELVARO_SHOTS");
  // With SELVARO_SHOTS unset or empty nothing is written.
  if (dir == nullptr || dir[0] == '\0') return;
  png_write_rgb565(std::string(dir) + "/" + name + ".png", shot.pixels.data(), shot.width,
                   shot.height);
#else
  (void)shot;
  (void)name;
#endif
}

/*
 * Checks the four bitmap fonts against the 8x16 row table and the drawing calls that use them.
 * font8x16 must copy the table bit for bit, and font16x16 and font16x32 must be pixel-doubled
 * copies of it. font32x32 must equal a scale2x pass over the 8x16 rendering. The drawing tests
 * draw through draw_glyph, draw_text and draw_text_lines onto a TestScreen, then compare the
 * capture with expected rectangles or pixel counts. A death test calls font_build with huge cells
 * and reads the message it printed to standard output.
 */
#include "font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fb.h"
#include "font_data.h"
#include "screen.h"
#include "temp_root.h"

namespace {

// Every row of this glyph is fully inked in these shapes, so each drawn copy fills its whole cell
// rectangle; the wrap tests rely on this.
constexpr unsigned char kFullBlock = 0xdb;

// expect_lit_rects compares this count with the summed rectangle areas, so the rectangles must not
// overlap or the area would be counted twice.
std::size_t count_lit(const ScreenCapture& s) {
  std::size_t n = 0;
  for (uint16_t p : s.pixels) n += p != 0;
  return n;
}

// Every pixel of the rectangle lit, and nothing else.
void expect_lit_rects(const ScreenCapture& s, std::vector<std::vector<int>> rects) {
  std::size_t area = 0;
  for (auto& r : rects) {
    // Rectangles are x0, y0, x1, y1 with both ends included: {0, 10, 319, 25} covers 320 x 16 =
    // 5120 pixels.
    area += static_cast<std::size_t>(r[2] - r[0] + 1) * (r[3] - r[1] + 1);
    for (int y = r[1]; y <= r[3]; ++y)
      for (int x = r[0]; x <= r[2]; ++x) ASSERT_NE(s.at(x, y), 0) << x << "," << y;
  }
  // Each pixel inside is known to be lit, so an equal total proves that nothing outside the
  // rectangles is lit.
  EXPECT_EQ(count_lit(s), area);
}

// Glyphs are indexed by character, then row, then column; any nonzero byte is ink.
bool ink(const Font& f, int ch, int r, int k) { return f.glyphs[ch][r][k] != 0; }

TEST(Font, CellsAndDerivationsFromTheVgaShapes) {
  EXPECT_EQ(font8x16.width, 8);
  EXPECT_EQ(font8x16.height, 16);
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    for (int r = 0; r < 16; ++r) {
      for (int k = 0; k < 8; ++k) {
        // Bit 7 of a row byte is the leftmost column, so column k reads bit 7 - k; a row byte of
        // 0x18 inks columns 3 and 4.
        const bool on = (kFont8x16Rows[c][r] >> (7 - k)) & 1;
        ASSERT_EQ(ink(font8x16, c, r, k), on);
        // font16x16 doubles horizontally, font16x32 in both directions.
        ASSERT_EQ(ink(font16x16, c, r, 2 * k), on);
        ASSERT_EQ(ink(font16x16, c, r, 2 * k + 1), on);
        // Source pixel (r, k) becomes the 2 x 2 block at rows 2r and 2r+1 and columns 2k and 2k+1.
        for (int dr = 0; dr < 2; ++dr)
          for (int dk = 0; dk < 2; ++dk) ASSERT_EQ(ink(font16x32, c, 2 * r + dr, 2 * k + dk), on);
      }
    }
  }
}

// The smoothing of font32x32 only moves the border between ink and
// background of the plain 4 x 2 enlargement; it never invents or erases
// strokes.
TEST(Font, LargeFontSmoothsOnlyAlongEdges) {
  ASSERT_EQ(font32x32.width, 32);
  ASSERT_EQ(font32x32.height, 32);
  // Each source pixel spans four columns and two rows here, so pixel (5, 13) reads source row 2,
  // column 3.
  auto plain = [](int c, int r, int k) -> bool {
    r = r < 0 ? 0 : (r > 31 ? 31 : r);  // the cell's edge repeats beyond it
    k = k < 0 ? 0 : (k > 31 ? 31 : k);
    return (kFont8x16Rows[c][r / 2] >> (7 - k / 4)) & 1;
  };
  int changed_digits = 0;
  for (int c = 0; c < 256; ++c) {
    for (int r = 0; r < 32; ++r) {
      for (int k = 0; k < 32; ++k) {
        // A pixel that differs from the plain enlargement must have a 3 x 3 neighbour of the other
        // value in the plain image, or smoothing has made or removed ink away from any border.
        if (ink(font32x32, c, r, k) == plain(c, r, k)) continue;
        if (c >= '0' && c <= '9') ++changed_digits;
        bool at_edge = false;
        for (int dr = -1; dr <= 1; ++dr)
          for (int dk = -1; dk <= 1; ++dk)
            at_edge |= plain(c, r + dr, k + dk) != plain(c, r, k);
        ASSERT_TRUE(at_edge) << "glyph " << c << " row " << r << " column " << k;
      }
    }
  }
  // Without this count, a font32x32 equal to the plain enlargement would pass the edge check with
  // no changes at all.
  EXPECT_GT(changed_digits, 50);  // the digits' curves are actually smoothed
  for (int r = 0; r < 32; ++r)
    for (int k = 0; k < 32; ++k) ASSERT_TRUE(ink(font32x32, kFullBlock, r, k));
}

// The compiler made the large font's table: the same bytes as the
// derivation run now.
TEST(Font, LargeFontTableIsTheDerivation) {
  for (int c = 0; c < 256; ++c) {
    unsigned char g[16 * 8];
    unsigned char s[32 * 16];
    render_8x16(static_cast<unsigned char>(c), g);
    scale2x(g, 8, 16, s);
    // scale2x turns the 8 x 16 render into 16 columns by 32 rows. Each of its pixels then fills
    // two adjacent columns, so column k reads s at row stride 16, column k / 2.
    for (int r = 0; r < 32; ++r) {
      for (int k = 0; k < 32; ++k) ASSERT_EQ(font32x32.glyphs[c][r][k], s[r * 16 + k / 2]) << c;
    }
  }
}

TEST(Font, BlankGlyphsChangeNoPixel) {
  TestScreen screen;
  for (const Font* f : {&font8x16, &font16x16, &font16x32, &font32x32}) {
    // Codes 0, 32 and 255 have no ink in any of the four fonts, so drawing them must leave the
    // cleared screen dark.
    for (unsigned char c : {0, 32, 255}) draw_glyph(*f, c, 100, 100, 0xffff);
  }
  EXPECT_EQ(count_lit(screen.shot()), 0u);
}

TEST(Font, DegreeSignAtF8) {
  TestScreen screen;
  // Where char is signed this byte is negative; the degree shape below shows that draw_text still
  // takes it as glyph 248.
  draw_text(font8x16, "\xf8", 10, 20, 0xffe0);  // a byte above 127 in a plain char
  ScreenCapture s = screen.shot();
  const char* rows[] = {"........", "..###...", ".##.##..", ".##.##..", "..###...", "........"};
  for (int r = 0; r < 6; ++r)
    for (int k = 0; k < 8; ++k)
      EXPECT_EQ(s.at(10 + k, 20 + r) == 0xffe0, rows[r][k] == '#') << r << "," << k;
  // The six rows above hold 3 + 4 + 4 + 3 = 14 inked pixels, so an equal total means no ink lies
  // in the rows below them.
  EXPECT_EQ(count_lit(s), 14u);
}

TEST(Font, TextWrapsToColumnZeroAfterTheRightEdge) {
  {
    TestScreen screen;
    // Forty glyphs of width 8 exactly fill columns 0..319. The 41st moves to x = 0, one cell
    // height (16) lower, at rows 26..41.
    std::string text(41, static_cast<char>(kFullBlock));
    draw_text(font8x16, text.c_str(), 0, 10, 0xffff);
    expect_lit_rects(screen.shot(), {{0, 10, 319, 25}, {0, 26, 7, 41}});
  }
  {
    TestScreen screen;  // the second glyph ends on the last column, the third wraps
    // The second glyph covers columns 304..319. The third would start at 320, so it goes to x = 0,
    // y = 50 + 16 = 66.
    draw_text(font16x16, "\xdb\xdb\xdb", 288, 50, 0xffff);
    expect_lit_rects(screen.shot(), {{288, 50, 319, 65}, {0, 66, 15, 81}});
  }
  {
    TestScreen screen;  // a glyph crossing the right edge is clipped, not moved
    draw_text(font8x16, "\xdb\xdb", 316, 0, 0xffff);
    expect_lit_rects(screen.shot(), {{316, 0, 319, 15}, {0, 16, 7, 31}});
  }
}

TEST(Font, BackslashAndNewlineBreakLines) {
  TestScreen screen;
  // The backslash starts a new line at x = 0, not back at x = 40, 16 rows lower. The reference is
  // then drawn glyph by glyph on the same cleared screen.
  draw_text_lines(font8x16, "ab\\cd", 40, 20, 0xffff);
  ScreenCapture text = screen.shot();
  fb_clear(0);
  draw_glyph(font8x16, 'a', 40, 20, 0xffff);
  draw_glyph(font8x16, 'b', 48, 20, 0xffff);
  draw_glyph(font8x16, 'c', 0, 36, 0xffff);
  draw_glyph(font8x16, 'd', 8, 36, 0xffff);
  EXPECT_EQ(text.pixels, screen.shot().pixels);

  fb_clear(0);
  draw_text_lines(font8x16, "\xdb\n\xdb", 300, 0, 0xffff);
  expect_lit_rects(screen.shot(), {{300, 0, 307, 15}, {0, 16, 7, 31}});
}

TEST(Font, DrawsOverAnythingLeavingTheBackgroundAlone) {
  TestScreen screen;
  // A nonzero background would expose any write of background pixels by draw_glyph.
  fb_clear(0x001f);
  draw_glyph(font8x16, 'I', 0, 0, 0xffff);
  ScreenCapture s = screen.shot();
  for (int r = 0; r < 16; ++r)
    for (int k = 0; k < 8; ++k)
      EXPECT_EQ(s.at(k, r), ((kFont8x16Rows['I'][r] >> (7 - k)) & 1) ? 0xffff : 0x001f);
}

#if !defined(__SANITIZE_ADDRESS__)
// Out of memory while building: the message on standard output, status 1.
TEST(FontDeathTest, OutOfMemoryMessages) {
  TempRoot root;
  const std::string out = root.path("/out");
  struct Case {
    int width, height;
    const char* message;
  } cases[] = {{8, 1 << 30, "Failed to allocate bitmap\n"}, {1 << 30, 1, "Failed to allocate r1\n"}};
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          if (!std::freopen(out.c_str(), "w", stdout)) std::_Exit(9);
          font_build(c.width, c.height, render_8x16);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(root.read_file("/out"), c.message);
  }
}
#endif

}  // namespace

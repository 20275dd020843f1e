#include "fb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fb_format.h"
#include "font.h"
#include "screen.h"
#include "temp_root.h"

namespace {

// A framebuffer stand-in of the given panel size, opened.
struct Panel {
  TempRoot root;
  int xres, yres;

  Panel(int x = 320, int y = 240) : xres(x), yres(y) {
    // Two bytes per pixel, all zero, so the panel starts black.
    root.write_file("/dev/fb", std::string(static_cast<std::size_t>(x) * y * 2, '\0'));
    root.write_file("/dev/fb.geometry", std::to_string(x) + " " + std::to_string(y) + "\n");
    fb_open();
  }
  std::string bytes() const { return root.read_file("/dev/fb"); }
  // Panel pixel at byte offset o.
  int at(std::size_t o) const {
    std::string b = bytes();
    // Little-endian: the low byte comes first.
    return static_cast<unsigned char>(b[o]) | static_cast<unsigned char>(b[o + 1]) << 8;
  }
  ScreenCapture screen() const { return read_screen(root); }
};

// Logical pixels set to non-zero, as "x,y" strings in row order.
std::vector<std::string> lit(const ScreenCapture& s) {
  std::vector<std::string> out;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (s.at(x, y)) out.push_back(std::to_string(x) + "," + std::to_string(y));
  return out;
}

std::size_t count_lit(const ScreenCapture& s) { return lit(s).size(); }

TEST(Fb, PixelOffsetsOnEachPanel) {
  // Portrait offsets follow x * 240 + 239 - y: logical (10, 20) is panel pixel 10 * 240 + 219, and
  // its byte offset is twice that.
  struct Case {
    int xres, yres, x, y;
    std::size_t offset;  // byte offset of the low byte
  } cases[] = {
      {320, 240, 0, 0, 0},
      {320, 240, 5, 2, (2 * 320 + 5) * 2},
      {320, 240, 319, 239, (239 * 320 + 319) * 2},
      {240, 320, 0, 0, 478},                  // panel row 0, column 239
      {240, 320, 319, 239, 319 * 240 * 2},    // panel row 319, column 0
      {240, 320, 10, 20, (10 * 240 + 219) * 2},
      {400, 300, 399, 299, (299 * 400 + 399) * 2},  // other size: like landscape
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.xres) + "x" + std::to_string(c.yres) + " at " +
                 std::to_string(c.x) + "," + std::to_string(c.y));
    Panel p(c.xres, c.yres);
    put_pixel(c.x, c.y, 0x1234);
    EXPECT_EQ(p.at(c.offset), 0x1234);
    std::string b = p.bytes();
    EXPECT_EQ(b[c.offset], 0x34);  // low byte first
    // Every byte before the pixel is still zero, so nothing else was written there.
    EXPECT_EQ(std::string(b.size(), '\0').compare(0, c.offset, b, 0, c.offset), 0);
  }
}

TEST(Fb, LogicalSizeAndOrientation) {
  // A portrait panel still gives a 320 x 240 logical screen; an unknown size keeps its own.
  struct Case {
    int xres, yres, orientation, width, height;
  } cases[] = {{320, 240, 1, 320, 240}, {240, 320, 0, 320, 240}, {400, 300, -1, 400, 300}};
  for (const Case& c : cases) {
    Panel p(c.xres, c.yres);
    EXPECT_EQ(fb_orientation, c.orientation);
    EXPECT_EQ(screen_width, c.width);
    EXPECT_EQ(screen_height, c.height);
  }
}

TEST(Fb, MissingGeometryMeansLandscapeAndShortFileIsGrown) {
  TempRoot root;
  root.write_file("/dev/fb", "");
  fb_open();
  EXPECT_EQ(fb_orientation, 1);
  put_pixel(319, 239, 0xffff);
  EXPECT_EQ(root.read_file("/dev/fb").size(), 320u * 240 * 2);
  EXPECT_EQ(screen_pixel(root, 319, 239), 0xffff);
}

TEST(Fb, ClearFillsThePanelOnBothOrientations) {
  for (auto [x, y] : {std::pair{320, 240}, std::pair{240, 320}}) {
    Panel p(x, y);
    fb_clear(0x7bef);
    std::string b = p.bytes();
    for (std::size_t i = 0; i < b.size(); i += 2) {
      // 0x7bef is stored as 0xef, then 0x7b.
      ASSERT_EQ(static_cast<unsigned char>(b[i]), 0xef) << i;
      ASSERT_EQ(static_cast<unsigned char>(b[i + 1]), 0x7b) << i;
    }
    fb_clear(-1);  // the same low 16 bits as white
    EXPECT_EQ(p.at(b.size() - 2), 0xffff);
  }
}

TEST(Fb, NothingLandsOutsideTheScreen) {
  for (auto [xres, yres] : {std::pair{320, 240}, std::pair{240, 320}}) {
    Panel p(xres, yres);
    // Points just outside each edge, and one far outside both.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {320, 0}, {0, 240}, {-5000, 100000}}) {
      put_pixel(x, y, 0xffff);
    }
    draw_hline(-10, -1, 5, 0xffff);
    draw_vline(400, -20, 300, 0xffff);
    EXPECT_EQ(count_lit(p.screen()), 0u);
    // Partly visible shapes draw exactly their visible part.
    draw_hline(-10, 2, 0, 0xffff);
    draw_vline(319, 237, 1000, 0xffff);
    fill_rect(-2000000000, 238, 2000000000, 2000000000, 0xffff);
    // This counts 3 pixels of the row (x 0..2), 3 of the column (rows 237..239) and two full rows
    // of 320, less the 2 pixels where the column meets those rows.
    EXPECT_EQ(count_lit(p.screen()), 3u + 3 + 2 * 320 - 2);

    fb_clear(0);
    draw_line(-100, -100, 400, 400, 0xffff);  // only (y, y) for the 240 rows
    ScreenCapture s = p.screen();
    EXPECT_EQ(count_lit(s), 240u);
    EXPECT_EQ(s.at(239, 239), 0xffff);

    fb_clear(0);
    fill_round_rect(-5, -5, 3, 3, 0xffff);  // rows 0-3 keep 4, 3, 3, 1 pixels
    // The 9 x 9 box spans -5..3, so screen rows 0..3 are its rows 5..8, cut by 0, 1, 1 and 3
    // pixels at each end. Its row 8 keeps only columns -2..0, of which only 0 is on screen.
    EXPECT_EQ(lit(p.screen()), (std::vector<std::string>{"0,0", "1,0", "2,0", "3,0", "0,1", "1,1",
                                                         "2,1", "0,2", "1,2", "2,2", "0,3"}));

    // A huge disc whose edge passes the origin: all but column 0 below row 0.
    fb_clear(0);
    // The edge touches (0, 0), and every lower point of column 0 lies just outside the disc, so
    // 239 pixels stay dark.
    fill_circle(2000000000, 0, 2000000000, 0xffff);
    EXPECT_EQ(count_lit(p.screen()), 320u * 240 - 239);
  }
}

TEST(Fb, DrawingWithoutAFramebufferDoesNothing) {
  TempRoot root;
  // The new root holds no "/dev/fb".
  testing::internal::CaptureStdout();
  fb_open();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "unable to open fb\n");
  fb_clear(0xffff);
  put_pixel(0, 0, 0xffff);
  fill_rect(0, 0, 319, 239, 0xffff);
  fill_circle(100, 100, 50, 0xffff);
  draw_line(0, 0, 319, 239, 0xffff);
  fb_flush();
  // No call after the failed open created the file.
  EXPECT_FALSE(root.exists("/dev/fb"));
}

TEST(Fb, LinesTruncateTowardTheStartPoint) {
  // The expected pixels fit y = y0 + (x - x0) * dy / dx, truncated toward zero along the longer
  // axis and measured from the endpoint lower on that axis. For 0,0 to 10,3, x = 4 gives 12 / 10 =
  // 1. For 0,5 to 10,2, x = 4 gives 5 - 12 / 10 = 4, not 3.
  struct Case {
    int x0, y0, x1, y1;
    std::vector<std::string> pixels;  // in row order
  } cases[] = {
      {0, 0, 10, 3, {"0,0", "1,0", "2,0", "3,0", "4,1", "5,1", "6,1", "7,2", "8,2", "9,2", "10,3"}},
      {10, 3, 0, 0, {"0,0", "1,0", "2,0", "3,0", "4,1", "5,1", "6,1", "7,2", "8,2", "9,2", "10,3"}},
      // Negative slope: the quotient truncates toward zero, not down.
      {0, 5, 10, 2, {"10,2", "7,3", "8,3", "9,3", "4,4", "5,4", "6,4", "0,5", "1,5", "2,5", "3,5"}},
      // Exactly diagonal is y-major.
      {0, 10, 10, 0, {"10,0", "9,1", "8,2", "7,3", "6,4", "5,5", "4,6", "3,7", "2,8", "1,9", "0,10"}},
      {3, 1, 4, 6, {"3,1", "3,2", "3,3", "3,4", "3,5", "4,6"}},
      {7, 7, 7, 7, {"7,7"}},
      {2, 4, 2, 2, {"2,2", "2,3", "2,4"}},
      {5, 1, 3, 1, {"3,1", "4,1", "5,1"}},
  };
  Panel p;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0) + " to " +
                 std::to_string(c.x1) + "," + std::to_string(c.y1));
    fb_clear(0);
    draw_line(c.x0, c.y0, c.x1, c.y1, 0xffff);
    EXPECT_EQ(lit(p.screen()), c.pixels);
  }
}

TEST(Fb, Discs) {
  Panel p;
  // Radius 0 lights only the centre.
  fill_circle(50, 60, 0, 0xffff);
  EXPECT_EQ(lit(p.screen()), std::vector<std::string>{"50,60"});

  fb_clear(0);
  fill_circle(50, 60, 2, 0xffff);
  ScreenCapture s = p.screen();
  const int half[] = {0, 1, 2, 1, 0};  // columns 48..52
  for (int i = 0; i < 5; ++i) {
    for (int y = 55; y <= 65; ++y) {
      EXPECT_EQ(s.at(48 + i, y) != 0, y >= 60 - half[i] && y <= 60 + half[i])
          << "column " << 48 + i << " row " << y;
    }
  }
  // 1 + 3 + 5 + 3 + 1 = 13.
  EXPECT_EQ(count_lit(s), 13u);

  fb_clear(0);
  fill_circle(50, 60, -3, 0xffff);
  // A negative radius draws nothing.
  EXPECT_EQ(count_lit(p.screen()), 0u);
}

TEST(Fb, RoundRectCutsThreeAndOnePixelsAtEachCorner) {
  Panel p;
  fill_round_rect(19, 29, 10, 20, 0xffff);  // a 10 x 10 box, corners in any order
  ScreenCapture s = p.screen();
  // Pixels cut at each end of box rows 0..9.
  const int unset_per_side[10] = {3, 1, 1, 0, 0, 0, 0, 1, 1, 3};
  for (int r = 0; r < 10; ++r) {
    for (int k = 0; k < 10; ++k) {
      bool cut = k < unset_per_side[r] || k >= 10 - unset_per_side[r];
      EXPECT_EQ(s.at(10 + k, 20 + r) == 0, cut) << "box pixel " << k << "," << r;
    }
  }
  // Each corner loses 3 + 1 + 1 pixels: 100 - 12 - 8 = 80.
  EXPECT_EQ(count_lit(s), 100u - 4 * 3 - 8 * 1);
}

TEST(Fb, RectOutlineAndFill) {
  Panel p;
  // Corners may come in either order: the box is columns 2..5 and rows 3..8, so the outline is two
  // rows of 4 plus the two columns of 4 between them.
  draw_rect(5, 8, 2, 3, 0xf800);
  ScreenCapture s = p.screen();
  EXPECT_EQ(count_lit(s), 2u * 4 + 2u * 4);  // 4 x 6 outline
  EXPECT_EQ(s.at(2, 3), 0xf800);
  EXPECT_EQ(s.at(5, 8), 0xf800);
  EXPECT_EQ(s.at(3, 4), 0);
  fill_rect(5, 8, 2, 3, 0x001f);
  s = p.screen();
  // Filling adds the 2 x 4 inside: 4 * 6 = 24.
  EXPECT_EQ(count_lit(s), 24u);
  EXPECT_EQ(s.at(3, 4), 0x001f);
}

// Rows are filled two pixels per word, and long ones 32 pixels per turn on
// the device: every start (odd and even) and every length fills exactly its
// pixels, on both panels (the portrait one steps by rows).
TEST(Fb, RowFillsOfEveryAlignmentAndLength) {
  std::vector<int> lengths;
  for (int n = 1; n <= 20; ++n) lengths.push_back(n);
  // Lengths around multiples of 32 reach the ends of the 32-pixel runs.
  for (int n : {31, 32, 33, 34, 37, 63, 64, 65, 66, 97, 130}) lengths.push_back(n);
  for (const auto& size : {std::pair<int, int>{320, 240}, {240, 320}}) {
    Panel p(size.first, size.second);
    // Starts 100 to 103 give both word alignments, twice over.
    for (int x0 = 0; x0 < 4; ++x0) {
      for (int n : lengths) {
        fb_clear(0);
        const int y = x0 * 40 + n % 7;
        draw_hline(x0 + 100, x0 + 100 + n - 1, y, 0x1234);
        const ScreenCapture s = p.screen();
        ASSERT_EQ(count_lit(s), static_cast<std::size_t>(n)) << x0 << " " << n;
        EXPECT_EQ(s.at(x0 + 100, y), 0x1234);
        EXPECT_EQ(s.at(x0 + 100 + n - 1, y), 0x1234);
      }
    }
    // The whole screen in one fill, and a colour whose bytes differ.
    fill_rect(0, 0, screen_width - 1, screen_height - 1, 0xf801);
    EXPECT_EQ(count_lit(p.screen()), static_cast<std::size_t>(screen_width) * screen_height);
    // The first and last two bytes of the panel hold 0xf801 in stored order, so its bytes were not
    // swapped.
    EXPECT_EQ(p.at(0), 0xf801);
    EXPECT_EQ(p.at(static_cast<std::size_t>(screen_width) * screen_height * 2 - 2), 0xf801);
  }
}

TEST(Fb, AnotherProcessSeesTheFlushedPicture) {
  Panel p(240, 320);
  fill_rect(10, 20, 30, 40, 0x07e0);
  fb_flush();
  // read_screen reads the file through its own descriptor.
  ScreenCapture s = p.screen();
  // The portrait panel is still read as a 320-wide logical screen.
  EXPECT_EQ(s.width, 320);
  EXPECT_EQ(s.at(10, 20), 0x07e0);
  EXPECT_EQ(s.at(30, 40), 0x07e0);
  EXPECT_EQ(s.at(31, 40), 0);
}

// A picture with every kind of primitive, flushed.
void draw_sample_picture() {
  fb_clear(0x7bef);
  fill_rect(3, 4, 100, 60, 0xf800);
  draw_line(0, 239, 319, 0, 0x07e0);
  fill_circle(200, 120, 40, 0x001f);
  fill_round_rect(150, 180, 300, 230, 0xffff);
  draw_text(font8x16, "Alt 1234 m", 160, 190, 0x0000);
  put_pixel(319, 239, 0xf81f);
  fb_flush();
}

// Layouts of "/dev/fb.geometry" beyond the device's: 32 bpp, padded rows,
// both panels. Each must show exactly the RGB565 picture.
TEST(Fb, EveryPixelLayoutShowsTheSamePicture) {
  // The default landscape RGB565 layout, with no geometry file, gives the reference picture.
  ScreenCapture expected;
  {
    TempRoot root;
    root.write_file("/dev/fb", "");
    fb_open();
    draw_sample_picture();
    expected = read_screen(root);
  }
  // 704 and 512 pad each 16-bit row past 640 and 480 bytes; 1408 pads a 32-bit row past 1280.
  for (const char* geometry : {"320 240 16 704", "320 240 32", "320 240 32 1408", "240 320 32",
                               "240 320 16 512"}) {
    SCOPED_TRACE(geometry);
    TempRoot root;
    root.write_file("/dev/fb", "");
    root.write_file("/dev/fb.geometry", geometry);
    fb_open();
    EXPECT_EQ(screen_width, 320);
    draw_sample_picture();
    const ScreenCapture s = read_screen(root);
    ASSERT_EQ(s.pixels.size(), expected.pixels.size());
    // Logical pixels come back as the same RGB565 values whatever the stored layout.
    EXPECT_TRUE(s.pixels == expected.pixels);
  }
}

TEST(Fb, ThirtyTwoBitPixelsAreXrgb8888AfterTheRowPadding) {
  TempRoot root;
  root.write_file("/dev/fb", "");
  // 1300 bytes per row leave 20 bytes of padding after the 1280 bytes of 320 XRGB8888 pixels.
  root.write_file("/dev/fb.geometry", "320 240 32 1300");
  fb_open();
  put_pixel(0, 1, 0xf800);  // red
  put_pixel(1, 1, 0xffff);
  put_pixel(2, 1, 0x0010);  // half blue: 10000 widens to 10000100
  fb_flush();
  const std::string b = root.read_file("/dev/fb");
  ASSERT_EQ(b.size(), 1300u * 240);
  // Row 1 starts at byte 1300, and each pixel is four little-endian bytes, beginning with red as
  // 0x00ff0000.
  EXPECT_EQ(b.substr(1300, 12), std::string("\x00\x00\xff\x00\xff\xff\xff\x00\x84\x00\x00\x00", 12));
  // Row 0, its padding included, stays zero.
  EXPECT_EQ(b.substr(0, 1300), std::string(1300, '\0'));
}

TEST(Fb, FormatsThatCannotBeDrawnAreRefusedWithAMessage) {
  for (const char* geometry : {"320 240 24", "320 240 8"}) {
    TempRoot root;
    // 100 bytes of 'x' that must survive: a refused format neither grows nor writes the file.
    root.write_file("/dev/fb", std::string(100, 'x'));
    root.write_file("/dev/fb.geometry", geometry);
    testing::internal::CaptureStderr();
    fb_open();
    const std::string said = testing::internal::GetCapturedStderr();
    // geometry + 8 skips "320 240 " to leave "24" or "8".
    EXPECT_NE(said.find(std::string(geometry + 8) + " bits per pixel"), std::string::npos) << said;
    EXPECT_NE(said.find("nothing will be shown"), std::string::npos) << said;
    fb_clear(0xffff);
    fill_rect(0, 0, 319, 239, 0xffff);
    fb_flush();
    EXPECT_EQ(root.read_file("/dev/fb"), std::string(100, 'x'));
  }
}

TEST(FbFormat, EveryColourComesBackFromTheFormatsDrawnIn) {
  // RGB565 with red and blue swapped.
  FbFormat bgr565;
  bgr565.red = {0, 5};
  bgr565.blue = {11, 5};
  FbFormat xbgr8888 = fb_format_xrgb8888();
  std::swap(xbgr8888.red, xbgr8888.blue);
  for (const FbFormat& f : {FbFormat{}, fb_format_xrgb8888(), bgr565, xbgr8888}) {
    EXPECT_EQ(fb_format_problem(f), nullptr);
    for (uint32_t c = 0; c <= 0xffff; ++c) {
      // All 65536 colours must survive the conversion there and back.
      ASSERT_EQ(fb_pixel_to_rgb565(f, fb_pixel_from_rgb565(f, static_cast<uint16_t>(c))), c);
    }
  }
  EXPECT_EQ(fb_pixel_from_rgb565(fb_format_xrgb8888(), 0xffff), 0xffffffu);
  // Red lands in the low five bits of BGR565.
  EXPECT_EQ(fb_pixel_from_rgb565(bgr565, 0xf800), 0x001fu);
  EXPECT_TRUE(fb_format_is_rgb565(FbFormat{}));
  EXPECT_FALSE(fb_format_is_rgb565(bgr565));
  FbFormat wide = fb_format_xrgb8888();
  wide.red = {20, 10};  // 10-bit colour
  // Ten bits exceed the 8 allowed per channel.
  EXPECT_NE(fb_format_problem(wide), nullptr);
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "arrow.h"
#include "fb.h"
#include "font.h"
#include "palette.h"
#include "screen.h"

namespace {

// On grey, read back after a flush.
struct Screen : TestScreen {
  Screen() { fb_clear(kGrey); }
  ScreenCapture shot() {
    fb_flush();
    return TestScreen::shot();
  }
};

// Pixels of colour in the rectangle (x0, y0)-(x1, y1), corners included.
int count(const ScreenCapture& s, int colour, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += s.at(x, y) == colour;
  return n;
}

}  // namespace

TEST(DirectionArrow, PointsAndLabels) {
  const ArrowPoints up = direction_arrow_points(280, 119, 0);
  EXPECT_EQ(up.tip_x, 300);
  EXPECT_EQ(up.tip_y, 135);
  EXPECT_EQ(up.tail_x, 300);
  EXPECT_EQ(up.tail_y, 165);
  EXPECT_EQ(up.wing_a_x, 306);
  EXPECT_EQ(up.wing_a_y, 173);
  EXPECT_EQ(up.wing_b_x, 293);
  EXPECT_EQ(up.wing_b_y, 173);

  const ArrowPoints right = direction_arrow_points(280, 119, 90);
  EXPECT_EQ(right.tip_x, 320);
  EXPECT_EQ(right.tip_y, 155);
  EXPECT_EQ(right.tail_x, 290);

  // Truncation is toward zero, also left of the screen.
  const ArrowPoints left = direction_arrow_points(-40, 0, 0);
  EXPECT_EQ(left.wing_b_x, -26);  // -20 - 6.699...

  struct Label {
    int angle;
    const char* text;
  };
  const Label labels[] = {
      {0, "  0\xF8"}, {5, "  5\xF8"}, {359, "359\xF8"}, {-5, " -5\xF8"}, {12345, "123\xF8"},
      {-2147483647 - 1, "-21\xF8"},
  };
  for (const Label& l : labels) {
    char text[kArrowLabelSize];
    direction_arrow_label(l.angle, text);
    EXPECT_STREQ(text, l.text) << l.angle;
  }
}

TEST(DrawDirectionArrow, ArrowLabelsAndBox) {
  Screen screen;
  draw_direction_arrow(280, 119, kBlue, kRed, kWhite, 0, &font8x16, true);
  const ScreenCapture s = screen.shot();
  // The four points lie on the arrow's lines.
  for (auto [x, y] : {std::pair{300, 135}, {300, 165}, {306, 173}, {293, 173}})
    EXPECT_EQ(s.at(x, y), kRed) << x << "," << y;
  // The 40 x 72 box is filled, nothing around it.
  EXPECT_EQ(s.at(280, 119), kBlue);
  EXPECT_EQ(s.at(319, 190), kBlue);
  EXPECT_EQ(s.at(279, 150), kGrey);
  EXPECT_EQ(s.at(300, 118), kGrey);
  EXPECT_EQ(s.at(300, 191), kGrey);
  // "  0" and the degree sign at (280, 175) in the text colour, "N" at
  // (296, 119) in the arrow's; the two blanks leave x 280..295 empty.
  EXPECT_GT(count(s, kWhite, 296, 175, 311, 190), 20);
  EXPECT_EQ(count(s, kWhite, 280, 175, 295, 190), 0);
  EXPECT_EQ(count(s, kWhite, 0, 0, 319, 174), 0);
  EXPECT_GT(count(s, kRed, 296, 119, 303, 130), 10);
}

TEST(DrawDirectionArrow, WithoutFontOrFill) {
  Screen screen;
  draw_direction_arrow(280, 119, kBlue, kCyan, kWhite, 90, nullptr, false);
  const ScreenCapture s = screen.shot();
  EXPECT_EQ(count(s, kBlue, 0, 0, 319, 239), 0);
  EXPECT_EQ(count(s, kWhite, 0, 0, 319, 239), 0);
  // Pointing right: the tip at the box's right edge, the line to the tail.
  EXPECT_EQ(s.at(319, 155), kCyan);
  EXPECT_EQ(count(s, kCyan, 290, 155, 319, 155), 30);
  EXPECT_EQ(count(s, kCyan, 0, 0, 279, 239), 0);
}

#ifdef SELVARO_HAVE_PNG
// The widget as the main screen draws it: the bearing (45) in red, filled,
// then the course (5) in cyan with its labels.
TEST(DrawDirectionArrow, MainScreenWidget) {
  Screen screen;
  fb_clear(0);
  draw_direction_arrow(280, 119, 0, kRed, kWhite, 45, nullptr, true);
  draw_direction_arrow(280, 119, 0, kCyan, kWhite, 5, &font8x16, false);
  fb_flush();
  const std::string dir = SELVARO_GEODESY_GOLDEN_DIR;
  EXPECT_EQ(compare_screen_with_png(screen.root, dir + "/direction_widget.png",
                                    "direction_widget.actual.png"),
            "");
}
#endif

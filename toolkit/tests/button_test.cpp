#include "button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fb.h"
#include "screen.h"
#include "temp_root.h"

namespace {

// The button goes on the heap because button_list_free frees every pushed button together with its
// labels.
Button* make(int id, const char* l1, const char* l2, int x0, int y0, int x1, int y1,
             const Font& font = font8x16) {
  Button* b = new Button;
  button_init(*b, id, l1, l2, font, x0, y0, x1, y1);
  return b;
}

TEST(Button, InitOrdersCornersAndCopiesLabels) {
  char label[] = "Set dest";
  Button b;
  button_init(b, 7, label, nullptr, font8x16, 315, 75, 5, 40);
  // The button must keep its own copy of the label, which the test then releases with free.
  label[0] = 'X';
  EXPECT_EQ(b.id, 7);
  EXPECT_EQ(std::vector<int>({b.xmin, b.ymin, b.xmax, b.ymax}), std::vector<int>({5, 40, 315, 75}));
  EXPECT_STREQ(b.label1, "Set dest");
  EXPECT_EQ(b.label2, nullptr);
  EXPECT_EQ(b.font, &font8x16);
  EXPECT_EQ(b.next, nullptr);
  free(b.label1);
}

TEST(Button, HitEdgesAndOverlaps) {
  ButtonList list;
  button_list_init(list);
  button_list_push(list, make(1, "A", nullptr, 10, 20, 30, 40));
  button_list_push(list, make(2, "B", nullptr, 100, 20, 120, 40));
  button_list_push(list, make(3, "C", nullptr, 100, 20, 120, 40));  // same place, pushed last
  // Edges count as inside, and 0 means no button. Where buttons 2 and 3 overlap, the one pushed
  // last is found.
  struct Case {
    int x, y, id;
  } cases[] = {{10, 20, 1}, {30, 40, 1}, {31, 40, 0}, {30, 41, 0}, {9, 30, 0},   {10, 19, 0},
               {120, 40, 3}, {121, 30, 0}, {-1, -1, 0}, {0, 0, 0},  {20, 30, 1}};
  for (const Case& c : cases) EXPECT_EQ(button_list_hit(list, c.x, c.y), c.id) << c.x << "," << c.y;
  button_list_free(list);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(button_list_hit(list, 20, 30), 0);
}

// The label positions of the menus, checked by drawing the same texts at
// the expected places on a second screen.
TEST(Button, LabelPlacement) {
  // The expected places fit x0 + (x1 - x0 - text width) / 2, never less than x0, with the two
  // 16-pixel lines centred as a pair in y. For "Start" in 0..75 this gives (75 - 40) / 2 = 17 and
  // 80 + (75 - 32) / 2 = 101, with "Record" 16 rows below. A lone label1 is centred alone (109),
  // while a lone label2 keeps its second-line place (24).
  struct Case {
    const char *l1, *l2;
    int x0, y0, x1, y1;
    std::vector<int> at;  // x, y of label1 then of label2
  } cases[] = {
      {"Start", "Record", 0, 80, 75, 155, {17, 101, 13, 117}},
      {"Set dest", nullptr, 160, 80, 235, 155, {165, 109}},
      {nullptr, "Only two", 0, 0, 99, 49, {-1, -1, 17, 24}},
      // Wider than the button: starts at its left edge, never left of it.
      {"Much too long", nullptr, 100, 0, 120, 20, {100, 2}},
      {"Wider than both edges", nullptr, 0, 200, 10, 239, {0, 211}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.l1 ? c.l1 : c.l2);
    TestScreen screen;
    ButtonList list;
    button_list_init(list);
    button_list_push(list, make(1, c.l1, c.l2, c.x0, c.y0, c.x1, c.y1));
    button_list_draw(list);
    button_list_free(list);
    ScreenCapture drawn = screen.shot();

    fb_clear(0);
    fill_round_rect(c.x0, c.y0, c.x1, c.y1, kButtonFace);
    if (c.l1) draw_text(font8x16, c.l1, c.at[0], c.at[1], 0xffff);
    if (c.l2) draw_text(font8x16, c.l2, c.at[2], c.at[3], 0xffff);
    EXPECT_EQ(drawn.pixels, screen.shot().pixels);
    // Row y0 + 1 loses only one pixel at each corner and lies above every label, so x0 + 5 shows
    // the face.
    EXPECT_EQ(drawn.at(c.x0 + 5, c.y0 + 1), kButtonFace);
  }
}

TEST(Button, ListDrawsEveryButtonAndFreesThemAll) {
  TestScreen screen;
  ButtonList list;
  button_list_init(list);
  for (int i = 0; i < 4; ++i) {
    button_list_push(list, make(i + 1, "x", i % 2 ? "y" : nullptr, i * 80, 0, i * 80 + 75, 50));
  }
  button_list_draw(list);
  ScreenCapture s = screen.shot();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.at(i * 80 + 3, 25), kButtonFace) << i;
  // Column 78 lies in the gap between the first button (0..75) and the second (80..155).
  EXPECT_EQ(s.at(78, 25), 0);
  button_list_free(list);  // LeakSanitizer checks the labels went too
  EXPECT_EQ(list.head, nullptr);
  // Freeing an already emptied list again must do nothing.
  button_list_free(list);
}

#ifdef SELVARO_GOLDEN_DIR
// A menu screen as a person looked at it: buttons with one and two labels in
// both button fonts, a title, and the large readout fonts.
TEST(Button, GoldenMenuScreen) {
  TestScreen screen;
  fb_clear(0);
  draw_text(font8x16, "Main menu \xf8 1234.5m", 4, 2, 0xffff);
  ButtonList list;
  button_list_init(list);
  button_list_push(list, make(1, "Start", "Record", 0, 20, 75, 95));
  button_list_push(list, make(2, "Reset", nullptr, 80, 20, 155, 95));
  button_list_push(list, make(3, "Set dest", nullptr, 160, 20, 235, 95));
  button_list_push(list, make(4, "Back to", "the map", 240, 20, 319, 95));
  button_list_push(list, make(5, "Yes", nullptr, 0, 100, 155, 140, font16x16));
  button_list_push(list, make(6, "No", nullptr, 160, 100, 319, 140, font16x16));
  button_list_draw(list);
  button_list_free(list);
  draw_text(font32x32, "0123456789", 0, 150, 0xffe0);
  draw_text(font16x32, "Destination set", 0, 190, 0x07ff);
  fb_flush();
  const std::string golden = std::string(SELVARO_GOLDEN_DIR) + "/menu_screen.png";
  // An empty string means the screen matched the PNG.
  EXPECT_EQ(compare_screen_with_png(screen.root, golden, "menu_screen.actual.png"), "");
}
#endif

}  // namespace

/*
 * Draws a direction arrow in a 40 x 72 box at (x, y). direction_arrow_points turns the angle into
 * four screen points around the centre (x + 20, y + 36). draw_direction_arrow may fill the box
 * first, then joins those points with five lines. Given a font, it also prints the label from
 * direction_arrow_label below the arrow and an N at the top.
 */
#include "arrow.h"

#include <cmath>
#include <cstdio>

#include "fb.h"

namespace {

constexpr double kPi = 3.141592653589793;

}  // namespace

ArrowPoints direction_arrow_points(int x, int y, int angle_deg) {
  const double h = static_cast<double>(angle_deg) * kPi / 180.0;
  const double cx = x + 20.0;
  const double cy = y + 36.0;
  // Screen y grows downwards, hence cy minus the cosine.
  auto px = [&](double a, double r) { return static_cast<int>(cx + std::sin(a) * r); };
  auto py = [&](double a, double r) { return static_cast<int>(cy - std::cos(a) * r); };
  ArrowPoints p;
  // Tip 20 pixels out along the heading, tail 10 pixels the other way: at (280, 119) and 0 degrees
  // the centre is (300, 155), so tip (300, 135), tail (300, 165).
  p.tip_x = px(h, 20.0);
  p.tip_y = py(h, 20.0);
  p.tail_x = px(h + kPi, 10.0);
  p.tail_y = py(h + kPi, 10.0);
  // At 0 degrees, sin(2.8) * 20 = 6.70 and cos(2.8) * 20 = -18.84, so wing a truncates to (306,
  // 173).
  p.wing_a_x = px(h + 2.8, 20.0);
  p.wing_a_y = py(h + 2.8, 20.0);
  p.wing_b_x = px(h - 2.8, 20.0);
  p.wing_b_y = py(h - 2.8, 20.0);
  return p;
}

void direction_arrow_label(int angle_deg, char* label) {
  std::snprintf(label, kArrowLabelSize, "%3d.", angle_deg);
  // The '.' only holds position 3 for a three-character number; overwriting it and ending at 4
  // keeps three characters, so 12345 gives "123" and the degree byte.
  label[3] = '\xF8';
  label[4] = '\0';
}


void draw_direction_arrow(int x, int y, int background, int arrow_colour, int text_colour,
                          int angle_deg, const Font* font, bool fill) {
  if (fill) fill_rect(x, y, x + 39, y + 71, background);
  const ArrowPoints p = direction_arrow_points(x, y, angle_deg);
  // An arrowhead with a notched tail.
  draw_line(p.tail_x, p.tail_y, p.tip_x, p.tip_y, arrow_colour);
  draw_line(p.tip_x, p.tip_y, p.wing_a_x, p.wing_a_y, arrow_colour);
  draw_line(p.tail_x, p.tail_y, p.wing_a_x, p.wing_a_y, arrow_colour);
  draw_line(p.tip_x, p.tip_y, p.wing_b_x, p.wing_b_y, arrow_colour);
  draw_line(p.tail_x, p.tail_y, p.wing_b_x, p.wing_b_y, arrow_colour);
  if (font == nullptr) return;
  char label[kArrowLabelSize];
  direction_arrow_label(angle_deg, label);
  draw_text(*font, label, x, y + 56, text_colour);
  draw_text(*font, "N", x + 16, y, arrow_colour);
}

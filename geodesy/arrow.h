// The direction-arrow widget: the bearing to the destination and the
// course, drawn with the toolkit. A target of its own, so that geodesy's
// arithmetic does not link the screen.
#pragma once

#include "font.h"

// The 40 x 72 arrow box at (x, y): arrow at angle_deg (0 up, 90 right);
// with a font, the angle as "%3d" and a degree sign at (x, y + 56) and "N"
// at (x + 16, y). fill paints the box with background first.
void draw_direction_arrow(int x, int y, int background, int arrow_colour, int text_colour,
                          int angle_deg, const Font* font, bool fill);

// Inner steps of the arrow, exposed for tests.
struct ArrowPoints {
  int tip_x, tip_y;
  int tail_x, tail_y;
  int wing_a_x, wing_a_y;
  int wing_b_x, wing_b_y;
};
ArrowPoints direction_arrow_points(int x, int y, int angle_deg);
// "%3d" and the degree byte: "  5\xF8", "359\xF8". Angles of four or more
// characters keep their first three.
constexpr int kArrowLabelSize = 16;
void direction_arrow_label(int angle_deg, char* label);

#include "destination.h"
#include "fb.h"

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

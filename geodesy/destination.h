// Distance and bearing between two NMEA position texts (flat earth, single
// precision, 111.0 km per degree), and the direction-arrow widget.
//
// Angle texts are read as in position.h; a text that is no angle reads as
// 0 degrees. A hemisphere text whose first byte is "S" (latitude) or "W"
// (longitude) makes the angle negative; anything else counts as N or E.
#pragma once

#include "font.h"

// Unsigned decimal degrees of an NMEA angle text.
float nmea_to_degrees(const char* text);

// Kilometres between point 1 and point 2 (each: latitude, its hemisphere,
// longitude, its hemisphere).
float destination_distance(const char* lat1, const char* ns1, const char* lon1, const char* ew1,
                           const char* lat2, const char* ns2, const char* lon2, const char* ew2);
// Degrees clockwise from north, 0..360, from point 1 to point 2.
float destination_bearing(const char* lat1, const char* ns1, const char* lon1, const char* ew1,
                          const char* lat2, const char* ns2, const char* lon2, const char* ew2);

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

// An altitude profile as a picture: altitude against distance, with axes,
// round-numbered ticks and labels, drawn into RGB565 pixels for a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProfilePoint {
  double distance;   // along the track, in the unit of the distance axis
  double altitude;   // in the unit of the altitude axis
  bool has_altitude;
  bool new_piece;    // not joined to the point before (a new file)
};

struct ProfileLabels {
  std::string title;          // at the top
  std::string distance_unit;  // "km" or "mi"
  std::string altitude_unit;  // "m" or "ft"
};

struct ProfilePicture {
  int width = 0;
  int height = 0;
  std::vector<uint16_t> pixels;  // RGB565, row by row
};

// Ticks every 1, 2 or 5 times a power of ten, so that [lo, hi] gets about
// `want` of them; returns the step (> 0, also for lo == hi).
double profile_tick_step(double lo, double hi, int want);

// Draws the profile on white, width x height pixels (at least 200 x 120).
// Points without altitude leave a gap in the line. Without any altitude the
// plot shows the axes and "no altitudes".
ProfilePicture draw_profile(const std::vector<ProfilePoint>& points, const ProfileLabels& labels,
                            int width = 800, int height = 400);

// Where the plot area lies in a picture of that size (for tests):
// left, top, right, bottom pixel, all inside the axes.
void profile_plot_area(int width, int height, int* left, int* top, int* right, int* bottom);

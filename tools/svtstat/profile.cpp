/*
 * Renders an altitude profile into a buffer of RGB565 pixels. draw_profile first scans the points
 * for the largest distance and the altitude range, widens both to whole tick steps from
 * profile_tick_step, and maps values to pixels inside the area that profile_plot_area gives. It
 * then paints the grid and tick labels, the fill under the line, the line itself, and finally the
 * axes and names. All of this goes through Canvas, which clips every pixel to the picture and
 * writes straight into the picture's vector.
 */
#include "profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "font.h"

namespace {

// Colours are RGB565: 5 bits red, 6 green, 5 blue, so 0xffff is white and 0x0000 black.
constexpr uint16_t kBackground = 0xffff;
constexpr uint16_t kInk = 0x0000;
constexpr uint16_t kGrid = 0xd69a;   // light grey
constexpr uint16_t kLine = 0x001f;   // blue
constexpr uint16_t kFill = 0xc69f;   // pale blue under the line
constexpr uint16_t kNote = 0x8410;   // grey

// Margins hold the tick labels (up to 8 characters of 8 pixels on the
// left), the title and the axis names.
constexpr int kLeft = 80;
constexpr int kRight = 24;
constexpr int kTop = 48;
constexpr int kBottom = 48;

// Holds a reference to the picture's pixel vector, so a Canvas must not outlive the ProfilePicture
// it draws on.
struct Canvas {
  int w;
  int h;
  std::vector<uint16_t>& px;

  void put(int x, int y, uint16_t c) {
    // Every drawing call ends here, so lines, ticks and text that run past the picture's edge are
    // cut off rather than written out of bounds.
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<std::size_t>(y) * w + x] = c;
  }
  void hline(int x0, int x1, int y, uint16_t c) {
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) put(x, y, c);
  }
  void vline(int x, int y0, int y1, uint16_t c) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) put(x, y, c);
  }
  // Bresenham, two pixels thick so that the line reads at a glance.
  void line(int x0, int y0, int x1, int y1, uint16_t c) {
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    // Standard error-term Bresenham with dy kept negative, so a single loop handles every octant.
    int err = dx + dy;
    for (;;) {
      put(x0, y0, c);
      // The pixel below each step makes the line two pixels thick.
      put(x0, y0 + 1, c);
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }
  void text(const std::string& s, int x, int y, uint16_t c) {
    const Font& f = font8x16;
    for (unsigned char ch : s) {
      // A character with no glyph draws nothing but still advances by one glyph width.
      const unsigned char* const* g = f.glyphs[ch];
      for (int row = 0; g != nullptr && row < f.height; ++row) {
        for (int col = 0; col < f.width; ++col) {
          if (g[row][col]) put(x + col, y + row, c);
        }
      }
      x += f.width;
    }
  }
  // Counts bytes, not characters, which matches text() drawing one fixed-width glyph per byte.
  int text_width(const std::string& s) const { return static_cast<int>(s.size()) * font8x16.width; }
};

std::string tick_text(double value, double step) {
  // Gives as many decimals as the step needs: a step of 0.5 gives ceil(0.301) = 1 decimal, and
  // 0.01 gives 2. The -1e-9 keeps an exact power such as 0.1 from rounding up to one decimal too
  // many. Never more than 6.
  const int decimals = step >= 1 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
  char buf[32];
  // A tick within a millionth of a step of zero prints as 0, so accumulated float error never
  // shows as "-0.0".
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(value) < step / 1e6 ? 0.0 : value);
  return buf;
}

}  // namespace

double profile_tick_step(double lo, double hi, int want) {
  const double span = hi - lo;
  // An empty, inverted or NaN span, or want below 1, falls back to a step of 1.
  if (!(span > 0) || want < 1) return 1;
  const double raw = span / want;
  // Example: lo 0, hi 730, want 5 gives raw 146 and power 100; the first multiple not below raw is
  // 2, so the step is 200.
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= raw) return m * power;
  }
  return 10 * power;
}

// The y axis is drawn at left-1 and the x axis at bottom+1, so the plot area starts one pixel
// inside both axes.
void profile_plot_area(int width, int height, int* left, int* top, int* right, int* bottom) {
  *left = kLeft + 1;
  *top = kTop;
  *right = width - kRight;
  *bottom = height - kBottom - 1;
}

ProfilePicture draw_profile(const std::vector<ProfilePoint>& points, const ProfileLabels& labels,
                            int width, int height) {
  width = std::max(width, 200);
  height = std::max(height, 120);
  ProfilePicture pic;
  pic.width = width;
  pic.height = height;
  pic.pixels.assign(static_cast<std::size_t>(width) * height, kBackground);
  Canvas c{width, height, pic.pixels};

  double max_d = 0;
  double lo = 0;
  double hi = 0;
  bool any = false;
  for (const ProfilePoint& p : points) {
    max_d = std::max(max_d, p.distance);
    if (!p.has_altitude) continue;
    lo = any ? std::min(lo, p.altitude) : p.altitude;
    hi = any ? std::max(hi, p.altitude) : p.altitude;
    any = true;
  }
  // Flat covers both an all-level walk and no altitudes at all (lo and hi both still 0).
  const bool flat = !(hi > lo);
  // A flat profile borrows a span of 10 to get a step. Example: all points at 250 gives step 2, lo
  // 250 and hi 252; the flat branch then makes them 248 and 252, so the walk sits mid-plot. A
  // range of 112 to 845 gives step 200, lo 0 and hi 1000.
  const double y_step = profile_tick_step(lo, hi > lo ? hi : lo + 10, 5);
  lo = std::floor(lo / y_step) * y_step;
  hi = std::max(std::ceil(hi / y_step) * y_step, lo + y_step);
  if (flat) {
    // A level walk in the middle of the plot, not hidden on the axis.
    lo -= y_step;
    hi = lo + 2 * y_step;
  }
  const double x_step = profile_tick_step(0, max_d > 0 ? max_d : 1, 8);
  // The distance axis is rounded up to a whole step and is at least one step long; the -1e-9 keeps
  // an exact multiple from gaining an extra step. Example: 12.3 km gives step 2 and x_hi 14.
  const double x_hi = std::max(std::ceil(max_d / x_step - 1e-9) * x_step, x_step);

  int left, top, right, bottom;
  profile_plot_area(width, height, &left, &top, &right, &bottom);
  // Distance 0..x_hi maps to columns left..right; altitude lo..hi maps to rows bottom..top, since
  // rows grow downwards.
  auto px = [&](double d) { return left + static_cast<int>(std::lround((d / x_hi) * (right - left))); };
  auto py = [&](double a) {
    return bottom - static_cast<int>(std::lround((a - lo) / (hi - lo) * (bottom - top)));
  };

  // Grid and ticks with their values.
  for (int i = 0; lo + i * y_step <= hi + y_step / 1e6; ++i) {
    const double v = lo + i * y_step;
    const int y = py(v);
    c.hline(left, right, y, kGrid);
    c.hline(left - 5, left - 1, y, kInk);
    const std::string t = tick_text(v, y_step);
    // Labels are right-aligned 8 pixels left of the axis and raised by half the 16-pixel glyph
    // height so they centre on the tick.
    c.text(t, left - 8 - c.text_width(t), y - 8, kInk);
  }
  for (int i = 0; i * x_step <= x_hi + x_step / 1e6; ++i) {
    const double v = i * x_step;
    const int x = px(v);
    c.vline(x, top, bottom, kGrid);
    c.vline(x, bottom + 1, bottom + 5, kInk);
    const std::string t = tick_text(v, x_step);
    c.text(t, x - c.text_width(t) / 2, bottom + 8, kInk);
  }

  // The area under the line, then the line.
  if (any) {
    // A point without altitude breaks both the fill and the line; a new_piece point is not joined
    // to the point before but becomes the start of the next join.
    const ProfilePoint* last = nullptr;
    for (const ProfilePoint& p : points) {
      if (!p.has_altitude) {
        last = nullptr;
        continue;
      }
      if (last != nullptr && !p.new_piece) {
        const int x0 = px(last->distance);
        const int x1 = px(p.distance);
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
          // Interpolates the altitude column by column between the two points; when both fall in
          // one column, that column takes the later point's altitude.
          const double f = x1 == x0 ? 1 : static_cast<double>(x - x0) / (x1 - x0);
          c.vline(x, py(last->altitude + f * (p.altitude - last->altitude)), bottom, kFill);
        }
      }
      last = &p;
    }
    last = nullptr;
    for (const ProfilePoint& p : points) {
      if (!p.has_altitude) {
        last = nullptr;
        continue;
      }
      if (last != nullptr && !p.new_piece) {
        c.line(px(last->distance), py(last->altitude), px(p.distance), py(p.altitude), kLine);
      } else {
        // A point joined to nothing is drawn as a zero-length line, so a lone point still shows as
        // a dot.
        c.line(px(p.distance), py(p.altitude), px(p.distance), py(p.altitude), kLine);
      }
      last = &p;
    }
  } else {
    const std::string note = "no altitudes";
    c.text(note, (left + right - c.text_width(note)) / 2, (top + bottom) / 2 - 8, kNote);
  }

  // Axes over everything, and the names.
  c.vline(left - 1, top, bottom + 1, kInk);
  c.hline(left - 1, right, bottom + 1, kInk);
  c.text(labels.title, (width - c.text_width(labels.title)) / 2, 6, kInk);
  c.text("Altitude (" + labels.altitude_unit + ")", 8, top - 22, kInk);
  const std::string x_name = "Distance (" + labels.distance_unit + ")";
  c.text(x_name, right - c.text_width(x_name), height - 20, kInk);
  return pic;
}

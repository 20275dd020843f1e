// The map of the main screen: the frame that covers the tracks on a screen
// of a given size, and the placement of track points on its pixels (in
// double arithmetic, and in fixed point for many points of one frame).
#pragma once

#include <cstdint>

#include "float_bits.h"
#include "track.h"

// Where the map lies on a screen of a given size, in pixels. The drawable
// area is columns 0..right and rows top..bottom; the frame puts its origin
// latitude on origin_row and spans width columns and height rows from there
// (up to row kMapFrameTop). Every size-independent part is a constant, so a
// record made per pass folds into immediates where it is used.
constexpr int kMapTop = 60;            // the first row of the drawable area
constexpr int kMapFrameTop = 64;       // the row the frame's top latitude lies on
constexpr int kMapBelow = 50;          // the last row of the area: screen_height - 50
constexpr int kMapRightOfDivider = 40;  // the panel right of the blue divider

struct MapLayout {
  int top;         // kMapTop
  int bottom;      // the last row of the area: screen_height - 50
  int origin_row;  // the frame's origin latitude: bottom - 1
  int right;       // the last column of the area: screen_width - 42
  int divider;     // the blue line between map and panel: right + 1
  int columns;     // columns of the area, 0..right
  int rows;        // rows of the area, top..bottom
  int width;       // columns the frame's longitude span covers: right
  int height;      // rows the frame's latitude span covers: origin_row - kMapFrameTop
};

constexpr MapLayout map_layout(int screen_width, int screen_height) {
  const int bottom = screen_height - kMapBelow;
  const int divider = screen_width - kMapRightOfDivider - 1;
  const int right = divider - 1;
  return MapLayout{kMapTop, bottom,    bottom - 1, right, divider, right + 1,
                   bottom - kMapTop + 1, right, bottom - 1 - kMapFrameTop};
}

static_assert(map_layout(320, 240).bottom == 190 && map_layout(320, 240).origin_row == 189 &&
                  map_layout(320, 240).right == 278 && map_layout(320, 240).divider == 279 &&
                  map_layout(320, 240).columns == 279 && map_layout(320, 240).rows == 131 &&
                  map_layout(320, 240).height == 125,
              "the map of the device's 320x240 screen");

// The frame's width and height in pixels as 32-bit floats (the placement
// and the profile compute in them).
float map_width(int screen_width);
float map_height(int screen_height);

struct MapFrame {
  double origin_lon;   // longitude at x 0
  double origin_lat;   // latitude on the bottom row of the map
  double lon_span;     // longitude range across map_width
  double lat_span;     // latitude range across map_height
  bool has_bounds;     // at least one list has points
  int screen_width;    // the screen the frame is for, in pixels
  int screen_height;
};

// The frame covering both lists' bounds, widened by 0.01 degree on every
// side, with equal pixel scales on both axes (no cos(latitude) allowance).
// Without points both spans are 0.1 and has_bounds is false.
MapFrame compute_map_frame(const TrackList* reference, const TrackList* current,
                           int screen_width, int screen_height);

// Pixel column and row of a point (truncated toward zero); true when the
// pixel lies in the drawable map area (MapLayout).
bool map_position(const MapFrame& frame, const TrackPoint& point, int* x, int* y);

// map_position for many points of one frame: the frame's scales become
// fixed-point factors once, and each point is placed with an integer
// multiply. A point whose position lies within 2^-16 pixel of a pixel
// border (the fixed-point value is within a few millionths of a pixel of the
// exact one), or far off the map, is placed by map_position itself, so every
// pixel is the same.
// A point's degrees in units of 2^-23 (about 1 cm), as kept for placing
// it again and again: kNoFixedDegrees when beyond 256 degrees.
constexpr int kFixedDegreeBits = 23;
constexpr int32_t kNoFixedDegrees = INT32_MIN;
int32_t fixed_degrees(double degrees);

class MapPlacer {
 public:
  explicit MapPlacer(const MapFrame& frame);
  // place_kept for the points from first on, each with its two kept units
  // (longitude, latitude) in turn: visit(x, y) for each point inside the
  // map whose pixel is not the one before it (*last_x, *last_y: the pixel
  // of the point before first, -1 for none; set to the last point's).
  // Returns the number of points placed.
  template <typename Visit>
  long place_all(const TrackPoint* first, const int32_t* kept, int* last_x, int* last_y,
                 Visit visit) const {
    return place_all_points(
        first, kept, last_x, last_y,
        [](void* v, int x, int y) { (*static_cast<Visit*>(v))(x, y); }, &visit);
  }
  // place_all with the visit as a function and its context: the loop in
  // its own function keeps the frame's factors in registers.
  long place_all_points(const TrackPoint* first, const int32_t* kept, int* last_x, int* last_y,
                        void (*visit)(void* context, int x, int y), void* context) const;

  // As place, from the point's kept fixed_degrees: a subtraction and a
  // multiply per axis; place where the kept units are too coarse to tell the
  // pixel (within 1/256 pixel of a border).
  bool place_kept(const TrackPoint& point, int32_t lon, int32_t lat, int* x, int* y) const {
    uint32_t px, rise;
    if (!x_kept_.pixels(lon, &px) || !y_kept_.pixels(lat, &rise) || rise >= bottom_) {
      return place(point, x, y);
    }
    *x = static_cast<int>(px);
    *y = static_cast<int>(bottom_ - rise) - 1;
    return *y >= kMapTop && *y <= static_cast<int>(bottom_) + 1 && *x <= right_;
  }
  bool place(const TrackPoint& point, int* x, int* y) const {
    uint32_t px, rise;
    if (!x_.pixels(point.lon, &px) || !y_.pixels(point.lat, &rise) || rise >= bottom_) {
      return map_position(frame_, point, x, y);
    }
    // The rise lies strictly inside a pixel: the row above its floor.
    *x = static_cast<int>(px);
    *y = static_cast<int>(bottom_ - rise) - 1;
    return *y >= kMapTop && *y <= static_cast<int>(bottom_) + 1 && *x <= right_;
  }

 private:
  // What place says of the pixel it gives.
  bool is_inside(int x, int y) const {
    return y >= kMapTop && y <= static_cast<int>(bottom_) + 1 && x >= 0 && x <= right_;
  }

  struct Axis {
    bool fast = false;     // false: every point by map_position
    int point_shift = 0;   // degrees in units of 2^-point_shift
    int64_t origin = 0;    // the frame's origin in those units
    uint32_t scale = 0;    // pixels per unit, in units of 2^-(32 + whole_shift)
    int whole_shift = 0;   // bits of the high word below the point, 16..31
    uint32_t fraction_mask = 0;
    uint32_t band = 0;     // 2^-16 pixel in the high word
    // Whole pixels from the origin; false when too near a border to tell.
    bool pixels(double degrees, uint32_t* whole) const {
      int64_t v;
      if (!fast || !scaled_trunc(degrees, point_shift, &v)) return false;
      const int64_t d = v - origin;
      if (static_cast<uint64_t>(d) >> 32) return false;  // west of the origin, or far east
      const uint32_t high =
          static_cast<uint32_t>(static_cast<uint64_t>(static_cast<uint32_t>(d)) * scale >> 32);
      const uint32_t fraction = high & fraction_mask;
      if (fraction < band || fraction > fraction_mask - band) return false;
      *whole = high >> whole_shift;
      return true;
    }
  };
  // The same for kept units of 2^-23 degree. The scale is pixels per unit
  // in units of 2^-42 (frames with under 2^13 pixels per degree), so the
  // high word of a product holds the pixel with 10 bits of its fraction,
  // each 2^-10 pixel. It lies less than 4 of those below the exact value
  // and less than 2 above it: the kept point and origin are truncated
  // toward zero by under a unit each (under 2^-10 pixel each), the scale's
  // truncation costs under 2^-10 pixel over a difference below 2^32 units,
  // and the product's under one more. So a fraction from 3 to 1019 puts
  // the exact value strictly inside the same pixel, 2^-10 pixel to spare
  // for the double arithmetic of map_position.
  static constexpr int kKeptWholeShift = 10;
  static constexpr uint32_t kKeptFraction = (1u << kKeptWholeShift) - 1;
  static constexpr uint32_t kKeptLow = 3;      // the lowest clear fraction
  static constexpr uint32_t kKeptClear = 1017;  // clear fractions from kKeptLow on
  static bool kept_clear(uint32_t high) { return (high & kKeptFraction) - kKeptLow < kKeptClear; }
  struct KeptAxis {
    bool fast = false;
    int32_t origin = 0;    // the frame's origin in kept units
    uint32_t scale = 0;    // at most kNoKey
    bool pixels(int32_t units, uint32_t* whole) const {
      if (!fast || units < origin) return false;
      // The difference lies below 2^32: exact as unsigned.
      const uint32_t high = static_cast<uint32_t>(
          static_cast<uint64_t>(static_cast<uint32_t>(units) - static_cast<uint32_t>(origin)) *
              scale >> 32);
      if (!kept_clear(high)) return false;
      *whole = high >> kKeptWholeShift;
      return true;
    }
  };

  // place_all_points keeps the last pixel as the lowest high words that the
  // fast path places on it with clear fractions (column and whole rise
  // times 2^kKeptWholeShift, plus kKeptLow) in the low and the high word of
  // a key: the next kKeptClear high words are on it too. A pixel that the
  // fast path does not give (left of the map, above the screen, below the
  // origin's row) has kNoKey, which no high word reaches: a scale is at most
  // kNoKey, and a high word below its scale.
  static constexpr uint32_t kNoKey = UINT32_MAX - kKeptFraction;
  static constexpr uint32_t kNoHigh = UINT32_MAX;  // never clear: no fast place
  uint64_t pixel_key(int x, int y) const {
    constexpr int kLimit = 1 << (31 - kKeptWholeShift);  // keys stay below 2^31
    const int rise = static_cast<int>(bottom_) - 1 - y;
    if (x < 0 || x >= kLimit || y < 0 || rise < 0 || rise >= kLimit) return kNoKey;
    const uint32_t low = static_cast<uint32_t>(x) << kKeptWholeShift | kKeptLow;
    const uint32_t high = static_cast<uint32_t>(rise) << kKeptWholeShift | kKeptLow;
    return static_cast<uint64_t>(high) << 32 | low;
  }
  struct Walk;
  // The rest of place_all_points, for the few points off the last pixel.
  __attribute__((cold)) static uint64_t next_pixel(uint32_t hx, uint32_t hy,
                                                   const TrackPoint& point, const Walk& walk);

  MapFrame frame_;
  Axis x_;
  Axis y_;
  KeptAxis x_kept_;
  KeptAxis y_kept_;
  uint32_t bottom_ = 0;  // MapLayout::origin_row
  int right_ = 0;        // MapLayout::right
};

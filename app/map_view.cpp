#include "map_view.h"

#include <cmath>

namespace {

constexpr double kFrameMargin = 0.01;

// Truncation toward zero that stays defined for points far off the frame.
int to_pixel(double v) {
  if (!(v > -1e9)) return -1000000000;
  if (v > 1e9) return 1000000000;
  return static_cast<int>(v);
}

}  // namespace

float map_width(int screen_width) { return static_cast<float>(map_layout(screen_width, 0).width); }
float map_height(int screen_height) {
  return static_cast<float>(map_layout(0, screen_height).height);
}

MapFrame compute_map_frame(const TrackList* reference, const TrackList* current,
                           int screen_width, int screen_height) {
  MapFrame frame{0, 0, 0.1, 0.1, false, screen_width, screen_height};
  double max_lon = 0, min_lon = 0, min_lat = 0, max_lat = 0;
  if (reference != nullptr && reference->has_points) {
    max_lon = reference->max_lon;
    min_lon = reference->min_lon;
    min_lat = reference->min_lat;
    max_lat = reference->max_lat;
    frame.has_bounds = true;
  }
  if (current != nullptr && current->has_points) {
    if (!frame.has_bounds || current->max_lon > max_lon) max_lon = current->max_lon;
    if (!frame.has_bounds || current->min_lon < min_lon) min_lon = current->min_lon;
    if (!frame.has_bounds || current->min_lat < min_lat) min_lat = current->min_lat;
    if (!frame.has_bounds || current->max_lat > max_lat) max_lat = current->max_lat;
    frame.has_bounds = true;
  }
  min_lon -= kFrameMargin;
  min_lat -= kFrameMargin;
  max_lon += kFrameMargin;
  max_lat += kFrameMargin;
  if (frame.has_bounds) {
    double mw = map_width(screen_width);
    double mh = map_height(screen_height);
    frame.lon_span = max_lon - min_lon;
    frame.lat_span = max_lat - min_lat;
    // Equal scales: the axis with the smaller extent is stretched.
    double u = frame.lat_span * mw / mh;
    if (frame.lon_span > u) {
      frame.lat_span = frame.lon_span * mh / mw;
    } else {
      frame.lon_span = u;
    }
  }
  frame.origin_lon = min_lon;
  frame.origin_lat = min_lat;
  return frame;
}

bool map_position(const MapFrame& frame, const TrackPoint& point, int* x, int* y) {
  double mw = map_width(frame.screen_width);
  double mh = map_height(frame.screen_height);
  double fx = (point.lon - frame.origin_lon) / frame.lon_span * mw;
  const MapLayout layout = map_layout(frame.screen_width, frame.screen_height);
  double fy = layout.origin_row - (point.lat - frame.origin_lat) / frame.lat_span * mh;
  *x = to_pixel(fx);
  *y = to_pixel(fy);
  return *y >= layout.top && *y <= layout.bottom && *x >= 0 && *x <= layout.right;
}

int32_t fixed_degrees(double degrees) {
  int64_t v;
  if (!scaled_trunc(degrees, kFixedDegreeBits, &v) || v >= INT32_MAX || v <= INT32_MIN) {
    return kNoFixedDegrees;
  }
  return static_cast<int32_t>(v);
}

// What place_all_points needs beyond its loop, on its stack.
struct MapPlacer::Walk {
  const MapPlacer* placer;
  int* last_x;
  int* last_y;
  void (*visit)(void* context, int x, int y);
  void* context;
};

// A point that is not on the last pixel as the fast path finds it, with its
// high words (both kNoHigh: the fast path has none): its pixel, handed on
// when new and inside, becomes the last one. Returns the last pixel's key.
__attribute__((noinline, cold)) uint64_t MapPlacer::next_pixel(uint32_t hx, uint32_t hy,
                                                          const TrackPoint& point,
                                                          const Walk& w) {
  const MapPlacer& m = *w.placer;
  int x = static_cast<int>(hx >> kKeptWholeShift);
  int y = static_cast<int>(m.bottom_) - 1 - static_cast<int>(hy >> kKeptWholeShift);
  if (!kept_clear(hx) || !kept_clear(hy) || y < 0) m.place(point, &x, &y);
  if (x != *w.last_x || y != *w.last_y) {
    if (m.is_inside(x, y)) w.visit(w.context, x, y);
    *w.last_x = x;
    *w.last_y = y;
  }
  return m.pixel_key(*w.last_x, *w.last_y);
}

long MapPlacer::place_all_points(const TrackPoint* first, const int32_t* kept, int* last_x,
                                 int* last_y, void (*visit)(void* context, int x, int y),
                                 void* context) const {
  const Walk walk{this, last_x, last_y, visit, context};
  const int32_t* const kept_first = kept;
  // An axis that is not fast has its origin past every kept unit.
  const int32_t x_origin = x_kept_.fast ? x_kept_.origin : INT32_MAX;
  const int32_t y_origin = y_kept_.fast ? y_kept_.origin : INT32_MAX;
  const uint32_t x_scale = x_kept_.scale, y_scale = y_kept_.scale;
  uint64_t key = pixel_key(*last_x, *last_y);
  uint32_t x_low = static_cast<uint32_t>(key), y_low = static_cast<uint32_t>(key >> 32);
  for (const TrackPoint* p = first; p != nullptr; p = p->next, kept += 2) {
    const int32_t lon = kept[0], lat = kept[1];
    if (lon >= x_origin && lat >= y_origin) {
      const uint32_t hx = static_cast<uint32_t>(
          static_cast<uint64_t>(static_cast<uint32_t>(lon) - static_cast<uint32_t>(x_origin)) *
              x_scale >> 32);
      const uint32_t hy = static_cast<uint32_t>(
          static_cast<uint64_t>(static_cast<uint32_t>(lat) - static_cast<uint32_t>(y_origin)) *
              y_scale >> 32);
      // Neighbours on a track mostly share a pixel: a subtraction and a
      // comparison per axis tell it and that the fractions are clear.
      if (hx - x_low < kKeptClear && hy - y_low < kKeptClear) continue;
      key = next_pixel(hx, hy, *p, walk);
    } else {
      key = next_pixel(kNoHigh, kNoHigh, *p, walk);
    }
    x_low = static_cast<uint32_t>(key);
    y_low = static_cast<uint32_t>(key >> 32);
  }
  return (kept - kept_first) / 2;
}

MapPlacer::MapPlacer(const MapFrame& frame)
    : frame_(frame),
      bottom_(static_cast<uint32_t>(map_layout(frame.screen_width, frame.screen_height).origin_row)),
      right_(map_layout(frame.screen_width, frame.screen_height).right) {
  auto setup = [](Axis& a, double origin, double span, double size) {
    a.fast = false;
    if (!(span > 0) || !std::isfinite(span) || !(size > 0)) return;
    int e;
    std::frexp(span, &e);
    // Points up to a few spans from the origin fit 32 bits.
    a.point_shift = 29 - e;
    const double k = size / span;  // pixels per degree
    int g;
    std::frexp(k, &g);
    const int scale_shift = 32 - g;  // k * 2^scale_shift fills 32 bits
    a.whole_shift = a.point_shift + scale_shift - 32;
    if (a.whole_shift < 16 || a.whole_shift > 31) return;
    a.scale = static_cast<uint32_t>(std::ldexp(k, scale_shift));
    a.fraction_mask = (uint32_t{1} << a.whole_shift) - 1;
    a.band = uint32_t{1} << (a.whole_shift - 16);
    a.fast = scaled_trunc(origin, a.point_shift, &a.origin);
  };
  setup(x_, frame.origin_lon, frame.lon_span, map_width(frame.screen_width));
  setup(y_, frame.origin_lat, frame.lat_span, map_height(frame.screen_height));
  auto setup_kept = [](KeptAxis& a, double origin, double span, double size) {
    a.fast = false;
    if (!(span > 0) || !std::isfinite(span) || !(size > 0)) return;
    const double k = size / span;  // pixels per degree
    if (!(k < 8192.0)) return;
    a.scale = static_cast<uint32_t>(std::ldexp(k, 42 - kFixedDegreeBits));
    a.origin = fixed_degrees(origin);
    // High words then stay below kNoKey.
    a.fast = a.scale != 0 && a.scale <= kNoKey && a.origin != kNoFixedDegrees;
  };
  setup_kept(x_kept_, frame.origin_lon, frame.lon_span, map_width(frame.screen_width));
  setup_kept(y_kept_, frame.origin_lat, frame.lat_span, map_height(frame.screen_height));
  // Rows below the map's bottom or past a tall screen: the general way.
  if (map_layout(frame.screen_width, frame.screen_height).origin_row < 0) y_.fast = y_kept_.fast = false;
}

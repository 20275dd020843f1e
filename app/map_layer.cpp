#include "map_layer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fb.h"
#include "font.h"
#include "main_screen.h"
#include "palette.h"

namespace {

constexpr double kFeetPerMetre = 3.2808;

}  // namespace

float corrected_altitude(float metres, const ProfileUnits& units) {
  const float altitude = metres + static_cast<float>(units.correction);
  return units.imperial ? narrow_to_float(static_cast<double>(altitude) * kFeetPerMetre)
                        : altitude;
}

namespace {

// A list's generation, 0 for none: a kept position or row belongs to the
// list while its generation is the same (only appends keep it).
uint64_t generation_of(const TrackList* list) { return list != nullptr ? list->generation : 0; }

bool same_frame(const MapFrame& a, const MapFrame& b) {
  return a.origin_lon == b.origin_lon && a.origin_lat == b.origin_lat &&
         a.lon_span == b.lon_span && a.lat_span == b.lat_span && a.has_bounds == b.has_bounds;
}

// The map on the screen as it is now.
MapLayout layout() { return map_layout(screen_width, screen_height); }

// Map pixels of one list, kept while the frame stays the same. A track
// crosses the same pixel many times, so only its distinct pixels are kept
// and drawn: the colour of a list is one, so order within it does not count.
struct MapCache {
  const TrackList* list = nullptr;
  uint64_t generation = 0;           // the list's when placed
  const TrackPoint* last = nullptr;  // the last point placed
  MapFrame frame{};
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // y << 16 | x
  std::vector<uint32_t> seen;    // one bit per pixel of the drawable area
  int last_x = -1;               // the last point, drawn or not
  int last_y = -1;
  size_t placed = 0;             // points placed in this frame
  // fixed_degrees of each point's longitude and latitude, in list order,
  // kept while the list is the same: a new frame places them again with
  // integer arithmetic alone.
  std::vector<int32_t> kept;
  const TrackPoint* kept_last = nullptr;
};

void reset_map_cache(MapCache& cache, const TrackList* list, const MapFrame& frame) {
  cache.list = list;
  cache.generation = generation_of(list);
  cache.last = nullptr;
  cache.frame = frame;
  cache.width = screen_width;
  cache.height = screen_height;
  cache.pixels.clear();
  const size_t bits = static_cast<size_t>(layout().columns) * static_cast<size_t>(layout().rows);
  cache.seen.assign((bits + 31) / 32, 0);
  cache.last_x = -1;
  cache.last_y = -1;
  cache.placed = 0;
}

// Places the points added since the last pass (all of them after a change
// of frame, screen or list).
void place_track(MapCache& cache, const TrackList* list, const MapFrame& frame) {
  const TrackPoint* head = list != nullptr ? list->head : nullptr;
  const bool same_list = cache.list == list && cache.generation == generation_of(list);
  if (!same_list) {
    cache.kept.clear();
    cache.kept_last = nullptr;
  }
  if (!same_list || !same_frame(cache.frame, frame) || cache.width != screen_width ||
      cache.height != screen_height) {
    reset_map_cache(cache, list, frame);
  }
  for (const TrackPoint* q = cache.kept_last != nullptr ? cache.kept_last->next : head; q != nullptr;
       q = q->next) {
    cache.kept.push_back(fixed_degrees(q->lon));
    cache.kept.push_back(fixed_degrees(q->lat));
    cache.kept_last = q;
  }
  const TrackPoint* p = cache.last != nullptr ? cache.last->next : head;
  if (p == nullptr) return;
  const int columns = layout().columns;
  const MapPlacer placer(frame);
  uint32_t* seen = cache.seen.data();
  const long placed = placer.place_all(
      p, cache.kept.data() + 2 * cache.placed, &cache.last_x, &cache.last_y, [&](int x, int y) {
        // Inside: x below columns and y in the map's rows.
        const size_t bit =
            static_cast<size_t>(y - kMapTop) * static_cast<size_t>(columns) + static_cast<size_t>(x);
        uint32_t& word = seen[bit / 32];
        const uint32_t mask = 1u << (bit % 32);
        if ((word & mask) == 0) {
          word |= mask;
          cache.pixels.push_back(static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(x));
        }
      });
  // The list's last point: the one its tail link belongs to.
  cache.last = reinterpret_cast<const TrackPoint*>(reinterpret_cast<const char*>(list->tail_link) -
                                                   offsetof(TrackPoint, next));
  cache.placed += static_cast<size_t>(placed);
}

void draw_pixels(const MapCache& cache, int colour) {
  for (uint32_t pixel : cache.pixels) {
    put_pixel(static_cast<int>(pixel & 0xffff), static_cast<int>(pixel >> 16), colour);
  }
}

float profile_altitude(const TrackPoint& p, const ProfileUnits& units) {
  return corrected_altitude(p.altitude, units);
}

// The profile's scale: smallest and largest altitude as ints, folded over
// the points in order (a value replaces an extreme when it lies beyond it
// compared as floats).
struct ProfileScale {
  long n = 0;
  int smallest = 0;
  int largest = 0;

  void add(float value) {
    if (n++ == 0) {
      smallest = largest = trunc_to_int(value);
    } else if (value < static_cast<float>(smallest)) {
      smallest = trunc_to_int(value);
    } else if (value > static_cast<float>(largest)) {
      largest = trunc_to_int(value);
    }
  }
  // At least 100, so a flat track lies on the bottom row.
  long long range() const {
    const long long r = static_cast<long long>(largest) - smallest;
    return r < 100 ? 100 : r;
  }
};

// Row of a profile altitude: the smallest on the origin row, smallest +
// range on kMapFrameTop, in single precision.
int profile_row(float value, const ProfileScale& scale) {
  const float rise = (value - static_cast<float>(scale.smallest)) * map_height(screen_height) /
                     static_cast<float>(scale.range());
  return trunc_to_int(static_cast<float>(layout().origin_row) - rise);
}

bool row_in_map(int y) {
  const MapLayout map = layout();
  return y >= map.top && y <= map.bottom;
}

// Column of point i of n: one per point until the track is wider than the
// map, then squeezed into the map width.
int profile_column(long i, long n) {
  if (static_cast<float>(n) < map_width(screen_width)) return static_cast<int>(i);
  return trunc_to_int(static_cast<float>(i) * map_width(screen_width) / static_cast<float>(n));
}

// profile_column in integers: below 2^24 the float product i * map_width is
// exact, and so is the truncated float quotient floor(i * W / n): rounding
// up to the next integer q + 1 would need n >= 2^(24 - k) for a quotient of
// at least 2^k, so a product of 2^24 or more. width: map_width(screen_width), a whole
// number, taken once by the caller (a float conversion is a library call on
// the device).
int profile_column_int(long i, long n, long width) {
  if (n < width) return static_cast<int>(i);
  const uint64_t product = static_cast<uint64_t>(i) * static_cast<uint64_t>(width);
  if (i < 0 || product >= (1u << 24)) return profile_column(i, n);
  return static_cast<int>(static_cast<uint32_t>(product) / static_cast<uint32_t>(n));
}

// profile_row for many altitudes of one scale: the scale becomes a
// fixed-point factor once, and each altitude a row by an integer multiply.
// Altitudes whose rise lies within 2^-11 row of a row border (the float
// formula is within 2^-14 row of the exact one, the fixed-point value within
// 2^-13) are left to profile_row, as are odd ones.
class ProfileRower {
 public:
  explicit ProfileRower(const ProfileScale& scale) : scale_(scale), bottom_(layout().origin_row) {
    const long long range = scale.range();
    const double height = static_cast<double>(map_height(screen_height));
    if (range >= (1 << 24) || scale.smallest <= -(1 << 14) || scale.smallest >= (1 << 14) ||
        !(height > 0)) {
      return;
    }
    const double k = height / static_cast<double>(range);  // rows per metre, about 2^g
    int g;
    std::frexp(k, &g);
    // The factor fills 32 bits: the high word of a product has 16 - g bits
    // of a row's fraction.
    whole_shift_ = kPointBits - g;
    if (whole_shift_ < 14 || whole_shift_ > 31) return;
    factor_ = static_cast<uint32_t>(std::ldexp(k, 32 - g));
    fraction_mask_ = (1u << whole_shift_) - 1;
    band_ = 1u << (whole_shift_ - kBorderBits);
    origin_ = scale.smallest * (1 << kPointBits);
    fast_ = true;
  }

  int row(float value) const {
    // Altitudes in units of 2^-16 m, below 2^15 m of either sign.
    int32_t v;
    if (!fast_ || !scaled_trunc(value, kPointBits, &v) || v < origin_) {
      return profile_row(value, scale_);
    }
    const uint32_t high = static_cast<uint32_t>(
        static_cast<uint64_t>(static_cast<uint32_t>(v) - static_cast<uint32_t>(origin_)) *
            factor_ >> 32);
    const uint32_t whole = high >> whole_shift_;
    if ((high & fraction_mask_) - band_ > fraction_mask_ - 2 * band_ ||
        whole >= static_cast<uint32_t>(bottom_)) {
      return profile_row(value, scale_);
    }
    // The rise lies strictly inside a row: the row above its floor.
    return bottom_ - static_cast<int>(whole) - 1;
  }

 private:
  static constexpr int kPointBits = 16;  // metres in units of 2^-16
  static constexpr int kBorderBits = 11;

  ProfileScale scale_;
  int bottom_;
  bool fast_ = false;
  int whole_shift_ = 0;
  uint32_t factor_ = 0;
  uint32_t fraction_mask_ = 0;
  uint32_t band_ = 0;
  int32_t origin_ = 0;
};

// Profile altitudes and rows of the current list, kept from pass to pass.
// The rows change only when the scale does; the columns change with every
// new point, so they are worked out per column, not per point.
struct ProfileCache {
  const TrackList* list = nullptr;
  uint64_t generation = 0;  // the list's when read
  const TrackPoint* last = nullptr;
  ProfileUnits units;
  std::vector<float> altitude;   // in the readout's units, for every point
  std::vector<uint8_t> present;  // whether the point has an altitude; kept
                                 // only once a point has none
  size_t missing = 0;            // points without
  float recent[3] = {0, 0, 0};   // the last three altitudes, newest last
  int recent_count = 0;
  ProfileScale scale;            // of the points with an altitude
  std::vector<int16_t> row;  // -1 outside the map rows
  ProfileScale row_scale;    // the scale the rows were computed for
  int row_height = 0;
};

// Returns whether every row was computed again.
bool update_profile(ProfileCache& cache, const TrackList* list, const ProfileUnits& units) {
  const TrackPoint* head = list != nullptr ? list->head : nullptr;
  if (cache.list != list || cache.generation != generation_of(list) || cache.units != units) {
    cache = ProfileCache{};
    cache.list = list;
    cache.generation = generation_of(list);
    cache.units = units;
  }
  const TrackPoint* p = cache.last != nullptr ? cache.last->next : head;
  for (; p != nullptr; p = p->next) {
    cache.last = p;
    // A point without altitude keeps its column, with no pixel in it.
    const bool present = track_point_has_altitude(*p);
    if (!present && cache.missing++ == 0) cache.present.assign(cache.altitude.size(), 1);
    const float value = present ? profile_altitude(*p, units) : 0.0f;
    cache.altitude.push_back(value);
    if (cache.missing != 0) cache.present.push_back(present ? 1 : 0);
    if (!present) continue;
    cache.scale.add(value);
    cache.recent[0] = cache.recent[1];
    cache.recent[1] = cache.recent[2];
    cache.recent[2] = value;
    if (cache.recent_count < 3) ++cache.recent_count;
  }
  const bool rescaled = cache.row_scale.smallest != cache.scale.smallest ||
                        cache.row_scale.range() != cache.scale.range() ||
                        cache.row_height != screen_height;
  const size_t from = rescaled ? 0 : cache.row.size();
  cache.row.resize(cache.altitude.size());
  const ProfileRower rower(cache.scale);
  // Plain pointers and bounds: the stores of rows could otherwise alias them.
  const float* altitude = cache.altitude.data();
  const uint8_t* present = cache.present.data();
  int16_t* row = cache.row.data();
  const size_t n = cache.altitude.size();
  // The area's rows as locals: top folds to an immediate.
  const MapLayout map = layout();
  const int top = map.top;
  const int lowest = map.bottom;
  if (cache.missing == 0) {
    for (size_t i = from; i < n; ++i) {
      const int y = rower.row(altitude[i]);
      row[i] = static_cast<int16_t>(y >= top && y <= lowest ? y : -1);
    }
  } else {
    for (size_t i = from; i < n; ++i) {
      const int y = present[i] != 0 ? rower.row(altitude[i]) : -1;
      row[i] = static_cast<int16_t>(y >= top && y <= lowest ? y : -1);
    }
  }
  cache.row_scale = cache.scale;
  cache.row_height = screen_height;
  return from == 0;
}

// The profile's pixels per column, kept up to date as points arrive. A new
// point moves every column's border by at most one point, so a pass moves
// those few points between neighbouring columns instead of gathering every
// column's rows again: a count of the points on each row of each column
// tells when a row's pixel comes or goes, and a column's rows are also
// kept as a bit set to draw from.
struct ProfileColumns {
  bool valid = false;
  long points = 0;             // the n the columns hold
  long width = 0;              // columns (map_width)
  int rows = 0;                // rows of the drawable area
  int words = 0;               // bit-set words a column
  std::vector<long> start;     // first point of each column; start[width] = points
  std::vector<long> next;      // the same for the new n, while updating
  std::vector<uint16_t> count; // points on each row of each column
  std::vector<uint32_t> bits;  // each column's rows
};

// A column's count of one row holds at most this many points.
constexpr long kMaxColumnPoints = 65535;

// First point of each column of n points: start[c] is the smallest i whose
// profile_column_int(i, n, width) is c or more (it is monotonic in i).
void column_starts(long n, long width, std::vector<long>& start) {
  start.resize(static_cast<size_t>(width) + 1);
  long* s = start.data();
  if (n < width) {
    for (long c = 0; c <= width; ++c) s[c] = c < n ? c : n;
    return;
  }
  // ceil(c * n / width) by steps of n = a * width + b, with no division a
  // column: c * n = s * width - r, 0 <= r < width.
  const long a = n / width;
  const long b = n % width;
  long first = 0;
  long r = 0;
  const bool exact = static_cast<uint64_t>(n) * static_cast<uint64_t>(width) < (1u << 24);
  for (long c = 0; c < width; ++c) {
    long e = first;
    if (!exact) {
      // Past 2^24 the column is the float formula's: correct the estimate.
      while (e > 0 && profile_column_int(e - 1, n, width) >= c) --e;
      while (e < n && profile_column_int(e, n, width) < c) ++e;
    }
    s[c] = e;
    first += a;
    r -= b;
    if (r < 0) {
      r += width;
      ++first;
    }
  }
  s[width] = n;
}

void add_point(ProfileColumns& cols, long c, int y) {
  if (y < 0) return;
  const int r = y - kMapTop;
  if (cols.count[static_cast<size_t>(c * cols.rows + r)]++ == 0) {
    cols.bits[static_cast<size_t>(c * cols.words + (r >> 5))] |= 1u << (r & 31);
  }
}

void remove_point(ProfileColumns& cols, long c, int y) {
  if (y < 0) return;
  const int r = y - kMapTop;
  if (--cols.count[static_cast<size_t>(c * cols.rows + r)] == 0) {
    cols.bits[static_cast<size_t>(c * cols.words + (r >> 5))] &= ~(1u << (r & 31));
  }
}

// Brings the columns up to the cache's rows; rebuilt is whether every row
// was computed again (a new scale, list or screen). False when the columns
// cannot be kept (a screen too tall for the row words, a column too full
// for its counts): the profile is then drawn by the plain walk.
bool update_columns(ProfileColumns& cols, const ProfileCache& cache, bool rebuilt) {
  const long n = static_cast<long>(cache.row.size());
  const long width = layout().width;
  const int rows = layout().rows;
  const int words = (rows + 31) / 32;
  if (width <= 0 || rows <= 0 || n / width + 2 > kMaxColumnPoints) {
    cols = ProfileColumns{};
    return false;
  }
  const int16_t* row = cache.row.data();
  column_starts(n, width, cols.next);
  const long* s2 = cols.next.data();
  if (!cols.valid || rebuilt || cols.width != width || cols.rows != rows) {
    cols.width = width;
    cols.rows = rows;
    cols.words = words;
    // Cleared by memset: vector::assign goes element by element.
    cols.count.resize(static_cast<size_t>(width) * static_cast<size_t>(rows));
    cols.bits.resize(static_cast<size_t>(width) * static_cast<size_t>(words));
    std::memset(cols.count.data(), 0, cols.count.size() * sizeof(uint16_t));
    std::memset(cols.bits.data(), 0, cols.bits.size() * sizeof(uint32_t));
    // Every point once (a new scale, list or screen): a plain loop a column.
    uint16_t* count = cols.count.data();
    uint32_t* bits = cols.bits.data();
    for (long c = 0; c < width; ++c, count += rows, bits += words) {
      for (long i = s2[c], end = s2[c + 1]; i < end; ++i) {
        const int r = row[i] - kMapTop;
        if (r < 0) continue;
        if (count[r]++ == 0) bits[r >> 5] |= 1u << (r & 31);
      }
    }
  } else {
    // Only appends since the last pass: the old ranges cover the old
    // points, whose rows stand; move what crossed a border, add the rest.
    const long* s = cols.start.data();
    for (long c = 0; c < width; ++c) {
      const long a = s[c], b = s[c + 1], a2 = s2[c], b2 = s2[c + 1];
      if (a2 >= b || b2 <= a) {
        for (long i = a; i < b; ++i) remove_point(cols, c, row[i]);
        for (long i = a2; i < b2; ++i) add_point(cols, c, row[i]);
        continue;
      }
      for (long i = a; i < a2; ++i) remove_point(cols, c, row[i]);
      for (long i = a2; i < a; ++i) add_point(cols, c, row[i]);
      for (long i = b2; i < b; ++i) remove_point(cols, c, row[i]);
      for (long i = b; i < b2; ++i) add_point(cols, c, row[i]);
    }
  }
  cols.start.swap(cols.next);
  cols.points = n;
  cols.valid = true;
  return true;
}

void draw_profile_labels(const ProfileScale& scale, const ProfileUnits& units) {
  const char* unit = units.name();
  char text[32];
  std::snprintf(text, sizeof text, "%lld %s", scale.smallest + scale.range(), unit);
  draw_text(font8x16, text, 0, 64, kCyan);
  std::snprintf(text, sizeof text, "%d %s", scale.smallest, unit);
  draw_text(font8x16, text, 0, 174, kCyan);
}

void push_trend(int trend[3], float value) {
  trend[2] = trend[1];
  trend[1] = trend[0];
  trend[0] = trunc_to_int(value);
}

void draw_profile_columns(const ProfileColumns& cols, const ProfileCache& cache, int trend[3]) {
  if (cache.scale.n == 0) return;  // no point has an altitude
  draw_profile_labels(cache.scale, cache.units);
  const uint32_t* bits = cols.bits.data();
  const int words = cols.words;
  for (long c = 0; c < cols.width; ++c, bits += words) {
    for (int w = 0; w < words; ++w) {
      for (uint32_t m = bits[w]; m != 0; m &= m - 1) {
        put_pixel(static_cast<int>(c), kMapTop + w * 32 + __builtin_ctz(m), kCyan);
      }
    }
  }
  for (int j = 3 - cache.recent_count; j < 3; ++j) push_trend(trend, cache.recent[j]);
}

// Sixteen red pixels around the last point; the centre stays unset. Only
// those inside the map area: the panels and their borders, drawn after the
// map, would cover the others, and a panel left as it was must stay clean.
void draw_position_cross(int cx, int cy) {
  if (cx < 0 || cy < 0) return;
  const MapLayout map = layout();
  static const int kOffsets[16][2] = {{-1, 0}, {-2, 0}, {-3, 0}, {1, 0},  {2, 0},  {3, 0},
                                      {0, -1}, {0, -2}, {0, -3}, {0, 1},  {0, 2},  {0, 3},
                                      {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (const auto& d : kOffsets) {
    const int x = cx + d[0];
    const int y = cy + d[1];
    if (x <= map.right && y <= map.bottom) put_pixel(x, y, kRed);
  }
}

// The profile from every point of the list, in float arithmetic: what the
// kept columns must reproduce pixel for pixel.
// Points without altitude keep their columns and have no pixel.
void draw_profile_plain(const TrackList* current, const ProfileUnits& units, int trend[3]) {
  ProfileScale scale;
  long n = 0;
  for (const TrackPoint* p = current != nullptr ? current->head : nullptr; p; p = p->next, ++n) {
    if (track_point_has_altitude(*p)) scale.add(profile_altitude(*p, units));
  }
  if (scale.n == 0) return;
  draw_profile_labels(scale, units);
  long i = 0;
  for (const TrackPoint* p = current->head; p; p = p->next, ++i) {
    if (!track_point_has_altitude(*p)) continue;
    const float value = profile_altitude(*p, units);
    const int row = profile_row(value, scale);
    if (row_in_map(row)) put_pixel(profile_column(i, n), row, kCyan);
    push_trend(trend, value);
  }
}

MapCache reference_cache;
MapCache current_cache;
ProfileCache profile_cache;
ProfileColumns profile_columns;
bool use_cache = true;

void draw_tracks_cached(const TrackList* reference, const TrackList* current,
                        const MapFrame& frame, const ProfileUnits& units, int trend[3]) {
  place_track(reference_cache, reference, frame);
  place_track(current_cache, current, frame);
  const bool rebuilt = update_profile(profile_cache, current, units);
  const bool columns = update_columns(profile_columns, profile_cache, rebuilt);
  draw_pixels(reference_cache, kGreen);
  draw_pixels(current_cache, kYellow);
  if (!profile_cache.altitude.empty()) {
    if (columns) {
      draw_profile_columns(profile_columns, profile_cache, trend);
    } else {
      draw_profile_plain(current, units, trend);
    }
    draw_position_cross(current_cache.last_x, current_cache.last_y);
  }
}

// Every point of both lists, every pass: the plain walk that the kept
// positions must reproduce pixel for pixel.
void draw_tracks_plain(const TrackList* reference, const TrackList* current,
                       const MapFrame& frame, const ProfileUnits& units, int trend[3]) {
  int x = 0;
  int y = 0;
  for (const TrackPoint* p = reference != nullptr ? reference->head : nullptr; p; p = p->next) {
    if (map_position(frame, *p, &x, &y)) put_pixel(x, y, kGreen);
  }
  int last_x = -1;
  int last_y = -1;
  for (const TrackPoint* p = current != nullptr ? current->head : nullptr; p; p = p->next) {
    if (map_position(frame, *p, &x, &y)) put_pixel(x, y, kYellow);
    last_x = x;
    last_y = y;
  }
  if (current == nullptr || current->head == nullptr) return;
  draw_profile_plain(current, units, trend);
  draw_position_cross(last_x, last_y);
}

}  // namespace

void draw_map_layer(const TrackList* reference, const TrackList* current, const MapFrame& frame,
                    const ProfileUnits& units, int trend[3]) {
  if (use_cache) {
    draw_tracks_cached(reference, current, frame, units, trend);
  } else {
    draw_tracks_plain(reference, current, frame, units, trend);
  }
}

int profile_column_of(long i, long n, bool integer) {
  return integer ? profile_column_int(i, n, static_cast<long>(map_width(screen_width)))
                 : profile_column(i, n);
}

int profile_row_of(float altitude, int smallest, int largest, bool integer) {
  ProfileScale scale;
  scale.n = 2;
  scale.smallest = smallest;
  scale.largest = largest;
  return integer ? ProfileRower(scale).row(altitude) : profile_row(altitude, scale);
}

void map_layer_forget() {
  reference_cache = MapCache{};
  current_cache = MapCache{};
  profile_cache = ProfileCache{};
  profile_columns = ProfileColumns{};
}

void map_layer_use_cache(bool on) { use_cache = on; }

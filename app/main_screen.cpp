#include "main_screen.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "battery.h"
#include "destination.h"
#include "destination_store.h"
#include "device_path.h"
#include "fb.h"
#include "fix_time.h"
#include "font.h"
#include "position.h"
#include "map_view.h"
#include "track.h"
#include "track_budget.h"
#include "utm.h"

namespace {

constexpr int kBlack = 0x0000;
constexpr int kWhite = 0xffff;
constexpr int kRed = 0xf800;
constexpr int kGreen = 0x07e0;
constexpr int kBlue = 0x001f;
constexpr int kYellow = 0xffe0;
constexpr int kCyan = 0x07ff;
constexpr int kGrey = 0x7bef;

constexpr double kFeetPerMetre = 3.2808;
constexpr double kMilesPerKm = 0.62137;
constexpr char kDegree = '\xF8';

// Narrowing a double beyond the float range is undefined; the screen shows
// such values as inf, as IEEE arithmetic would.
float narrow(double value) {
  if (value > FLT_MAX) return INFINITY;
  if (value < -FLT_MAX) return -INFINITY;
  return static_cast<float>(value);
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int text_to_int(const char* text) {
  const char* p = text;
  while (is_space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

float text_to_float(const char* text) {
  char* end = nullptr;
  const int saved_errno = errno;
  const float value = std::strtof(text, &end);
  errno = saved_errno;
  return end == text ? 0.0f : value;
}

bool holds_number(const char* text) {
  char* end = nullptr;
  const int saved_errno = errno;
  std::strtof(text, &end);
  errno = saved_errno;
  return end != text;
}

int trunc_to_int(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

namespace {

// ---- Tracks on the map and the altitude profile -------------------------

bool same_frame(const MapFrame& a, const MapFrame& b) {
  return a.origin_lon == b.origin_lon && a.origin_lat == b.origin_lat &&
         a.lon_span == b.lon_span && a.lat_span == b.lat_span && a.has_bounds == b.has_bounds;
}

// The drawable map area: columns 0..W-42, rows 60..H-50.
constexpr int kMapTop = 60;
int area_columns() { return screen_width - 41; }
int area_rows() { return screen_height - 50 - kMapTop + 1; }

// Map pixels of one list, kept while the frame stays the same. A track
// crosses the same pixel many times, so only its distinct pixels are kept
// and drawn: the colour of a list is one, so order within it does not count.
struct MapCache {
  const TrackList* list = nullptr;
  const TrackPoint* head = nullptr;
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
  cache.head = list != nullptr ? list->head : nullptr;
  cache.last = nullptr;
  cache.frame = frame;
  cache.width = screen_width;
  cache.height = screen_height;
  cache.pixels.clear();
  const size_t bits = static_cast<size_t>(area_columns()) * static_cast<size_t>(area_rows());
  cache.seen.assign((bits + 31) / 32, 0);
  cache.last_x = -1;
  cache.last_y = -1;
  cache.placed = 0;
}

// Places the points added since the last pass (all of them after a change
// of frame, screen or list).
void place_track(MapCache& cache, const TrackList* list, const MapFrame& frame) {
  const TrackPoint* head = list != nullptr ? list->head : nullptr;
  const bool same_list = cache.list == list && cache.head == head;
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
  const int columns = area_columns();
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

// How the profile reads altitudes: corrected and converted exactly as the
// altitude readout is, so its labels and the readout agree.
struct ProfileUnits {
  bool imperial = false;
  int correction = 0;  // metres

  bool operator!=(const ProfileUnits& o) const {
    return imperial != o.imperial || correction != o.correction;
  }
  const char* name() const { return imperial ? "ft" : "m"; }
};

float corrected_altitude(float metres, const ProfileUnits& units) {
  const float altitude = metres + static_cast<float>(units.correction);
  return units.imperial ? narrow(static_cast<double>(altitude) * kFeetPerMetre) : altitude;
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

// Row of a profile altitude: the smallest on row H - 51, smallest + range
// on row 64, in single precision.
int profile_row(float value, const ProfileScale& scale) {
  const float rise = (value - static_cast<float>(scale.smallest)) * map_height(screen_height) /
                     static_cast<float>(scale.range());
  return trunc_to_int(static_cast<float>(screen_height - 51) - rise);
}

bool row_in_map(int y) { return y >= kMapTop && y <= screen_height - 50; }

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
  explicit ProfileRower(const ProfileScale& scale) : scale_(scale), bottom_(screen_height - 51) {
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
    uint32_t b;
    std::memcpy(&b, &value, sizeof b);
    // value * 2^16 = mantissa * 2^(exp - 134); altitudes of 2^-16 m up to
    // 2^15 m, of either sign.
    const int exp = static_cast<int>(b >> 23 & 0xff);
    if (!fast_ || exp > 134 + 7) return profile_row(value, scale_);
    const int32_t mant = static_cast<int32_t>((b & 0x7fffff) | 0x800000);
    int32_t v = exp == 0 ? 0 : (exp >= 134 ? mant << (exp - 134)
                                           : (134 - exp >= 32 ? 0 : mant >> (134 - exp)));
    if (b >> 31) v = -v;
    if (v < origin_) return profile_row(value, scale_);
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
  const TrackPoint* head = nullptr;
  const TrackPoint* last = nullptr;
  ProfileUnits units;
  std::vector<float> altitude;
  ProfileScale scale;
  std::vector<int16_t> row;  // -1 outside the map rows
  ProfileScale row_scale;    // the scale the rows were computed for
  int row_height = 0;
  // The rows of each whole run of kBlockPoints points as one bit set of
  // block_words words (bit y - kMapTop), so that a column of the profile
  // takes a run's rows a word at a time instead of point by point.
  std::vector<uint32_t> blocks;
  int block_words = 0;
};

constexpr long kBlockPoints = 32;
constexpr int kMaxRowWords = 32;

void set_row_bit(uint32_t* bits, int y) {
  const int r = y - kMapTop;
  bits[r >> 5] |= 1u << (r & 31);
}

// Brings the blocks up to date with the rows from row `from` on.
void update_row_blocks(ProfileCache& cache, size_t from) {
  const int words = (area_rows() + 31) / 32;
  if (words > kMaxRowWords || words <= 0) {
    cache.blocks.clear();
    cache.block_words = 0;
    return;
  }
  if (cache.block_words != words) {
    cache.blocks.clear();
    cache.block_words = words;
    from = 0;
  }
  const size_t full = cache.row.size() / kBlockPoints;
  const size_t first = from / kBlockPoints;
  cache.blocks.resize(full * static_cast<size_t>(words));
  for (size_t b = first; b < full; ++b) {
    uint32_t* bits = &cache.blocks[b * static_cast<size_t>(words)];
    std::fill(bits, bits + words, 0u);
    for (size_t j = b * kBlockPoints; j < (b + 1) * kBlockPoints; ++j) {
      if (cache.row[j] >= 0) set_row_bit(bits, cache.row[j]);
    }
  }
}

void update_profile(ProfileCache& cache, const TrackList* list, const ProfileUnits& units) {
  const TrackPoint* head = list != nullptr ? list->head : nullptr;
  if (cache.list != list || cache.head != head || cache.units != units) {
    cache = ProfileCache{};
    cache.list = list;
    cache.head = head;
    cache.units = units;
  }
  const TrackPoint* p = cache.last != nullptr ? cache.last->next : head;
  for (; p != nullptr; p = p->next) {
    const float value = profile_altitude(*p, units);
    cache.altitude.push_back(value);
    cache.scale.add(value);
    cache.last = p;
  }
  const bool rescaled = cache.row_scale.smallest != cache.scale.smallest ||
                        cache.row_scale.range() != cache.scale.range() ||
                        cache.row_height != screen_height;
  const size_t from = rescaled ? 0 : cache.row.size();
  cache.row.resize(cache.altitude.size());
  const ProfileRower rower(cache.scale);
  // Plain pointers and bounds: the stores of rows could otherwise alias them.
  const float* altitude = cache.altitude.data();
  int16_t* row = cache.row.data();
  const size_t n = cache.altitude.size();
  const int lowest = screen_height - 50;
  for (size_t i = from; i < n; ++i) {
    const int y = rower.row(altitude[i]);
    row[i] = static_cast<int16_t>(y >= kMapTop && y <= lowest ? y : -1);
  }
  update_row_blocks(cache, from);
  cache.row_scale = cache.scale;
  cache.row_height = screen_height;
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

void draw_cached_profile(const ProfileCache& cache, int trend[3]) {
  const long n = static_cast<long>(cache.altitude.size());
  draw_profile_labels(cache.scale, cache.units);
  long i = 0;
  const long width = static_cast<long>(map_width(screen_width));
  while (i < n) {
    const int column = profile_column_int(i, n, width);
    // The points of this column run up to the first one with a larger
    // column; start from the exact-arithmetic estimate and correct it by
    // the float computation, which is monotonic in i.
    const uint64_t reach = static_cast<uint64_t>(column + 1) * static_cast<uint64_t>(n) + width - 1;
    uint64_t estimate = static_cast<uint64_t>(n);
    if (width > 0) {
      // A 64-bit division is a library call on the device; this one rarely needs it.
      estimate = reach >> 32 ? reach / static_cast<uint64_t>(width)
                             : static_cast<uint32_t>(reach) / static_cast<uint32_t>(width);
    }
    long end = estimate > static_cast<uint64_t>(n) ? n : static_cast<long>(estimate);
    if (end <= i) end = i + 1;
    while (end > i + 1 && profile_column_int(end - 1, n, width) > column) --end;
    while (end < n && profile_column_int(end, n, width) <= column) ++end;
    if (cache.block_words > 0) {
      // The column's rows as a set: drawing a pixel twice changes nothing.
      uint32_t rows[kMaxRowWords] = {};
      const int words = cache.block_words;
      long j = i;
      for (; j < end && j % kBlockPoints != 0; ++j) {
        if (cache.row[static_cast<size_t>(j)] >= 0) set_row_bit(rows, cache.row[static_cast<size_t>(j)]);
      }
      for (; j + kBlockPoints <= end; j += kBlockPoints) {
        const uint32_t* bits = &cache.blocks[static_cast<size_t>(j / kBlockPoints * words)];
        for (int w = 0; w < words; ++w) rows[w] |= bits[w];
      }
      for (; j < end; ++j) {
        if (cache.row[static_cast<size_t>(j)] >= 0) set_row_bit(rows, cache.row[static_cast<size_t>(j)]);
      }
      for (int w = 0; w < words; ++w) {
        for (uint32_t m = rows[w]; m != 0; m &= m - 1) {
          put_pixel(column, kMapTop + w * 32 + __builtin_ctz(m), kCyan);
        }
      }
    } else {
      int previous = -1;
      for (long j = i; j < end; ++j) {
        const int y = cache.row[static_cast<size_t>(j)];
        if (y >= 0 && y != previous) put_pixel(column, y, kCyan);
        previous = y;
      }
    }
    i = end;
  }
  for (long j = n < 3 ? 0 : n - 3; j < n; ++j) push_trend(trend, cache.altitude[static_cast<size_t>(j)]);
}

// Sixteen red pixels around the last point; the centre stays unset.
void draw_position_cross(int cx, int cy) {
  if (cx < 0 || cy < 0) return;
  static const int kOffsets[16][2] = {{-1, 0}, {-2, 0}, {-3, 0}, {1, 0},  {2, 0},  {3, 0},
                                      {0, -1}, {0, -2}, {0, -3}, {0, 1},  {0, 2},  {0, 3},
                                      {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (const auto& d : kOffsets) {
    const int x = cx + d[0];
    const int y = cy + d[1];
    if (x < screen_width && y < screen_height) put_pixel(x, y, kRed);
  }
}

MapCache reference_cache;
MapCache current_cache;
ProfileCache profile_cache;
bool use_cache = true;

void draw_tracks_cached(const TrackList* reference, const TrackList* current,
                        const MapFrame& frame, const ProfileUnits& units, int trend[3]) {
  // Thinning a list moves its points: the kept positions point into it.
  static long thinnings_seen = 0;
  if (track_budget_thinnings() != thinnings_seen) {
    thinnings_seen = track_budget_thinnings();
    main_screen_forget_tracks();
  }
  place_track(reference_cache, reference, frame);
  place_track(current_cache, current, frame);
  update_profile(profile_cache, current, units);
  draw_pixels(reference_cache, kGreen);
  draw_pixels(current_cache, kYellow);
  if (!profile_cache.altitude.empty()) {
    draw_cached_profile(profile_cache, trend);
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
  ProfileScale scale;
  for (const TrackPoint* p = current != nullptr ? current->head : nullptr; p; p = p->next) {
    if (map_position(frame, *p, &x, &y)) put_pixel(x, y, kYellow);
    last_x = x;
    last_y = y;
    scale.add(profile_altitude(*p, units));
  }
  if (scale.n == 0) return;
  draw_profile_labels(scale, units);
  long i = 0;
  for (const TrackPoint* p = current->head; p; p = p->next, ++i) {
    const float value = profile_altitude(*p, units);
    const int row = profile_row(value, scale);
    if (row_in_map(row)) put_pixel(profile_column(i, scale.n), row, kCyan);
    push_trend(trend, value);
  }
  draw_position_cross(last_x, last_y);
}

// ---- Readouts -----------------------------------------------------------

bool has_destination(const Destination& d) {
  return d.latitude[0] != '\0' && d.longitude[0] != '\0';
}

void draw_destination_lines(LoopState& state, const AppSettings& settings) {
  const Destination& dest = destination();
  if (!has_destination(dest)) {
    state.bearing_deg = -1;
    return;
  }
  Position& target = state.destination_position;
  target.set_from_fix(dest.latitude, dest.lat_hemisphere, dest.longitude, dest.lon_hemisphere);
  char text[128];
  if (!target.valid) {
    // Nothing to steer by: no distance, no bearing arrow.
    state.bearing_deg = -1;
    draw_text(font8x16, "Dest: INVALID", 0, 0, kCyan);
    return;
  }
  if (settings.grid_utm) {
    double easting = 0;
    double northing = 0;
    int zone = 0;
    char letter = 'N';
    to_utm(target, &easting, &northing, &zone, &letter);
    std::snprintf(text, sizeof text, "Dest: x=%8.0f y= %8.0f %c T%d", easting, northing, letter,
                  zone);
  } else {
    char lat[kDmsAngleSize + 1];
    char lon[kDmsAngleSize + 1];
    target.format_dms(lat, lon);
    std::snprintf(text, sizeof text, "Dest: %s %s", lat, lon);
  }
  draw_text(font8x16, text, 0, 0, kCyan);
  if (!state.here.valid) return;
  const bool imperial = settings.units[0] == 'B';
  const double distance = imperial ? static_cast<double>(state.distance_km) * kMilesPerKm
                                   : static_cast<double>(state.distance_km);
  const int length = std::snprintf(text, sizeof text, imperial ? "distance=%.1f mil @%d "
                                                               : "distance=%.1f Km @%d ",
                                   distance, state.bearing_deg);
  // The closing blank becomes the degree sign.
  const int last = (length > 0 ? std::min<int>(length, sizeof text - 1) : 1) - 1;
  text[last] = kDegree;
  draw_text(font8x16, text, 0, 16, kCyan);
}

void draw_speed(const FixRecord& fix, bool imperial, int colour) {
  const double knots = text_to_float(fix.speed_knots);
  const float speed = narrow(knots * (imperial ? 1.1516 : 1.85));
  char text[64];
  std::snprintf(text, sizeof text, "%5.0f", static_cast<double>(speed));
  draw_text(font8x16, imperial ? "mph" : "Km/h", screen_width - 32, 102, colour);
  draw_text(font8x16, text, screen_width - 40, 86, colour);
}

void draw_direction(const FixRecord& fix, int bearing_deg) {
  const int x = screen_width - 40;
  const int course = text_to_int(fix.course);
  if (bearing_deg >= 0) {
    draw_direction_arrow(x, 119, kBlack, kRed, kWhite, bearing_deg, nullptr, true);
    draw_direction_arrow(x, 119, kBlack, kCyan, kWhite, course, &font8x16, false);
  } else {
    draw_direction_arrow(x, 119, kBlack, kCyan, kWhite, course, &font8x16, true);
  }
}

void draw_battery(bool charging, int level) {
  const int h = screen_height;
  if (charging) {
    static const int kBolt[6][4] = {{55, -9, 80, -16}, {80, -16, 75, -5}, {75, -5, 95, -9},
                                    {55, -9, 75, -13}, {75, -13, 70, -2}, {70, -2, 95, -9}};
    for (const auto& l : kBolt) draw_line(l[0], h + l[1], l[2], h + l[3], kCyan);
    return;
  }
  if (level < 0) return;
  const int colour = level > 50 ? kGreen : level >= 26 ? kYellow : kRed;
  draw_rect(58, h - 16, 95, h - 1, colour);
  draw_rect(55, h - 11, 58, h - 6, colour);
  fill_rect(59 + (100 - level) * 36 / 100, h - 15, 95, h - 2, colour);
}

void draw_altitude(const FixRecord& fix, const AppSettings& settings, int colour) {
  const int h = screen_height;
  // Feet only for an altitude the receiver gives in metres.
  ProfileUnits units;
  units.imperial = fix.altitude_unit[0] == 'M' && settings.units[0] == 'B';
  units.correction = settings.altitude_correction;
  const float altitude = corrected_altitude(text_to_float(fix.altitude), units);
  const char* unit = units.imperial ? "ft" : fix.altitude_unit;
  char text[64];
  std::snprintf(text, sizeof text, "%5.0f", static_cast<double>(altitude));
  // No altitude in the fix (a gorge, a cold start) is not 0 m.
  if (!holds_number(fix.altitude)) std::snprintf(text, sizeof text, "  ---");
  draw_text(font32x32, text, 0, h - 48, colour);
  draw_text(font8x16, unit, 160, h - 32, colour);
  if (settings.altitude_correction != 0) {
    draw_text(font8x16, "!", 160, h - 48, colour);
  } else if (fix.geoid_separation[0] == '\0') {
    draw_text(font8x16, "*", 160, h - 48, colour);
  }
}

// One angle field as DMS text, whatever its hemisphere field holds.
void draw_angle(const char* field, const char* hemisphere, int y, int colour) {
  int32_t deg = 0;
  int32_t min = 0;
  float sec = 0;
  read_nmea_angle(field, &deg, &min, &sec);
  char text[kDmsAngleSize];
  format_dms_angle(text, deg, min, sec);
  draw_text(font8x16, text, 216, y, colour);
  draw_text(font8x16, hemisphere, 312, y, colour);
}

void draw_position(const FixRecord& fix, const LoopState& state, bool grid, int colour) {
  const int h = screen_height;
  if (!grid) {
    draw_angle(fix.latitude, fix.lat_hemisphere, h - 48, colour);
    draw_angle(fix.longitude, fix.lon_hemisphere, h - 32, colour);
    return;
  }
  if (!state.here.valid) {
    draw_text(font8x16, "INVALID", 216, h - 48, colour);
    return;
  }
  double easting = 0;
  double northing = 0;
  int zone = 0;
  char letter = 'N';
  to_utm(state.here, &easting, &northing, &zone, &letter);
  char text[48];
  std::snprintf(text, sizeof text, "%8.0fT%d", easting, zone);
  draw_text(font8x16, text, 216, h - 48, colour);
  std::snprintf(text, sizeof text, "%8.0f %c", northing, letter);
  draw_text(font8x16, text, 216, h - 32, colour);
}

void draw_trend(const int trend[3]) {
  const int y = screen_height - 48;
  if (trend[0] < trend[1] && trend[1] < trend[2]) {
    draw_text(font8x16, "\x19", 168, y, kRed);  // falling: down arrow
  } else if (trend[0] > trend[1] && trend[1] > trend[2]) {
    draw_text(font8x16, "\x18", 168, y, kGreen);  // rising: up arrow
  } else if (trend[0] == trend[1] && trend[1] == trend[2]) {
    draw_text(font8x16, "=", 168, y, kWhite);
  } else {
    draw_text(font8x16, "~", 168, y, kWhite);
  }
}

bool file_exists(const char* fixed_path) {
  struct stat st;
  return stat(device_path(fixed_path), &st) == 0;
}

}  // namespace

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

void main_screen_forget_tracks() {
  reference_cache = MapCache{};
  current_cache = MapCache{};
  profile_cache = ProfileCache{};
}

void main_screen_use_cache(bool on) { use_cache = on; }

void update_destination_course(const FixRecord& fix, LoopState& state) {
  const Destination& dest = destination();
  if (!has_destination(dest) || !state.here.valid) return;
  Position target;
  target.set_from_fix(dest.latitude, dest.lat_hemisphere, dest.longitude, dest.lon_hemisphere);
  if (!target.valid) return;
  state.distance_km =
      destination_distance(dest.latitude, dest.lat_hemisphere, dest.longitude, dest.lon_hemisphere,
                           fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
  state.bearing_deg = trunc_to_int(
      destination_bearing(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere,
                          dest.latitude, dest.lat_hemisphere, dest.longitude, dest.lon_hemisphere));
}

void draw_no_signal() {
  fb_clear(kBlack);
  draw_text(font32x32, "NO SIGNAL", 16, 60, kWhite);
  fb_flush();
}

void draw_main_screen(const FixRecord& fix, LoopState& state, const AppSettings& settings) {
  const int w = screen_width;
  const int h = screen_height;
  const bool imperial = settings.units[0] == 'B';

  // Readouts are white only for an "A" status with an altitude and at
  // least four satellites.
  int text_colour = fix.status[0] == 'A' ? kWhite : kGrey;
  int satellite_colour = kGreen;
  const int satellites = text_to_int(fix.satellites_used);
  if (fix.altitude[0] == '\0' || satellites <= 3) {
    text_colour = kGrey;
    satellite_colour = kRed;
  }

  const MapFrame frame = compute_map_frame(state.reference_track, state.current_track, screen_width, screen_height);
  fill_rect(0, 0, w - 42, h - 50, kBlack);
  draw_destination_lines(state, settings);

  const bool has_reference =
      state.reference_track != nullptr && state.reference_track->has_points != 0;
  std::fputs(has_reference ? "Redraw ref1\n" : "No reference points\n", stdout);
  std::fflush(stdout);

  ProfileUnits units;
  units.imperial = imperial;
  units.correction = settings.altitude_correction;
  if (use_cache) {
    draw_tracks_cached(state.reference_track, state.current_track, frame, units, state.trend);
  } else {
    draw_tracks_plain(state.reference_track, state.current_track, frame, units, state.trend);
  }

  draw_line(w - 41, 0, w - 41, h - 50, kBlue);
  fill_rect(w - 40, 0, w - 1, h - 50, kBlack);
  if (file_exists("/mnt/sdcard/selvaro/recording")) fill_circle(w - 21, 10, 9, kRed);
  draw_speed(fix, imperial, text_colour);
  draw_direction(fix, state.bearing_deg);

  bool battery = false;
  int level = -1;
  bool charging = false;
  if (state.battery != nullptr && state.battery->battery_is_open() != 0) {
    battery = true;
    level = state.battery->battery_percent();
    charging = state.battery->battery_charging() != 0;
  }

  draw_line(0, h - 49, w - 1, h - 49, kBlue);
  fill_rect(0, h - 48, w - 1, h - 1, kBlack);

  char text[64];
  std::snprintf(text, sizeof text, "%02d sat", satellites);
  draw_text(font8x16, text, 0, h - 16, satellite_colour);
  if (battery) draw_battery(charging, level);

  const bool timed = format_fix_timestamp(fix, text, sizeof text);
  if (timed) watchdog_check(state, text);
  // The watchdog's count says how old the fix is: an old one in red.
  const int time_colour = timed && fix_is_stale(state) ? kRed : text_colour;
  if (settings.has_utc_offset) {
    format_local_timestamp(fix, settings.utc_offset_minutes, text, sizeof text);
  }
  draw_text(font8x16, text, 160, h - 16, time_colour);

  draw_altitude(fix, settings, text_colour);
  draw_position(fix, state, settings.grid_utm, text_colour);
  draw_trend(state.trend);
  fb_flush();
}

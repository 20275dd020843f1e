#include "track.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

#include "fix_time.h"
#include "position.h"
#include "track_budget.h"
#include "track_numbers.h"
#include "trip_stats.h"

// Points come from blocks that double in size up to kMaxBlockPoints: a
// short track costs little, a long one about one allocation per 256 KiB.
// The points follow the header in the same allocation.
struct alignas(TrackPoint) TrackBlock {
  TrackBlock* next;
  int capacity;
  int used;
};

namespace {

constexpr int kFirstBlockPoints = 64;
constexpr int kMaxBlockPoints = 8192;
constexpr double kFirstPointMargin = 0.0001;
constexpr double kFrameMargin = 0.01;

float g_map_width = 320 - 42;
float g_map_height = 240 - 115;
int g_screen_width = 320;
int g_screen_height = 240;

TrackPoint* new_point(TrackList* list) {
  TrackBlock* b = list->blocks;
  if (b == nullptr || b->used == b->capacity) {
    int capacity = b == nullptr ? kFirstBlockPoints : b->capacity * 2;
    if (capacity > kMaxBlockPoints) capacity = kMaxBlockPoints;
    std::size_t bytes = sizeof(TrackBlock) + capacity * sizeof(TrackPoint);
    auto* fresh = static_cast<TrackBlock*>(std::malloc(bytes));
    if (fresh == nullptr) return nullptr;
    fresh->next = b;
    fresh->capacity = capacity;
    fresh->used = 0;
    list->blocks = b = fresh;
  }
  return reinterpret_cast<TrackPoint*>(b + 1) + b->used++;
}

// A finite double as an integer of the same order, both zeros alike (the
// points' degrees come from digit texts: never NaN or infinite).
inline int64_t order_key(double v) {
  int64_t b;
  std::memcpy(&b, &v, sizeof b);
  const int64_t magnitude = b & INT64_MAX;
  return b < 0 ? -magnitude : magnitude;
}

void widen_bounds(TrackList* list, double lon, double lat) {
  if (!list->has_points) {
    list->max_lon = lon + kFirstPointMargin;
    list->min_lon = lon - kFirstPointMargin;
    list->min_lat = lat - kFirstPointMargin;
    list->max_lat = lat + kFirstPointMargin;
    list->has_points = 1;
    return;
  }
  // Compared as integers, as the double comparison orders them: a software
  // comparison costs tens of instructions on the device.
  const int64_t x = order_key(lon), y = order_key(lat);
  if (x > order_key(list->max_lon)) list->max_lon = lon;
  if (x < order_key(list->min_lon)) list->min_lon = lon;
  if (y < order_key(list->min_lat)) list->min_lat = lat;
  if (y > order_key(list->max_lat)) list->max_lat = lat;
}

// Truncation toward zero that stays defined for points far off the frame.
int to_pixel(double v) {
  if (!(v > -1e9)) return -1000000000;
  if (v > 1e9) return 1000000000;
  return static_cast<int>(v);
}

}  // namespace

TrackList* track_list_create() {
  auto* list = static_cast<TrackList*>(std::malloc(sizeof(TrackList)));
  if (list == nullptr) return nullptr;
  *list = TrackList{};
  list->tail_link = &list->head;
  return list;
}

void track_list_destroy(TrackList* list) {
  if (list == nullptr) return;
  for (TrackBlock* b = list->blocks; b != nullptr;) {
    TrackBlock* next = b->next;
    std::free(b);
    b = next;
  }
  std::free(list);
}

namespace {

void append_point(TrackList* list, double lon, double lat, float altitude) {
  TrackPoint* p = new_point(list);
  if (p == nullptr) return;
  *p = TrackPoint{lon, lat, altitude, nullptr};
  *list->tail_link = p;
  list->tail_link = &p->next;
  widen_bounds(list, lon, lat);
  if (list->budget != nullptr) track_budget_point_added(list);
}

}  // namespace

void track_list_add_fix(TrackList* list, const FixRecord& fix) {
  if (list == nullptr) return;
  Position pos;
  pos.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
  double lat = 0;
  double lon = 0;
  if (!pos.valid || pos.to_degrees(&lat, &lon) != 0) return;
  // As "%f" reads it: leading blanks, the longest number; none gives 0.
  float altitude = std::strtof(fix.altitude, nullptr);
  append_point(list, lon, lat, altitude);
  if (list->trip != nullptr) trip_stats_add_fix_position(*list->trip, fix, pos);
}

namespace {

// The longest text a track line has for its readers (fix_record.cpp reads
// lines into 1000 bytes): the rest of a longer line is skipped.
constexpr long kLineTextMax = 999;

inline bool ends_text(char c) { return c == '\0' || c == '\r' || c == '\n' || c == '*'; }

// A fix line read in place: the texts of the fields a point needs, each
// from its first byte to the byte after it.
struct PointTexts {
  const char* start[10];
  const char* end[10];
};

// Finds fields 0-9 of the text (up to its end); false when it has fewer or
// when one the point needs is longer than a record's field (the general
// reader cuts those, and the cut decides the value).
bool find_point_texts(const char* text, PointTexts* t) {
  const char* p = text;
  for (int i = 0; i < 10; ++i) {
    t->start[i] = p;
    while (!kFixFieldEnds(*p)) ++p;
    t->end[i] = p;
    if (t->end[i] - t->start[i] > kFieldSize - 1) return false;
    if (*p != ',') return i == 9;
    ++p;
  }
  return true;
}

// The signs of the hemisphere fields as Position reads them: the first byte
// only, N and E north and east; 0 for no hemisphere (no point).
int hemisphere_sign(const char* field, const char* end) {
  if (field == end) return 0;
  switch (*field) {
    case 'N':
    case 'E':
      return 1;
    case 'S':
    case 'W':
      return -1;
    default:
      return 0;
  }
}

struct Loader {
  TrackList* list;
  TrackLines lines;
  AngleReader lat_reader;
  AngleReader lon_reader;
  FixRecord fix;
  FixClock clock;

  // The general reader for a line the fast one does not take.
  void add_general(const char* text) {
    split_fix_text(text, fix);
    track_list_add_fix(list, fix);
  }

  // One line's text, which ends (NUL, CR, LF or "*") within the line.
  void add_line(const char* text) {
    if (lines == TrackLines::kWholeOnly && !fix_text_is_recorded(text)) return;
    PointTexts t;
    if (!find_point_texts(text, &t)) {
      add_general(text);
      return;
    }
    if (t.start[1] == t.end[1] || t.start[3] == t.end[3]) return;  // no position
    const int lat_sign = hemisphere_sign(t.start[2], t.end[2]);
    const int lon_sign = hemisphere_sign(t.start[4], t.end[4]);
    if (lat_sign == 0 || lon_sign == 0) return;
    double lat, lon;
    float altitude;
    if (!lat_reader.degrees(t.start[1], t.end[1], lat_sign < 0, &lat) ||
        !lon_reader.degrees(t.start[3], t.end[3], lon_sign < 0, &lon) ||
        !decimal_text_float(t.start[8], t.end[8], &altitude)) {
      add_general(text);
      return;
    }
    append_point(list, lon, lat, altitude);
    if (list->trip != nullptr) add_trip(t, lat_sign < 0, lon_sign < 0, altitude);
  }

  // The statistics also want the time, date and speed, read in place as
  // the general reader would read the fields it cuts. Kept out of line, so
  // that loading without statistics keeps its registers.
  __attribute__((noinline)) void add_trip(const PointTexts& t, bool south, bool west,
                                          float altitude) {
    // Fields 10 to 15: the speed is field 13, the date field 15.
    const char* start[16];
    const char* end[16];
    int fields = 10;
    for (const char* p = t.end[9]; fields < 16 && *p == ',';) {
      start[fields] = ++p;
      while (!kFixFieldEnds(*p)) ++p;
      end[fields++] = p;
    }
    const int64_t lat = lat_reader.nano_minutes(t.start[1], t.end[1]);
    const int64_t lon = lon_reader.nano_minutes(t.start[3], t.end[3]);
    // An empty altitude reads as 0, and is no altitude.
    TripSample sample{south ? -lat : lat, west ? -lon : lon, 0, altitude, t.start[8] != t.end[8],
                      false, false, false};
    if (fields > 15) sample.has_time = clock.seconds(start[15], t.start[0], &sample.time);
    if (fields > 13) trip_speed_text(start[13], end[13], &sample);
    trip_stats_add(*list->trip, sample);
  }

  // A line longer than the readers' buffer: its first kLineTextMax bytes.
  void add_long_line(const char* line) {
    char text[kLineTextMax + 1];
    std::memcpy(text, line, kLineTextMax);
    text[kLineTextMax] = '\0';
    if (lines == TrackLines::kWholeOnly && !fix_text_is_recorded(text)) return;
    add_general(text);
  }
};

// The first newline in [p, end), or null: four bytes a word (the C
// library's memchr goes byte by byte on the device). Out of line, so that
// its constants stay in registers.
__attribute__((noinline)) char* find_newline(char* p, char* end) {
  for (; p < end && (reinterpret_cast<uintptr_t>(p) & 3) != 0; ++p) {
    if (*p == '\n') return p;
  }
  using Word = uint32_t __attribute__((may_alias));
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte is the lowest");
  if (end - p >= 4) {
    char* const last = end - 4;
    do {
      const uint32_t w = *reinterpret_cast<const Word*>(p) ^ 0x0a0a0a0au;
      p += 4;
      // The lowest bit set marks the first zero byte, a newline (a borrow
      // marks only bytes above it).
      const uint32_t zeros = (w - 0x01010101u) & ~w & 0x80808080u;
      if (zeros != 0) return p + ((__builtin_ctz(zeros) >> 3) - 4);
    } while (p <= last);
  }
  for (; p < end; ++p) {
    if (*p == '\n') return p;
  }
  return nullptr;
}

ssize_t read_some(int fd, char* to, size_t n) {
  ssize_t r;
  do {
    r = read(fd, to, n);
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

// Lines are taken in place from large reads, line by line as the fix-line
// reader splits them: at each newline, the text cut at 999 bytes.
void track_list_load(TrackList* list, const char* path, TrackLines lines) {
  if (list == nullptr) return;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  constexpr size_t kBufferSize = 32768;
  // One byte more, for a newline after a last line that has none.
  char* buffer = static_cast<char*>(std::malloc(kBufferSize + 1));
  if (buffer == nullptr) {
    close(fd);
    return;
  }
  Loader loader{list, lines, {}, {}, {}, {}};
  size_t have = 0;
  size_t pos = 0;
  bool end_of_file = false;
  bool skipping = false;  // the rest of a long line
  for (;;) {
    char* line = buffer + pos;
    const size_t left = have - pos;
    char* newline = find_newline(line, line + left);
    if (newline == nullptr && !end_of_file && (skipping || left <= kLineTextMax)) {
      // Need more: keep what is left of the line, read behind it.
      if (skipping) {
        have = pos = 0;
      } else if (pos > 0) {
        std::memmove(buffer, line, left);
        have = left;
        pos = 0;
      }
      const ssize_t r = read_some(fd, buffer + have, kBufferSize - have);
      if (r <= 0) end_of_file = true;
      if (r > 0) have += static_cast<size_t>(r);
      continue;
    }
    if (skipping) {
      skipping = newline == nullptr;
      pos = newline != nullptr ? static_cast<size_t>(newline + 1 - buffer) : have;
      if (skipping && end_of_file) break;
      continue;
    }
    const size_t length = newline != nullptr ? static_cast<size_t>(newline - line) : left;
    if (newline == nullptr && end_of_file && length == 0) break;
    if (length > kLineTextMax) {
      loader.add_long_line(line);
      skipping = newline == nullptr;
      pos = newline != nullptr ? static_cast<size_t>(newline + 1 - buffer) : have;
      continue;
    }
    if (newline == nullptr) line[length] = '\n';  // the last line, at the end of the file
    loader.add_line(line);
    pos = static_cast<size_t>(line + length + 1 - buffer);
    if (newline == nullptr) break;
  }
  std::free(buffer);
  close(fd);
}

long track_list_count(const TrackList* list) {
  long n = 0;
  for (const TrackPoint* p = list != nullptr ? list->head : nullptr; p; p = p->next) ++n;
  return n;
}

void track_list_cut_after(TrackList* list, TrackPoint* last) {
  if (list == nullptr) return;
  const std::less<const TrackPoint*> before;
  TrackBlock* b = list->blocks;
  while (b != nullptr) {
    TrackPoint* first = reinterpret_cast<TrackPoint*>(b + 1);
    if (last != nullptr && !before(last, first) && before(last, first + b->used)) {
      b->used = static_cast<int>(last - first) + 1;
      break;
    }
    TrackBlock* older = b->next;
    std::free(b);
    b = older;
  }
  list->blocks = b;
  if (last == nullptr) {
    list->head = nullptr;
    list->tail_link = &list->head;
  } else {
    last->next = nullptr;
    list->tail_link = &last->next;
  }
}

void map_set_screen(int screen_width, int screen_height) {
  g_screen_width = screen_width;
  g_screen_height = screen_height;
  g_map_width = static_cast<float>(screen_width - 42);
  g_map_height = static_cast<float>(screen_height - 115);
}

float map_width() { return g_map_width; }
float map_height() { return g_map_height; }

MapFrame compute_map_frame(const TrackList* reference, const TrackList* current) {
  MapFrame frame{0, 0, 0.1, 0.1, false};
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
    double mw = g_map_width;
    double mh = g_map_height;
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
  double mw = g_map_width;
  double mh = g_map_height;
  double fx = (point.lon - frame.origin_lon) / frame.lon_span * mw;
  double fy = (g_screen_height - 51) - (point.lat - frame.origin_lat) / frame.lat_span * mh;
  *x = to_pixel(fx);
  *y = to_pixel(fy);
  return *y >= 60 && *y <= g_screen_height - 50 && *x >= 0 && *x <= g_screen_width - 42;
}

namespace {

// floor(|v| * 2^shift) with v's sign, from the bits of v; false when that
// does not fit 2^53 (or v is no number).
bool to_fixed(double v, int shift, int64_t* out) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  const int exp = static_cast<int>(b >> 52 & 0x7ff);
  if (exp == 0x7ff) return false;
  if (exp == 0) {
    *out = 0;
    return true;
  }
  const uint64_t mant = (b & ((uint64_t{1} << 52) - 1)) | uint64_t{1} << 52;
  const int s = 1075 - exp - shift;  // v * 2^shift = mant * 2^-s
  if (s <= 0) return false;
  const int64_t m = s >= 53 ? 0 : static_cast<int64_t>(mant >> s);
  *out = (b >> 63) ? -m : m;
  return true;
}

}  // namespace

int32_t fixed_degrees(double degrees) {
  int64_t v;
  if (!to_fixed(degrees, kFixedDegreeBits, &v) || v >= INT32_MAX || v <= INT32_MIN) {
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
      bottom_(static_cast<uint32_t>(g_screen_height - 51)),
      right_(g_screen_width - 42) {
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
    a.fast = to_fixed(origin, a.point_shift, &a.origin);
  };
  setup(x_, frame.origin_lon, frame.lon_span, g_map_width);
  setup(y_, frame.origin_lat, frame.lat_span, g_map_height);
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
  setup_kept(x_kept_, frame.origin_lon, frame.lon_span, g_map_width);
  setup_kept(y_kept_, frame.origin_lat, frame.lat_span, g_map_height);
  // Rows below the map's bottom or past a tall screen: the general way.
  if (g_screen_height < 51) y_.fast = y_kept_.fast = false;
}

#include "track.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>

#include "position.h"
#include "track_budget.h"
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

void widen_bounds(TrackList* list, double lon, double lat) {
  if (!list->has_points) {
    list->max_lon = lon + kFirstPointMargin;
    list->min_lon = lon - kFirstPointMargin;
    list->min_lat = lat - kFirstPointMargin;
    list->max_lat = lat + kFirstPointMargin;
    list->has_points = 1;
    return;
  }
  if (lon > list->max_lon) list->max_lon = lon;
  if (lon < list->min_lon) list->min_lon = lon;
  if (lat < list->min_lat) list->min_lat = lat;
  if (lat > list->max_lat) list->max_lat = lat;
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

void track_list_add_fix(TrackList* list, const FixRecord& fix) {
  if (list == nullptr) return;
  Position pos;
  pos.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
  double lat = 0;
  double lon = 0;
  if (!pos.valid || pos.to_degrees(&lat, &lon) != 0) return;
  // As "%f" reads it: leading blanks, the longest number; none gives 0.
  float altitude = std::strtof(fix.altitude, nullptr);

  TrackPoint* p = new_point(list);
  if (p == nullptr) return;
  *p = TrackPoint{lon, lat, altitude, nullptr};
  *list->tail_link = p;
  list->tail_link = &p->next;
  widen_bounds(list, lon, lat);
  if (list->trip != nullptr) trip_stats_add_fix_position(*list->trip, fix, pos);
  if (list->budget != nullptr) track_budget_point_added(list);
}

void track_list_load(TrackList* list, const char* path, TrackLines lines) {
  if (list == nullptr) return;
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return;
  // Tracks run to megabytes: fewer, larger reads from the card.
  char buffer[16384];
  std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
  FixRecord fix;
  int whole;
  while ((whole = read_track_line(f, fix)) != -1) {
    if (whole == 1 || lines == TrackLines::kAny) track_list_add_fix(list, fix);
  }
  std::fclose(f);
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

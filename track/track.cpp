#include "track.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "fix_time.h"
#include "float_bits.h"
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
  // Compared as integers, as the double comparison orders them: a software
  // comparison costs tens of instructions on the device.
  const int64_t x = order_key(lon), y = order_key(lat);
  if (x > order_key(list->max_lon)) list->max_lon = lon;
  if (x < order_key(list->min_lon)) list->min_lon = lon;
  if (y < order_key(list->min_lat)) list->min_lat = lat;
  if (y > order_key(list->max_lat)) list->max_lat = lat;
}

}  // namespace

namespace {

// Lists are made and changed on one thread in every program here.
uint64_t g_last_generation = 0;

}  // namespace

TrackList* track_list_create() {
  auto* list = static_cast<TrackList*>(std::malloc(sizeof(TrackList)));
  if (list == nullptr) return nullptr;
  *list = TrackList{};
  list->tail_link = &list->head;
  list->generation = ++g_last_generation;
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
  // As "%f" reads it: leading blanks, the longest number; none is no altitude.
  char* end = nullptr;
  float altitude = std::strtof(fix.altitude, &end);
  if (end == fix.altitude) altitude = kNoAltitude;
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

// Whether a record belongs to the recording by its date (RecordedDays),
// judged only on fixes the receiver took as valid: a cold start's
// placeholder dates (1980 read as 2080) say nothing. From the separator
// after its tenth field: the record's shape is known, so every field is
// there.
inline bool take_day(RecordedDays& days, const char* p, const char* quality,
                     const char* quality_end) {
  const char* status = nullptr;
  const char* status_end = nullptr;
  for (int field = 10; field < 15; ++field) {
    const char* start = ++p;  // past the separator
    while (!kFixFieldEnds(*p)) ++p;
    if (field == 12) {
      status = start;
      status_end = p;
    }
  }
  if (!trip_fix_valid(status, status_end, quality, quality_end)) return true;
  return days.take(p + 1);
}

struct Loader {
  TrackList* list;  // null: the trip figures only
  TripStats* trip;  // null: no figures
  TrackLines lines;
  RecordedDays days;
  AngleReader lat_reader;
  AngleReader lon_reader;
  FixRecord fix;
  FixClock clock;

  // The general reader for a line the fast one does not take.
  void add_general(const char* text) {
    split_fix_text(text, fix);
    if (lines == TrackLines::kWholeOnly) {
      // Only a point judges the day, as the line readers see it.
      Position pos;
      pos.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
      if (!pos.valid || !recorded_fix_takes_day(days, fix)) return;
    }
    if (list != nullptr) {
      // A list with figures of its own takes the fix into them itself.
      TripStats* const own = list->trip;
      track_list_add_fix(list, fix);
      if (trip != nullptr && trip != own) trip_stats_add_fix(*trip, fix);
    } else {
      trip_stats_add_fix(*trip, fix);
    }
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
    if (lines == TrackLines::kWholeOnly && !take_day(days, t.end[9], t.start[5], t.end[5])) return;
    if (list != nullptr) append_point(list, lon, lat, t.start[8] != t.end[8] ? altitude : kNoAltitude);
    if (trip != nullptr) add_trip(t, lat_sign < 0, lon_sign < 0, altitude);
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
    sample.valid = trip_fix_valid(fields > 12 ? start[12] : t.end[9], fields > 12 ? end[12] : t.end[9],
                                  t.start[5], t.end[5]);
    trip_stats_add(*trip, sample);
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

// Lines are taken in place from large reads, line by line as the fix-line
// reader splits them: at each newline, the text cut at 999 bytes. With
// whole_lines_only a last line without its newline is left for later (an
// append the writer has not finished). Returns the bytes taken.
long long load_lines(Loader& loader, int fd, bool whole_lines_only) {
  constexpr size_t kBufferSize = 32768;
  // One byte more, for a newline after a last line that has none.
  char* buffer = static_cast<char*>(std::malloc(kBufferSize + 1));
  if (buffer == nullptr) return 0;
  long long taken = 0;  // bytes before buffer + pos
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
        taken += static_cast<long long>(have - pos);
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
    if (newline == nullptr && end_of_file && whole_lines_only) break;
    const size_t next = newline != nullptr ? static_cast<size_t>(newline + 1 - buffer) : have;
    if (skipping) {
      skipping = newline == nullptr;
      taken += static_cast<long long>(next - pos);
      pos = next;
      if (skipping && end_of_file) break;
      continue;
    }
    const size_t length = newline != nullptr ? static_cast<size_t>(newline - line) : left;
    if (newline == nullptr && end_of_file && length == 0) break;
    if (length > kLineTextMax) {
      loader.add_long_line(line);
      skipping = newline == nullptr;
      taken += static_cast<long long>(next - pos);
      pos = next;
      continue;
    }
    if (newline == nullptr) line[length] = '\n';  // the last line, at the end of the file
    loader.add_line(line);
    taken += static_cast<long long>(next - pos);
    pos = next;
    if (newline == nullptr) break;
  }
  std::free(buffer);
  return taken;
}

}  // namespace

void track_list_load(TrackList* list, const char* path, TrackLines lines) {
  if (list == nullptr) return;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  Loader loader{list, list->trip, lines, {}, {}, {}, {}, {}};
  load_lines(loader, fd, false);
  close(fd);
}

void track_list_append(TrackList* list, double lon, double lat, float altitude) {
  if (list != nullptr) append_point(list, lon, lat, altitude);
}

long long track_list_load_lines(TrackList* list, TripStats* trip, int fd, TrackLines lines,
                                RecordedDays& days, long* whole_points) {
  const off_t start = lseek(fd, 0, SEEK_CUR);
  Loader loader{list, trip, lines, days, {}, {}, {}, {}};
  const uint64_t generation = list != nullptr ? list->generation : 0;
  TrackPoint** const link = list != nullptr ? list->tail_link : nullptr;
  const long long taken = load_lines(loader, fd, true);
  days = loader.days;
  if (whole_points != nullptr) {
    *whole_points = 0;
    if (list != nullptr && list->generation != generation) *whole_points = -1;
    if (list != nullptr && list->generation == generation) {
      for (const TrackPoint* p = *link; p != nullptr; p = p->next) ++*whole_points;
    }
  }
  if (list == nullptr || start < 0) return taken;
  // A last line without its newline: a point on the map, but for the
  // figures only once it is whole. The days it judges are not kept.
  const off_t end = lseek(fd, 0, SEEK_CUR);
  const off_t rest = start + static_cast<off_t>(taken);
  if (end > rest && lseek(fd, rest, SEEK_SET) == rest) {
    loader.trip = nullptr;
    load_lines(loader, fd, false);
  }
  return taken;
}

bool recorded_fix_takes_day(RecordedDays& days, const FixRecord& fix) {
  if (!trip_fix_valid(fix.status, fix.status + std::strlen(fix.status), fix.fix_quality,
                      fix.fix_quality + std::strlen(fix.fix_quality))) {
    return true;
  }
  return days.take(fix.date);
}

bool RecordedDays::take(const char* date) {
  // ddmmyy, as the daemon copies it from the receiver; anything else is no
  // judgement.
  int digits[6];
  for (int i = 0; i < 6; ++i) {
    if (static_cast<unsigned>(date[i] - '0') > 9) return true;
    digits[i] = date[i] - '0';
  }
  if (!kFixFieldEnds(date[6])) return true;
  const int day = ((digits[4] * 10 + digits[5]) * 100 + digits[2] * 10 + digits[3]) * 100 +
                  digits[0] * 10 + digits[1];
  if (day < last) return false;
  last = day;
  return true;
}

bool track_trip_follow(TrackFollower& follower, TripStats& stats, const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    // No track (Reset filed it, nothing recorded since): no figures.
    if (fd >= 0) close(fd);
    const bool had = follower.offset != 0 || stats.points != 0;
    follower = TrackFollower{};
    if (had) stats = TripStats{};
    return had;
  }
  bool changed = false;
  // Another file at the name (Reset), or the same one emptied: afresh.
  if (follower.device != static_cast<unsigned long long>(st.st_dev) ||
      follower.inode != static_cast<unsigned long long>(st.st_ino) ||
      st.st_size < follower.offset) {
    changed = follower.offset != 0 || stats.points != 0;
    follower = TrackFollower{};
    follower.device = static_cast<unsigned long long>(st.st_dev);
    follower.inode = static_cast<unsigned long long>(st.st_ino);
    stats = TripStats{};
  }
  if (st.st_size > follower.offset && lseek(fd, follower.offset, SEEK_SET) == follower.offset) {
    Loader loader{nullptr, &stats, TrackLines::kWholeOnly, follower.days, {}, {}, {}, {}};
    const long long taken = load_lines(loader, fd, true);
    follower.days = loader.days;
    follower.offset += taken;
    changed = changed || taken > 0;
  }
  close(fd);
  return changed;
}

long track_list_count(const TrackList* list) {
  long n = 0;
  for (const TrackPoint* p = list != nullptr ? list->head : nullptr; p; p = p->next) ++n;
  return n;
}

void track_list_cut_after(TrackList* list, TrackPoint* last) {
  if (list == nullptr) return;
  list->generation = ++g_last_generation;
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

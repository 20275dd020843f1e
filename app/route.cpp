#include "route.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "destination_store.h"
#include "device_path.h"
#include "int_text.h"
#include "nav_server.h"
#include "write_all.h"

namespace {

const char kBookmarksPath[] = "/mnt/sdcard/selvaro/bookmarks";
constexpr int kReplySize = 1000;
constexpr int kMaxPieces = 6;
constexpr long kUnitsPerDegree = 100000;

void clear_point(RoutePoint* p) { *p = RoutePoint{}; }

// Fills p from its longitude and latitude pieces, or leaves it empty when
// either is missing or unusable.
void convert_point(const char* lon_piece, const char* lat_piece, RoutePoint* p) {
  clear_point(p);
  if (lon_piece == nullptr || lat_piece == nullptr) return;
  if (convert_route_coordinate(lat_piece, p->latitude, p->lat_hemisphere, false) != 0 ||
      convert_route_coordinate(lon_piece, p->longitude, p->lon_hemisphere, true) != 0) {
    clear_point(p);
  }
}

}  // namespace

int add_bookmark(const FixRecord& fix) {
  char words[4][kFieldSize];
  copy_word(words[0], fix.latitude);
  copy_word(words[1], fix.lat_hemisphere);
  copy_word(words[2], fix.longitude);
  copy_word(words[3], fix.lon_hemisphere);
  // Written as root: a link at the bookmarks' name is not followed.
  const int fd = open(device_path(kBookmarksPath),
                      O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  // A last line without its newline (written by hand, say) keeps its own
  // line: the mark starts on the next one.
  struct stat before;
  char last = '\n';
  if (fstat(fd, &before) == 0 && before.st_size > 0 &&
      pread(fd, &last, 1, before.st_size - 1) != 1) {
    last = '\n';
  }
  char line[4 * kFieldSize + 16];
  const int len = std::snprintf(line, sizeof line, "%s%s %s %s %s uncommented\n",
                                last == '\n' ? "" : "\n", words[0], words[1], words[2], words[3]);
  // One write: a full card takes the whole line or none of it, so the next
  // mark starts on its own line.
  const bool whole =
      append_whole(fd, line, static_cast<std::size_t>(len)) == AppendResult::kWhole;
  const int closed = close(fd);
  return whole && closed == 0 ? 0 : -1;
}

int convert_route_coordinate(const char* number, char* text, char* hemisphere,
                             bool is_longitude) {
  text[0] = '\0';
  hemisphere[0] = '\0';
  const char* end = nullptr;
  const int value = saturating_int(number, &end);
  if (end == number) return -1;
  const long limit = (is_longitude ? 180 : 90) * kUnitsPerDegree;
  if (value < -limit || value > limit) return -1;
  const long v = value < 0 ? -value : value;

  // Zero counts as south or west, as the server's sign test has it.
  bool positive = value > 0;
  hemisphere[0] = positive ? (is_longitude ? 'E' : 'N') : (is_longitude ? 'W' : 'S');
  hemisphere[1] = '\0';
  int degrees = static_cast<int>(v / kUnitsPerDegree);
  double minutes = static_cast<double>((v % kUnitsPerDegree) * 60) / 100000.0;
  std::snprintf(text, kFieldSize, "%d%08.5f", degrees, minutes);
  return 0;
}

void parse_route_reply(const char* reply, RoutePoint* start, RoutePoint* destination) {
  char line[kReplySize];
  std::snprintf(line, sizeof line, "%s", reply);
  // Runs of "|" count as one separator; a piece keeps a trailing newline.
  const char* pieces[kMaxPieces] = {};
  int count = 0;
  char* p = line;
  while (count < kMaxPieces) {
    while (*p == '|') ++p;
    if (*p == '\0') break;
    pieces[count++] = p;
    while (*p != '|' && *p != '\0') ++p;
    if (*p == '|') *p++ = '\0';
  }
  convert_point(pieces[2], pieces[3], start);
  convert_point(pieces[4], pieces[5], destination);
}

int get_route_info(RoutePoint* start, RoutePoint* destination) {
  char reply[kReplySize];
  if (nav_server_call("GetRouteInfo", reply, sizeof reply) != 0) {
    clear_point(start);
    clear_point(destination);
    return -1;
  }
  parse_route_reply(reply, start, destination);
  return 0;
}

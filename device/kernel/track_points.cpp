// The points the map would draw from a track file, one "lon lat altitude" a
// line ("-" for a point without altitude, which is no 0 m), through the app's
// own loader: the kernel power-cut harness counts false points against
// whatever rule the loader has.
//   track_points recorded FILE   the daemon's track (current.svt)
//   track_points any FILE        a track written by other means
#include <cstdio>
#include <cstring>

#include "track.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "recorded") != 0 && std::strcmp(argv[1], "any") != 0)) {
    std::fprintf(stderr, "usage: track_points recorded|any FILE\n");
    return 2;
  }
  TrackList* list = track_list_create();
  if (!list) return 1;
  track_list_load(list, argv[2],
                  std::strcmp(argv[1], "recorded") == 0 ? TrackLines::kWholeOnly : TrackLines::kAny);
  for (const TrackPoint* p = list->head; p; p = p->next) {
    if (track_point_has_altitude(*p)) {
      std::printf("%.9f %.9f %.3f\n", p->lon, p->lat, static_cast<double>(p->altitude));
    } else {
      std::printf("%.9f %.9f -\n", p->lon, p->lat);
    }
  }
  track_list_destroy(list);
  return 0;
}

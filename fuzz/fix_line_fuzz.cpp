// Fix lines and track files: the fix file, "current.svt" after power loss,
// and "reference.svt", which the user prepares by hand or with any tool.
#include <cmath>

#include "fuzz_support.h"
#include "track.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
  FUZZ_CHECK(f != nullptr);
  TrackList* list = track_list_create();
  FUZZ_CHECK(list != nullptr);
  FixRecord record;
  std::size_t lines = 0;
  while (read_fix_line(f, record) == 0) {
    FUZZ_CHECK(++lines <= size);
    check_fix_fields(record);
    check_fix_line_round_trip(record);
    track_list_add_fix(list, record);
  }
  std::fclose(f);

  // The loader of the application reads the same file the same way.
  fuzz_write("/mnt/sdcard/selvaro/tracks/reference.svt", data, size);
  TrackList* loaded = track_list_create();
  FUZZ_CHECK(loaded != nullptr);
  track_list_load(loaded, fuzz_path("/mnt/sdcard/selvaro/tracks/reference.svt").c_str());
  FUZZ_CHECK(track_list_count(loaded) == track_list_count(list));

  // Every point has a place on the map or off it, never undefined.
  MapFrame frame = compute_map_frame(loaded, list);
  for (const TrackPoint* p = list->head; p != nullptr; p = p->next) {
    FUZZ_CHECK(std::isfinite(p->lat) && std::isfinite(p->lon));
    int x, y;
    map_position(frame, *p, &x, &y);
  }
  track_list_destroy(loaded);
  track_list_destroy(list);
  return 0;
}

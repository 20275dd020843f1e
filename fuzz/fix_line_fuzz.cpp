// Fix lines and track files: the fix file, "current.svt" after power loss,
// and "reference.svt", which the user prepares by hand or with any tool.
#include <cmath>
#include <cstring>

#include "fuzz_support.h"
#include "map_view.h"
#include "position.h"
#include "track.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The fix-file reader and the track reader split every line alike; the
  // track reader only adds whether the line was whole.
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
  std::FILE* g = fmemopen(const_cast<uint8_t*>(data), size, "r");
  std::FILE* h = fmemopen(const_cast<uint8_t*>(data), size, "r");
  FUZZ_CHECK(f != nullptr && g != nullptr && h != nullptr);
  TrackList* list = track_list_create();   // the daemon's records, as current.svt
  TrackList* any = track_list_create();    // any line, as reference.svt
  FUZZ_CHECK(list != nullptr && any != nullptr);
  FixRecord record, same;
  RecordedDays days;
  std::size_t lines = 0;
  int whole;
  while ((whole = read_track_line(f, record)) != -1) {
    FUZZ_CHECK(++lines <= size);
    FUZZ_CHECK(read_fix_line(g, same) == 0 && std::memcmp(&record, &same, sizeof record) == 0);
    const int recorded = read_recorded_line(h, same);
    FUZZ_CHECK(recorded != -1 && std::memcmp(&record, &same, sizeof record) == 0);
    FUZZ_CHECK(recorded == 0 || whole == 1);  // a record's shape is whole
    check_fix_fields(record);
    check_fix_line_round_trip(record);
    if (recorded == 1) {
      // Records of an earlier day than the one before are not the track's.
      Position pos;
      pos.set_from_fix(record.latitude, record.lat_hemisphere, record.longitude,
                       record.lon_hemisphere);
      if (!pos.valid || recorded_fix_takes_day(days, record)) track_list_add_fix(list, record);
    }
    track_list_add_fix(any, record);
  }
  FUZZ_CHECK(read_fix_line(g, same) == -1);
  // One record per line, whatever a line holds (zero bytes, 5000 commas).
  std::size_t newlines = 0;
  for (std::size_t i = 0; i < size; ++i) newlines += data[i] == '\n';
  FUZZ_CHECK(lines == newlines + (data[size - 1] != '\n'));
  std::fclose(f);
  std::fclose(g);
  std::fclose(h);

  // The loader of the application reads the same file the same way.
  fuzz_write("/mnt/sdcard/selvaro/tracks/reference.svt", data, size);
  const std::string path = fuzz_path("/mnt/sdcard/selvaro/tracks/reference.svt");
  TrackList* loaded = track_list_create();
  TrackList* loaded_whole = track_list_create();
  FUZZ_CHECK(loaded != nullptr && loaded_whole != nullptr);
  track_list_load(loaded, path.c_str(), TrackLines::kAny);
  track_list_load(loaded_whole, path.c_str(), TrackLines::kWholeOnly);
  FUZZ_CHECK(track_list_count(loaded) == track_list_count(any));
  FUZZ_CHECK(track_list_count(loaded_whole) == track_list_count(list));

  // Every point has a place on the map or off it, never undefined.
  MapFrame frame = compute_map_frame(loaded, list, 320, 240);
  for (const TrackPoint* p = list->head; p != nullptr; p = p->next) {
    FUZZ_CHECK(std::isfinite(p->lat) && std::isfinite(p->lon));
    int x, y;
    map_position(frame, *p, &x, &y);
  }
  track_list_destroy(loaded);
  track_list_destroy(loaded_whole);
  track_list_destroy(any);
  track_list_destroy(list);
  return 0;
}

// The altimeter's main screen drawn from whatever the fix file, the
// destination file and the reference track hold: every readout parses the
// receiver's text itself (speed, course, altitude, satellites, date, time).
//
// Input: the first line is the fix file's line, the second the destination
// file's, the rest the reference track. The first byte also picks the
// settings (grid or DMS, metric or imperial, a correction).
#include <cstring>

#include "destination_store.h"
#include "fb.h"
#include "fuzz_support.h"
#include "main_screen.h"
#include "settings.h"
#include "track.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pixels(320 * 240 * 2, '\0');
  fuzz_write("/dev/fb", pixels.data(), pixels.size());
  fuzz_quiet_stdout();  // "Redraw ref1" once per frame
  fb_open();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
  FUZZ_CHECK(f != nullptr);
  LoopState state;
  read_fix_line(f, state.fix);

  // The destination file is the second line.
  const uint8_t* nl = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
  const uint8_t* dest = nl ? nl + 1 : data + size;
  const uint8_t* dest_end = static_cast<const uint8_t*>(std::memchr(dest, '\n', data + size - dest));
  if (dest_end == nullptr) dest_end = data + size;
  fuzz_write("/mnt/sdcard/selvaro/destination", dest, static_cast<std::size_t>(dest_end - dest));
  load_destination();
  FixRecord skip;
  read_fix_line(f, skip);

  state.reference_track = track_list_create();
  state.current_track = track_list_create();
  FixRecord point;
  for (int n = 0; n < 64 && read_track_line(f, point) != -1; ++n) {
    track_list_add_fix(state.reference_track, point);
  }
  std::fclose(f);

  AppSettings settings;
  settings.grid_utm = data[0] & 1;
  std::strcpy(settings.units, data[0] & 2 ? "B" : "M");
  settings.altitude_correction = static_cast<int>(static_cast<int8_t>(data[0])) * 40;

  // One pass of the main loop, as main_loop_pass draws it.
  const FixRecord& fix = state.fix;
  if (fix.satellites_used[0] == '\0') {
    draw_no_signal();
  } else {
    state.here.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
    update_destination_course(fix, state);
    if (state.here.valid) track_list_add_fix(state.current_track, fix);
    draw_main_screen(fix, state, settings);
    // A second frame: the kept positions and the trend from the first.
    draw_main_screen(fix, state, settings);
  }
  main_screen_forget_tracks();
  track_list_destroy(state.reference_track);
  track_list_destroy(state.current_track);
  return 0;
}

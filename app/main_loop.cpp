#include "main_loop.h"

#include "destination_store.h"
#include "device_path.h"
#include "fb.h"
#include "font.h"
#include "main_menu.h"
#include "main_screen.h"
#include "rc_script.h"
#include "touch.h"
#include "track.h"
#include "track_budget.h"

AppSettings start_up(const char* invocation_name, LoopState& state) {
  state.here.clear();
  state.destination_position.clear();
  state.last_timestamp[0] = '\0';
  state.stall_count = 0;
  state.trend[0] = state.trend[1] = state.trend[2] = 0;

  fb_open();
  map_set_screen(screen_width, screen_height);
  fb_clear(0);
  register_suspend_kill(invocation_name);
  run_start_script();
  destination_reset();
  const AppSettings settings = read_app_settings();
  load_destination();

  fb_clear(0);
  draw_text(font32x32, "Getting", 32, 64, 0x07e0);
  draw_text(font32x32, "data", 80, 96, 0x07e0);
  fb_flush();
  state.reference_track = track_list_create();
  track_budget_attach(state.reference_track, TrackRole::kReference);
  track_list_load(state.reference_track, device_path("/mnt/sdcard/selvaro/tracks/reference.svt"));
  state.current_track = track_list_create();
  track_budget_attach(state.current_track, TrackRole::kCurrent);
  track_list_load(state.current_track, device_path("/mnt/sdcard/selvaro/tracks/current.svt"),
                  TrackLines::kWholeOnly);
  if (track_budget_thinnings() > 0) {
    // Said where the hiker looks while waiting; a tap goes on at once.
    draw_text(font8x16, "Long tracks: older points", 32, 160, 0x07e0);
    draw_text(font8x16, "thinned on screen only,", 32, 176, 0x07e0);
    draw_text(font8x16, "the files stay whole", 32, 192, 0x07e0);
    fb_flush();
    touch_wait_tap(3);
  }
  return settings;
}

int main_loop_pass(LoopState& state, const AppSettings& settings) {
  FixRecord& fix = state.fix;
  read_fix_file(fix);
  if (fix.satellites_used[0] == '\0') {
    draw_no_signal();
  } else {
    state.here.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
    update_destination_course(fix, state);
    if (state.here.valid) track_list_add_fix(state.current_track, fix);
    draw_main_screen(fix, state, settings);
  }
  if (touch_wait_tap(1) != 1) return 0;
  state.menu_result = run_main_menu(fix, state.current_track);
  fb_clear(0x7bef);
  fb_flush();
  return state.menu_result;
}

void shut_down(LoopState& state) {
  main_screen_forget_tracks();
  track_list_destroy(state.reference_track);
  track_list_destroy(state.current_track);
  state.reference_track = nullptr;
  state.current_track = nullptr;
}

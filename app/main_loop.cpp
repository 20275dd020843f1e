#include "main_loop.h"

#include <cstdio>
#include <cstring>

#include "destination_store.h"
#include "device_path.h"
#include "fb.h"
#include "font.h"
#include "main_menu.h"
#include "main_screen.h"
#include "palette.h"
#include "route_screen.h"
#include "rc_script.h"
#include "touch.h"
#include "track.h"
#include "track_budget.h"
#include "trip_screen.h"

namespace {

constexpr char kCurrentTrackPath[] = "/mnt/sdcard/selvaro/tracks/current.svt";
constexpr char kReferenceTrackPath[] = "/mnt/sdcard/selvaro/tracks/reference.svt";
// The tracks' compact copies (track_cache.h), beside them on the card.
constexpr char kCurrentCachePath[] = "/mnt/sdcard/selvaro/tracks/current.cache";
constexpr char kReferenceCachePath[] = "/mnt/sdcard/selvaro/tracks/reference.cache";

// The daemon renews the fix every two to three seconds and the loop reads it
// every second: the same fix read again is no new point. A fix without time
// and date cannot be told apart, so it is always new.
bool new_fix(const FixRecord& fix, const LoopState& state) {
  if (fix.utc_time[0] == '\0' && fix.date[0] == '\0') return true;
  return std::strcmp(fix.utc_time, state.added_time) != 0 ||
         std::strcmp(fix.date, state.added_date) != 0;
}

void add_new_fix(const FixRecord& fix, LoopState& state) {
  if (!new_fix(fix, state)) return;
  track_list_add_fix(state.current_track, fix);
  std::snprintf(state.added_time, sizeof state.added_time, "%s", fix.utc_time);
  std::snprintf(state.added_date, sizeof state.added_date, "%s", fix.date);
}

// The daemon appends about 3,600 records an hour while the altimeter runs,
// and a start reads what lies beyond the current track's copy as text: after
// this much the copy is made anew, from the copy and the text behind it, in
// a list of its own (so only for a track of up to kRenewPoints points).
constexpr long long kRenewBytes = 256 * 1024;
constexpr long kRenewPoints = 60000;

void renew_current_cache(LoopState& state) {
  TrackCacheNote& cache = state.current_cache;
  if (state.trip_follower.offset < cache.covered) cache.covered = 0;  // a new file (Reset)
  if (state.trip_follower.offset - cache.covered < kRenewBytes) return;
  cache.covered = state.trip_follower.offset;  // tried once for this stretch
  if (track_list_count(state.current_track) > kRenewPoints) return;
  TrackList* copy = track_list_create();
  TrackCacheNote note;
  TripStats trip;
  TrackFollower follower;
  track_cache_load(copy, device_path(kCurrentTrackPath), device_path(kCurrentCachePath),
                   TrackLines::kWholeOnly, &follower, &trip, &note);
  track_cache_store(copy, note, device_path(kCurrentCachePath));
  track_list_destroy(copy);
}

bool same_destination(const Destination& a, const Destination& b) {
  return std::strcmp(a.latitude, b.latitude) == 0 &&
         std::strcmp(a.lat_hemisphere, b.lat_hemisphere) == 0 &&
         std::strcmp(a.longitude, b.longitude) == 0 &&
         std::strcmp(a.lon_hemisphere, b.lon_hemisphere) == 0;
}

// Said where the hiker looks while waiting; a tap goes on at once.
void tell_thinning() {
  draw_text(font8x16, "Long tracks: older points", 32, 160, kGreen);
  draw_text(font8x16, "thinned on screen only,", 32, 176, kGreen);
  draw_text(font8x16, "the files stay whole", 32, 192, kGreen);
  fb_flush();
  touch_wait_tap(3);
}

}  // namespace

AppSettings start_up(const char* invocation_name, LoopState& state) {
  state.here.clear();
  state.destination_position.clear();
  state.last_timestamp[0] = '\0';
  state.stall_count = 0;
  state.trend[0] = state.trend[1] = state.trend[2] = 0;
  state.added_time[0] = state.added_date[0] = '\0';

  fb_open();
  fb_clear(0);
  register_suspend_kill(invocation_name);
  run_start_script();
  destination_reset();
  const AppSettings settings = read_app_settings();
  load_destination();

  fb_clear(0);
  draw_text(font32x32, "Getting", 32, 64, kGreen);
  draw_text(font32x32, "data", 80, 96, kGreen);
  fb_flush();
  // The reference is taken now only through its copy, which is quick. Its
  // text (megabytes at the card's few MB/s) is read on the pass after the
  // first main screen, which shows the current track and the figures
  // meanwhile, and no reference until the whole one is in.
  state.reference_track = track_list_create();
  track_budget_attach(state.reference_track, TrackRole::kReference);
  track_cache_load(state.reference_track, device_path(kReferenceTrackPath),
                   device_path(kReferenceCachePath), TrackLines::kAny, nullptr, nullptr,
                   &state.reference_cache, CacheMiss::kLeaveEmpty);
  state.reference_pending = !state.reference_cache.used;
  state.current_track = track_list_create();
  track_budget_attach(state.current_track, TrackRole::kCurrent);
  // The trip figures are those of the track on the card, as svtstat counts
  // them, whatever the map shows; each pass takes in what the daemon added.
  // Points and figures come from one read of the file.
  track_cache_load(state.current_track, device_path(kCurrentTrackPath),
                   device_path(kCurrentCachePath), TrackLines::kWholeOnly, &state.trip_follower,
                   &state.trip, &state.current_cache);
  if (track_budget_thinnings() > 0) tell_thinning();
  return settings;
}

int main_loop_pass(LoopState& state, const AppSettings& settings) {
  FixRecord& fix = state.fix;
  read_fix_file(fix);
  track_trip_follow(state.trip_follower, state.trip, device_path(kCurrentTrackPath));
  if (fix.satellites_used[0] == '\0') {
    if (!state.showing_trip && !state.showing_route) draw_no_signal();
  } else {
    state.here.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
    update_destination_course(fix, state);
    if (state.here.valid) add_new_fix(fix, state);
    if (!state.showing_trip && !state.showing_route) draw_main_screen(fix, state, settings);
  }
  if (state.showing_trip) draw_trip_screen(fix, state, settings);
  if (state.showing_route) draw_route_screen(fix, state, settings);
  // New copies of the tracks once the first screen shows: writing them
  // delays no screen, and a card that refuses them only costs the next
  // start its speed.
  if (state.reference_cache.store) {
    track_cache_store(state.reference_track, state.reference_cache,
                      device_path(kReferenceCachePath));
    state.reference_cache.store = false;
  }
  if (state.current_cache.store) {
    track_cache_store(state.current_track, state.current_cache, device_path(kCurrentCachePath));
    state.current_cache.store = false;
  }
  renew_current_cache(state);
  const bool reference_read = state.reference_pending;
  if (state.reference_pending) {
    // In one go, once the first screen shows: a tap meanwhile waits in the
    // touchscreen's queue and is answered at once below, and the next pass
    // draws the reference. The list was empty, so its points are appends
    // and every screen keyed on it takes them all in.
    const long thinned_before = track_budget_thinnings();
    track_cache_load(state.reference_track, device_path(kReferenceTrackPath),
                     device_path(kReferenceCachePath), TrackLines::kAny, nullptr, nullptr,
                     &state.reference_cache);
    state.reference_pending = false;
    if (thinned_before == 0 && track_budget_thinnings() > 0) {  // not yet told
      fb_clear(0);
      tell_thinning();
    }
  }
  // After reading the reference only a tap made meanwhile is taken: the
  // next pass shows the reference at once.
  if (touch_wait_tap(reference_read ? 0 : 1) != 1) return 0;
  if (state.showing_trip || state.showing_route) {
    state.showing_trip = state.showing_route = false;  // the tap only closes it
    return 0;
  }
  const Destination before = destination();
  state.menu_result = run_main_menu(fix, state.current_track);
  // The arrow may keep its direction while there is no position, but only
  // towards the destination it was computed for.
  if (!same_destination(before, destination())) state.bearing_deg = -1;
  if (state.menu_result == kMenuTrip) {
    state.showing_trip = true;
    state.menu_result = 0;
    trip_screen_forget();
  } else if (state.menu_result == kMenuRoute) {
    state.showing_route = true;
    state.menu_result = 0;
    route_screen_forget();
  }
  fb_clear(kGrey);
  fb_flush();
  return state.menu_result;
}

void shut_down(LoopState& state) {
  main_screen_forget_tracks();
  route_screen_release();
  track_list_destroy(state.reference_track);
  track_list_destroy(state.current_track);
  state.reference_track = nullptr;
  state.current_track = nullptr;
}

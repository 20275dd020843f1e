// The state the altimeter's main loop keeps from pass to pass, and the
// daemon watchdog that reads it.
#pragma once

#include "fix_record.h"
#include "position.h"
#include "track.h"
#include "track_cache.h"
#include "trip_stats.h"

class BatteryMonitor;

constexpr int kTimestampSize = 32;
// A fix whose timestamp has stayed the same for this many passes after the
// first is shown as old: the daemon renews it every two or three seconds.
constexpr int kStalePasses = 3;

struct LoopState {
  FixRecord fix{};                   // the latest fix, refilled every pass
  Position here;                     // parsed from fix in this pass
  Position destination_position;     // parsed for the destination line
  float distance_km = 0;
  int bearing_deg = -1;              // -1: no destination
  TrackList* reference_track = nullptr;
  TrackList* current_track = nullptr;
  TripStats trip;                    // of the recorded track on the card
  TrackFollower trip_follower;       // how far trip has read current.svt
  TrackCacheNote reference_cache;    // the start-up loads, for the copies written
  TrackCacheNote current_cache;      // after the first pass (track_cache.h)
  bool reference_pending = false;    // reference_track is still to be read from its text
  bool showing_trip = false;         // the trip screen stands in for the main screen
  bool showing_route = false;        // the Route screen stands in for the main screen
  char last_timestamp[kTimestampSize] = "";  // watchdog: last date-and-time seen
  int stall_count = 0;               // watchdog: passes that showed it again
  char seen_timestamp[kTimestampSize] = "";  // as last_timestamp, but never reset
  int unchanged_passes = 0;          // passes in a row that showed seen_timestamp again
  int trend[3] = {0, 0, 0};          // last three profile altitudes, newest first
  char added_time[kFieldSize] = "";  // time and date of the fix last added to
  char added_date[kFieldSize] = "";  // current_track: a fix is added once
  BatteryMonitor* battery = nullptr; // owned by the entry point
  int menu_result = 0;               // the loop ends when not 0
};

// The fix's date and time as "20yy.mm.dd hh:mm:ssZ" when its date and
// utc_time fields both hold at least 6 characters (returns true); otherwise
// "<date> <utc_time> Z" (returns false: no timestamp for the watchdog).
bool format_fix_timestamp(const FixRecord& fix, char* buf, int size);

// One watchdog step with the timestamp of this pass's fix. After seven
// passes in a row with the same timestamp the daemon is taken for dead and
// the start script runs again; counting then restarts from nothing. An empty
// text is no timestamp and changes nothing. Returns 1 when it ran the script.
// Also counts unchanged_passes, which a restart of the daemon does not reset.
int watchdog_check(LoopState& state, const char* date_time);

// The fix has not changed for kStalePasses passes or more.
bool fix_is_stale(const LoopState& state);

// Runs "/mnt/sdcard/selvaro/start_selvarod" through the shell, without
// arguments, and waits for it (it starts the daemon in the background).
// Returns the shell's wait status, or -1 when it could not be run.
int run_start_script();

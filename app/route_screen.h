// The Route screen: what lies ahead on the reference track taken as a
// planned route (route_ahead.h): distance, ascent, descent and time to its
// end or to a destination beside it, the climb, the distance off the route
// and a profile with the part walked. It takes the main screen's place in
// the main loop until the next tap.
#pragma once

#include "fix_record.h"
#include "loop_state.h"
#include "settings.h"

// Draws the screen for this pass's position (state.here) and ends with
// fb_flush: the whole screen after route_screen_forget, afterwards only
// what changed. The route is prepared at the first drawing after start-up
// (or when state.reference_track is another list). Hands the fix's
// timestamp to the watchdog as the main screen does.
void draw_route_screen(const FixRecord& fix, LoopState& state, const AppSettings& settings);

// The screen shows something else now: the next drawing is a whole one and
// the next match searches the whole route (the hiker may have walked on).
void route_screen_forget();

// Releases the prepared route (the reference track is going away).
void route_screen_release();

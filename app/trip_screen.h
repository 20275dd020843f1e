// The trip screen: the current track's statistics as figures, in the
// altimeter's units and with its altitude correction. It takes the main
// screen's place in the main loop until the next tap.
#pragma once

#include "fix_record.h"
#include "loop_state.h"
#include "settings.h"

// Draws the figures of state.trip and ends with fb_flush: the whole screen
// after trip_screen_forget, afterwards only the figures that changed, so the
// screen does not flicker once a second. Hands the fix's timestamp to the
// watchdog as the main screen does, so that a daemon that stopped is
// restarted while the figures are showing.
void draw_trip_screen(const FixRecord& fix, LoopState& state, const AppSettings& settings);

// The screen shows something else now: the next drawing is a whole one.
void trip_screen_forget();

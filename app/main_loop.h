// The altimeter program's start-up and one pass of its main loop.
#pragma once

#include "loop_state.h"
#include "settings.h"

// Start-up, in order: battery (already opened by the caller, in state),
// framebuffer, suspend registration, the daemon's start script, settings,
// destination, the "Getting data" screen while both tracks load.
AppSettings start_up(const char* invocation_name, LoopState& state);

// Reads the fix file, draws the main screen (or the no-signal screen) and
// waits up to one second for a tap, which opens the main menu. Returns the
// menu's result: non-zero ends the program.
int main_loop_pass(LoopState& state, const AppSettings& settings);

// Releases both track lists.
void shut_down(LoopState& state);

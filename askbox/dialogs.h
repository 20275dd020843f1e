// The dialog screens of askbox: draw, wait for the answer, clear.
#pragma once

#include "askbox_args.h"

// Shows the dialog of args (any mode but kUsage) on the opened framebuffer,
// prints the answer line, and returns the exit status. Waits for taps on
// the touchscreen where the mode needs an answer.
int run_dialog(const AskArgs& args);

// The touchscreen: "/dev/ts" (calibrated 8-byte samples) or, when that is
// missing, the input event device "/dev/input/event0" (scaled here).
// Every step prints a progress line on standard output.
#pragma once

#include <cstdint>

// 8 bytes, little-endian, as the "/dev/ts" driver delivers it.
struct TouchSample {
  int16_t pressure;  // > 128 pressed, 0 released, 255 press start (event device)
  int16_t x;         // logical x, -1 while not yet received
  int16_t y;         // logical y, -1 while not yet received
  int16_t pad;
};
static_assert(sizeof(TouchSample) == 8, "the driver's sample is 8 bytes");

// The event device's calibration, five 32-bit ints. A scale of 0 (no
// calibration from the driver) makes the readings of that axis be ignored:
// such a press never completes a sample, so it is never a tap; opening says
// so once on standard error.
struct TouchCalibration {
  int32_t xscale, xtrans, yscale, ytrans, xyswap;
};

// The touch descriptor, -1 until the first touch_poll opens the device.
extern int touch_fd;

// Waits up to timeout_s whole seconds for a sample (on both devices; a sample
// already queued returns at once). The first call opens the
// device and exits with status 1 ("Unable to open touchscreen") when neither
// device opens. Returns 1 when a sample was obtained, else 0. A device that
// wakes the wait without data (a failing driver) never ends it early: the
// time-out is waited out, and the first time is reported on standard error.
// Of samples queued together the newest is taken, except that a release
// right behind a press is kept for the next call: the press is never lost.
int touch_poll(int timeout_s, TouchSample& sample);
// A press (pressure above 128): only a press selects; a release is the end
// of a touch whose press was already taken.
bool touch_is_press(const TouchSample& sample);
// Waits up to timeout_s for a press and then, without a time limit, for its
// release (a device that fails meanwhile ends the touch): 1. Releases alone
// are no tap; without a press it returns 0 after the whole time-out,
// whatever the device does.
int touch_wait_tap(int timeout_s);
// Drops what is queued now, without waiting (taps made before a screen was
// drawn). Does nothing before the touchscreen is open.
void touch_discard();
// Discards input until fd has been quiet for one second: 0, or -1 when fd
// is negative or a read failed. Reads whole records (16 bytes on the event
// device, else 8).
int drain_input(int fd);
// Closes the touchscreen; the next touch_poll opens it again (for tests).
void touch_close();

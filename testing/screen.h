// The device stand-ins of a TempRoot, for tests of screens: a framebuffer to
// read pixels back from, a touchscreen FIFO to tap, a battery record.
#pragma once

#include <cstdint>
#include <string>

#include "fb_capture.h"
#include "temp_root.h"

// dev/fb: 320 x 240 black pixels (no dev/fb.geometry, so landscape);
// dev/ts: an empty FIFO; dev/battery: level 3800, not charging.
void prepare_device_standins(const TempRoot& root);
// Rewrites dev/battery with the driver's 8-byte record.
void write_battery_standin(const TempRoot& root, uint16_t level, uint16_t charge);

// A test's own screen: a TempRoot with the stand-ins, and the framebuffer
// opened on them for drawing in the test's process.
struct TestScreen {
  TempRoot root;
  TestScreen();
  // The screen as drawn so far (read_screen below).
  ScreenCapture shot() const;
};

// The logical screen as the framebuffer stand-in holds it now; throws
// std::runtime_error when dev/fb cannot be read.
ScreenCapture read_screen(const TempRoot& root);
// One logical pixel (RGB565) of the framebuffer stand-in.
uint16_t screen_pixel(const TempRoot& root, int x, int y);

// A tap (press and release) at (x, y) into the dev/ts FIFO, once the program
// under test holds it open (waits up to wait_ms). Throws on failure. Tap only
// after the program printed "done flushing queue": its start-up flush would
// swallow an earlier tap.
void screen_tap(const TempRoot& root, int x, int y, int wait_ms = 5000);

// Compares the screen with a golden PNG. Empty when equal; otherwise says how
// they differ and writes the screen to actual_png for a person to look at.
// With SELVARO_UPDATE_GOLDEN=1 in the environment the golden file is
// (re)written from the screen instead. Only where libpng is built (not in
// the device build: guard such tests with SELVARO_HAVE_PNG in CMake).
std::string compare_screen_with_png(const TempRoot& root, const std::string& golden_png,
                                    const std::string& actual_png);

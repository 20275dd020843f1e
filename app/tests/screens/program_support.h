// Running the real selvaro program under a temporary device root: taps
// into the touchscreen FIFO, the screen read back from the framebuffer.
#pragma once

#include <memory>
#include <string>

#include "process.h"
#include "screen.h"
#include "temp_root.h"

class SelvaroRun {
 public:
  // Prepares the device stand-ins and a start script that notes the
  // descriptors it inherited in "/fds-at-start".
  explicit SelvaroRun(TempRoot& root);
  ~SelvaroRun();

  // Starts selvaro and waits until it has opened the touchscreen (the first
  // tap wait of its main loop).
  void start();
  // Taps (x, y); then waits up to timeout_ms for cond.
  template <typename Cond>
  bool tap_until(int x, int y, Cond cond, int timeout_ms = 8000) {
    screen_tap(root_, x, y);
    return wait_until(cond, timeout_ms);
  }
  // One sample alone into the touchscreen FIFO: a press (pressure 255) or
  // a release (0), as a driver sends them when the finger stays a while.
  void touch(int pressure, int x, int y);
  // Main screens drawn so far (each prints one line about the reference).
  int passes() const;
  // Waits until n more main screens than now have been drawn.
  bool wait_passes(int n, int timeout_ms = 15000) const;
  ScreenCapture screen() const { return read_screen(root_); }
  uint16_t pixel(int x, int y) const { return screen_pixel(root_, x, y); }
  // The main menu is showing (the "Set dest" button's face is there).
  bool menu_showing() const { return pixel(165, 85) == 0x03e0; }
  bool no_signal_showing() const;
  Process& process() { return *process_; }

 private:
  TempRoot& root_;
  std::unique_ptr<Process> process_;
};

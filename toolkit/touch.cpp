#include "touch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "fb.h"
#include "touch_device.h"
#include "touch_event.h"

int touch_fd = -1;

namespace {

int g_event_device = 0;  // 1: "/dev/input/event0", 0: "/dev/ts"
TouchCalibration g_cal = {};

constexpr int kReleasePollMs = 1000;

void say(const char* text) {
  std::puts(text);
  std::fflush(stdout);
}

void open_driver(int fd) {
  g_event_device = 0;
  say("Getting TS flags");
  int flags = fcntl(fd, F_GETFL);
  say("Setting TS O_NONBLOCK flags");
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  say("No longer writing ts calibration data: assuming it's already calibrated");
  say("Setting TS O_SET_RAW_OFF flag");
  touch_device_raw_off(fd);
}

void open_event_device(int fd) {
  say("Getting ts calibration data");
  touch_device_calibration(fd, g_cal);
  say("No need for setting again calibration data");
  std::printf("xscale=%d,xtrans=%d,yscale=%d,ytrans=%d,xyswap=%d\n", g_cal.xscale, g_cal.xtrans,
              g_cal.yscale, g_cal.ytrans, g_cal.xyswap);
  std::fflush(stdout);
  g_event_device = 1;
}

// Whatever was queued before the first poll is stale.
void flush_queue(TouchSample& sample) {
  say("now flushing queue");
  if (g_event_device) {
    say("flushing input queue");
    InputEvent32 ev;
    while (touch_device_read(touch_fd, &ev, sizeof ev)) {
      std::putchar('.');
      std::fflush(stdout);
    }
    say("input queue flushed");
  } else {
    while (touch_device_read(touch_fd, &sample, sizeof sample)) {
    }
  }
  say("done flushing queue");
}

void open_touch(TouchSample& sample) {
  int fd = touch_device_open_ts();
  if (fd >= 0) {
    touch_fd = fd;
    open_driver(fd);
  } else {
    fd = touch_device_open_event();
    if (fd < 0) {
      say("Unable to open touchscreen");
      std::exit(1);
    }
    touch_fd = fd;
    open_event_device(fd);
  }
  say("touchscreen calibration done");
  flush_queue(sample);
}

int poll_driver(int timeout_ms, TouchSample& sample) {
  if (!touch_device_wait(touch_fd, timeout_ms)) return 0;
  int got = 0;
  while (touch_device_read(touch_fd, &sample, sizeof sample)) got = 1;  // keep the newest
  return got;
}

// Waits up to the time-out for the first event, then takes what is queued.
int poll_events(int timeout_ms, TouchSample& sample) {
  say("entering event poll");
  sample.x = -1;
  sample.y = -1;
  if (touch_device_wait(touch_fd, timeout_ms)) {
    InputEvent32 ev;
    while (touch_device_read(touch_fd, &ev, sizeof ev)) {
      if (touch_apply_event(ev, g_cal, screen_width, screen_height, sample, stdout)) return 1;
      say("another event read in loop");
    }
  }
  say("exiting event poll: no event received");
  return 0;
}

}  // namespace

int touch_poll(int timeout_s, TouchSample& sample) {
  if (touch_fd < 0) open_touch(sample);
  const int timeout_ms = timeout_s <= 0 ? 0 : (timeout_s > 2000000 ? 2000000000 : timeout_s * 1000);
  return g_event_device ? poll_events(timeout_ms, sample) : poll_driver(timeout_ms, sample);
}

// Blocks (without spinning) until the finger is lifted.
int touch_wait_tap(int timeout_s) {
  TouchSample sample = {};
  int r = touch_poll(timeout_s, sample);
  if (r != 1 || sample.pressure <= 128) return r;
  if (g_event_device) {
    for (;;) {
      InputEvent32 ev;
      if (!touch_device_wait(touch_fd, kReleasePollMs)) continue;
      if (touch_device_read(touch_fd, &ev, sizeof ev) && ev.type == kEvKey &&
          ev.code == kBtnTouch && ev.value == 0) {
        return 1;
      }
    }
  }
  while (sample.pressure > 128) {
    if (touch_device_wait(touch_fd, kReleasePollMs)) {
      touch_device_read(touch_fd, &sample, sizeof sample);
    }
  }
  return 1;
}

// Whole records of the device drained: its driver refuses shorter reads.
int drain_input(int fd) {
  if (fd < 0) return -1;
  unsigned char record[sizeof(InputEvent32)];
  const std::size_t size =
      (fd == touch_fd && g_event_device) ? sizeof(InputEvent32) : sizeof(TouchSample);
  for (;;) {
    if (!touch_device_wait(fd, 1000)) return 0;
    if (read(fd, record, size) <= 0) return -1;
  }
}

void touch_close() {
  if (touch_fd >= 0) close(touch_fd);
  touch_fd = -1;
  g_event_device = 0;
  g_cal = TouchCalibration{};
}

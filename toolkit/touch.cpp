#include "touch.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "device_path.h"
#include "fb.h"
#include "touch_device.h"
#include "touch_event.h"

int touch_fd = -1;

namespace {

int g_event_device = 0;  // 1: "/dev/input/event0", 0: "/dev/ts"
TouchCalibration g_cal = {};
// The event device's own touch state (255 pressed, 0 released): the events
// of one press may be read by two polls with samples of their own.
int16_t g_event_pressure = 0;
// A release read right behind a press in one batch waits here for the next
// poll, so that the press is not lost to it.
TouchSample g_pending = {};
bool g_has_pending = false;
bool g_failing = false;  // the last look at the device gave no data
bool g_failure_said = false;
bool g_calibration_said = false;
// A standard evdev touchscreen (its driver refused the device's calibration
// request): reports gathered by evdev_apply_event.
bool g_standard = false;
EvdevMap g_map;
EvdevTouchState g_evdev;

constexpr int kReleasePollMs = 1000;
// A standard touchscreen's calibration of our own: "LEFT RIGHT TOP BOTTOM
// [SWAP]", the raw values at the panel's edges.
constexpr const char* kOwnCalibrationFile = "/etc/selvaro/touchscreen";
// A device that woke a wait without data is looked at again after this
// long, not at once: at once would spin.
constexpr int kRetryMs = 50;

void say(const char* text) {
  std::puts(text);
  std::fflush(stdout);
}

// 64 bits: a 32-bit long of milliseconds overflows after 24 days.
int64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int ms_left(int64_t deadline) {
  const int64_t left = deadline - now_ms();
  return left < 0 ? 0 : (left > INT_MAX ? INT_MAX : static_cast<int>(left));
}

int seconds_to_ms(int timeout_s) {
  return timeout_s <= 0 ? 0 : (timeout_s > 2000000 ? 2000000000 : timeout_s * 1000);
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

int panel_width() { return fb_orientation == 0 ? screen_height : screen_width; }
int panel_height() { return fb_orientation == 0 ? screen_width : screen_height; }

// Reads a small text file whole; false when it is not there.
bool read_text(const char* path, char* buf, std::size_t size) {
  FILE* f = std::fopen(path, "re");
  if (!f) return false;
  const std::size_t n = std::fread(buf, 1, size - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  return true;
}

// How raw coordinates become pixels, said on standard error: our own
// calibration file, a tslib pointercal, or the axes' ranges.
void calibrate_standard(int fd, const char* node) {
  const int w = panel_width(), h = panel_height();
  char text[256];
  const DevicePath own = device_path(kOwnCalibrationFile);
  if (read_text(own, text, sizeof text)) {
    if (evdev_map_from_edges_text(text, w, h, g_map)) {
      std::fprintf(stderr, "touchscreen: %s, calibration from %s\n", node, own.c_str());
      return;
    }
    std::fprintf(stderr, "touchscreen: %s does not hold LEFT RIGHT TOP BOTTOM [SWAP]; ignored\n",
                 own.c_str());
  }
  const char* tslib = std::getenv("TSLIB_CALIBFILE");
  const DevicePath pointercal = device_path("/etc/pointercal");
  const char* pc = tslib && *tslib ? tslib : pointercal.c_str();
  if (read_text(pc, text, sizeof text)) {
    if (evdev_map_from_pointercal(text, w, h, g_map)) {
      std::fprintf(stderr, "touchscreen: %s, calibration from tslib's %s\n", node, pc);
      return;
    }
    std::fprintf(stderr, "touchscreen: %s is not a tslib calibration; ignored\n", pc);
  }
  int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  const bool xr = touch_device_abs_axis(fd, kAbsX, xmin, xmax, g_evdev.raw_x);
  const bool yr = touch_device_abs_axis(fd, kAbsY, ymin, ymax, g_evdev.raw_y);
  g_evdev.have_x = xr;
  g_evdev.have_y = yr;
  if (xr && yr && evdev_map_from_edges(xmin, xmax, ymin, ymax, false, w, h, g_map)) {
    std::fprintf(stderr, "touchscreen: %s, calibration from the axes' ranges: x %d..%d, y %d..%d\n",
                 node, xmin, xmax, ymin, ymax);
    return;
  }
  // Without any calibration no touch has a place on the screen.
  g_map = EvdevMap{};
  g_evdev.have_x = false;
  g_evdev.have_y = false;
  std::fprintf(stderr,
               "touchscreen: %s gives no range for its axes and there is no calibration file: "
               "touches are ignored (see %s)\n",
               node, own.c_str());
}

// A node whose driver refused the device's calibration request: on a
// real kernel event0 is often a button, so the first node with absolute X
// and Y is taken.
void open_standard_device(int fd) {
  g_standard = true;
  g_evdev = EvdevTouchState{};
  char node[32] = "/dev/input/event0";
  if (!touch_device_has_abs_xy(fd)) {
    char other[32];
    const int found = touch_device_open_abs_node(other, sizeof other);
    if (found >= 0) {
      std::fprintf(stderr, "touchscreen: /dev/input/event0 has no absolute X and Y; using %s\n",
                   other);
      close(fd);
      touch_fd = found;
      fd = found;
      std::snprintf(node, sizeof node, "%s", other);
    } else {
      std::fputs("touchscreen: no event device reports absolute X and Y: taps are not seen\n",
                 stderr);
    }
  }
  calibrate_standard(fd, node);
  say("standard event device: reports taken whole");
  g_event_device = 1;
}

void open_event_device(int fd) {
  say("Getting ts calibration data");
  if (!touch_device_calibration(fd, g_cal)) {
    open_standard_device(fd);
    return;
  }
  say("No need for setting again calibration data");
  std::printf("xscale=%d,xtrans=%d,yscale=%d,ytrans=%d,xyswap=%d\n", g_cal.xscale, g_cal.xtrans,
              g_cal.yscale, g_cal.ytrans, g_cal.xyswap);
  std::fflush(stdout);
  g_event_device = 1;
  // Without a scale no touch has a position, so none can be a tap.
  if ((g_cal.xscale == 0 || g_cal.yscale == 0) && !g_calibration_said) {
    std::fputs("touchscreen: calibration unusable (a scale of 0): touches are ignored\n", stderr);
    g_calibration_said = true;
  }
}

void note_event_pressure(const InputEvent32& ev) {
  if (ev.type == kEvKey && ev.code == kBtnTouch) g_event_pressure = ev.value == 0 ? 0 : 255;
}

// One event of the event device, in the record its node delivers.
int read_event(InputEvent32& ev) {
  return g_standard ? touch_device_read_native_event(touch_fd, ev)
                    : touch_device_read(touch_fd, &ev, sizeof ev);
}

// Keeps the standard device's state through events that are thrown away, so
// the coordinates and the finger stay known.
void note_discarded(const InputEvent32& ev) {
  if (!g_standard) {
    note_event_pressure(ev);
    return;
  }
  TouchSample ignored = {};
  evdev_apply_event(ev, g_map, panel_width(), panel_height(), fb_orientation, g_evdev, ignored);
}

// Whatever was queued before the first poll is stale.
void flush_queue(TouchSample& sample) {
  say("now flushing queue");
  if (g_event_device) {
    say("flushing input queue");
    InputEvent32 ev;
    while (read_event(ev) == 1) {
      note_discarded(ev);
      std::putchar('.');
      std::fflush(stdout);
    }
    say("input queue flushed");
  } else {
    while (touch_device_read(touch_fd, &sample, sizeof sample) == 1) {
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

// After a wake without data: says once that the device fails (when it
// does), then lets kRetryMs pass, never beyond the deadline.
void pause_after_empty_wake(bool failed, int64_t deadline) {
  g_failing = failed;
  if (failed && !g_failure_said) {
    std::fputs("touchscreen: the device gives no data; taps are not seen until it recovers\n",
               stderr);
    g_failure_said = true;
  }
  const int left = ms_left(deadline);
  usleep(1000 * static_cast<useconds_t>(left < kRetryMs ? left : kRetryMs));
}

// Reads the queued samples, keeping the newest; a release right behind a
// press is kept back for the next poll. 1, 0 none queued, -1 failed.
int read_driver_batch(TouchSample& sample) {
  TouchSample record;
  int got = 0;
  int r;
  while ((r = touch_device_read(touch_fd, &record, sizeof record)) == 1) {
    if (got && sample.pressure > 128 && record.pressure <= 128) {
      g_pending = record;
      g_has_pending = true;
      return 1;
    }
    sample = record;
    got = 1;
  }
  return got ? 1 : r;
}

int poll_driver(int timeout_ms, TouchSample& sample) {
  const int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    const int left = ms_left(deadline);
    bool failed = true;  // a wait that ends early without data failed
    if (touch_device_wait(touch_fd, left)) {
      const int got = read_driver_batch(sample);
      if (got > 0) {
        g_failing = false;
        return 1;
      }
      failed = got < 0;
    }
    if (ms_left(deadline) == 0) return 0;
    pause_after_empty_wake(failed, deadline);
  }
}

// Waits up to the time-out for the first event, then takes what is queued.
int poll_events(int timeout_ms, TouchSample& sample) {
  say("entering event poll");
  sample.x = -1;
  sample.y = -1;
  sample.pressure = g_event_pressure;
  const int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    const int left = ms_left(deadline);
    bool failed = true;
    if (touch_device_wait(touch_fd, left)) {
      InputEvent32 ev;
      int r;
      bool any = false;
      while ((r = touch_device_read(touch_fd, &ev, sizeof ev)) == 1) {
        any = true;
        g_failing = false;
        note_event_pressure(ev);
        if (touch_apply_event(ev, g_cal, screen_width, screen_height, sample, stdout)) return 1;
        say("another event read in loop");
      }
      if (any) break;
      failed = r < 0;
    }
    if (ms_left(deadline) == 0) break;
    pause_after_empty_wake(failed, deadline);
  }
  say("exiting event poll: no event received");
  return 0;
}

// A standard device: waits up to the time-out for a report that presses,
// moves a press or releases. The events after it stay queued for the next
// poll, so a release right behind a press is never lost.
int poll_standard(int timeout_ms, TouchSample& sample) {
  const int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    const int left = ms_left(deadline);
    bool failed = true;
    bool any = false;
    if (touch_device_wait(touch_fd, left)) {
      InputEvent32 ev;
      int r;
      while ((r = read_event(ev)) == 1) {
        any = true;
        g_failing = false;
        if (evdev_apply_event(ev, g_map, panel_width(), panel_height(), fb_orientation, g_evdev,
                              sample)) {
          return 1;
        }
      }
      failed = r < 0;
    }
    if (ms_left(deadline) == 0) return 0;
    // Events without a whole report: wait for the rest.
    if (!any) pause_after_empty_wake(failed, deadline);
  }
}

int poll_ms(int timeout_ms, TouchSample& sample) {
  if (g_has_pending) {
    sample = g_pending;
    g_has_pending = false;
    return 1;
  }
  if (g_standard) return poll_standard(timeout_ms, sample);
  return g_event_device ? poll_events(timeout_ms, sample) : poll_driver(timeout_ms, sample);
}

}  // namespace

int touch_poll(int timeout_s, TouchSample& sample) {
  if (touch_fd < 0) open_touch(sample);
  return poll_ms(seconds_to_ms(timeout_s), sample);
}

bool touch_is_press(const TouchSample& sample) { return sample.pressure > 128; }

int touch_wait_tap(int timeout_s) {
  TouchSample sample = {};
  if (touch_fd < 0) {
    open_touch(sample);
    sample = TouchSample{};
  }
  const int64_t deadline = now_ms() + seconds_to_ms(timeout_s);
  for (;;) {
    const int left = ms_left(deadline);
    if (poll_ms(left, sample) == 1 && touch_is_press(sample)) break;
    if (left == 0) return 0;
  }
  // Blocks (without spinning) until the finger is lifted; a device that
  // fails meanwhile ends the touch.
  while (touch_is_press(sample)) {
    if (poll_ms(kReleasePollMs, sample) == 0 && g_failing) break;
  }
  return 1;
}

void touch_discard() {
  g_has_pending = false;
  if (touch_fd < 0) return;
  if (g_event_device) {
    InputEvent32 ev;
    while (read_event(ev) == 1) note_discarded(ev);
  } else {
    TouchSample sample;
    while (touch_device_read(touch_fd, &sample, sizeof sample) == 1) {
    }
  }
}

// Whole records of the device drained: its driver refuses shorter reads.
int drain_input(int fd) {
  if (fd < 0) return -1;
  if (fd == touch_fd) g_has_pending = false;
  unsigned char record[64];
  static_assert(sizeof record >= sizeof(InputEvent32), "a whole record fits");
  std::size_t size = (fd == touch_fd && g_event_device) ? sizeof(InputEvent32) : sizeof(TouchSample);
  if (fd == touch_fd && g_standard) size = touch_device_native_event_size();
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
  g_event_pressure = 0;
  g_has_pending = false;
  g_failing = false;
  g_failure_said = false;
  g_calibration_said = false;
  g_standard = false;
  g_map = EvdevMap{};
  g_evdev = EvdevTouchState{};
}

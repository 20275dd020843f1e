/*
 * Opens the touchscreen nodes and waits on and reads them in whole records, and asks driver
 * requests only of character devices. A FIFO or a regular file found at a node's path is accepted
 * as well. A wait on a regular file watches its unread bytes every 10 ms instead of using poll. An
 * end of a regular file reads as nothing queued rather than as a failure. touch_device_wait and
 * touch_device_read work as a pair: the wait says data is there, and the read returns 1 for a
 * whole record, 0 for none and -1 for a failed device.
 */
#include "touch_device.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "device_path.h"

namespace {

constexpr unsigned long kTsSetRawOff = 0x660f;
constexpr unsigned long kGetCalibration = 0x4014660a;
constexpr int kRegularFilePollMs = 10;

int open_node(const char* fixed_path) {
  const DevicePath path = device_path(fixed_path);
  struct stat st;
  int mode = O_RDONLY;
  if (stat(path, &st) == 0 && S_ISFIFO(st.st_mode)) mode = O_RDWR;
  // O_CLOEXEC keeps the descriptor out of programs started through exec.
  return open(path, mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool is_char_device(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
}

// Unread bytes of a regular file, or -1 when fd is something else.
long regular_unread(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  off_t at = lseek(fd, 0, SEEK_CUR);
  // A failed lseek counts as nothing unread, so the file stays regular and touch_device_wait keeps
  // polling it rather than calling poll.
  return at < 0 ? 0 : static_cast<long>(st.st_size - at);
}

// 64 bits: a 32-bit long of milliseconds overflows after 24 days.
int64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int touch_device_open_ts() { return open_node("/dev/ts"); }

void touch_device_raw_off(int fd) {
  if (is_char_device(fd)) ioctl(fd, kTsSetRawOff, 0);
}

int touch_device_open_event() { return open_node("/dev/input/event0"); }

bool touch_device_calibration(int fd, TouchCalibration& cal) {
  cal = TouchCalibration{};
  if (is_char_device(fd)) {
    if (ioctl(fd, kGetCalibration, &cal) == 0) return true;
    // A refused request may have written part of cal, so it is zeroed again.
    cal = TouchCalibration{};
    return false;
  }
  FILE* f = std::fopen(device_path("/dev/input/event0.calibration"), "re");
  // Not a character device and no calibration file: true with all five values 0.
  if (!f) return true;
  int32_t* v[] = {&cal.xscale, &cal.xtrans, &cal.yscale, &cal.ytrans, &cal.xyswap};
  for (int32_t* p : v) {
    // Stops at the first value that does not parse and leaves the rest 0; a file holding "3 4"
    // sets xscale 3 and xtrans 4 only.
    if (std::fscanf(f, "%d", p) != 1) break;
  }
  std::fclose(f);
  return true;
}

bool touch_device_has_abs_xy(int fd) {
  // One bit per absolute axis code, rounded up to whole longs; ABS_X is bit 0 of the first word.
  unsigned long bits[(ABS_MAX + 1 + 8 * sizeof(long) - 1) / (8 * sizeof(long))] = {};
  if (!is_char_device(fd) || ioctl(fd, EVIOCGBIT(EV_ABS, sizeof bits), bits) < 0) return false;
  auto has = [&bits](int code) {
    return (bits[code / (8 * sizeof(long))] >> (code % (8 * sizeof(long)))) & 1;
  };
  return has(ABS_X) && has(ABS_Y);
}

int touch_device_open_abs_node(char* name, std::size_t name_size) {
  // Numbers are not reused densely after unplugging: look well past a gap.
  for (int i = 1; i < 64; ++i) {
    std::snprintf(name, name_size, "/dev/input/event%d", i);
    int fd = open_node(name);
    if (fd < 0) continue;
    // The open descriptor goes to the caller, who must close it; nodes without absolute X and Y
    // are closed here.
    if (touch_device_has_abs_xy(fd)) return fd;
    close(fd);
  }
  return -1;
}

bool touch_device_abs_axis(int fd, int axis, int32_t& min, int32_t& max, int32_t& value) {
  input_absinfo info = {};
  if (ioctl(fd, EVIOCGABS(axis), &info) != 0) return false;
  min = info.minimum;
  max = info.maximum;
  value = info.value;
  return true;
}

int touch_device_read_native_event(int fd, InputEvent32& ev) {
  input_event e;
  const int r = touch_device_read(fd, &e, sizeof e);
  if (r == 1) {
    // The native time fields differ in size from InputEvent32's, so they are zeroed; only type,
    // code and value are carried over.
    ev.sec = 0;
    ev.usec = 0;
    ev.type = e.type;
    ev.code = e.code;
    ev.value = e.value;
  }
  return r;
}

std::size_t touch_device_native_event_size() { return sizeof(input_event); }

int touch_device_wait(int fd, int timeout_ms) {
  const int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    long unread = regular_unread(fd);
    if (unread > 0) return 1;
    // left is -1 when there is no limit, and otherwise may already be negative.
    int64_t left = timeout_ms < 0 ? -1 : deadline - now_ms();
    if (unread == 0) {  // a regular file: look again shortly
      if (timeout_ms >= 0 && left <= 0) return 0;
      // Sleeps 10 ms, or less when less is left: with 4 ms left it sleeps 4 ms, then returns 0 on
      // the next pass.
      usleep(1000 * static_cast<useconds_t>(left < 0 || left > kRegularFilePollMs
                                                ? kRegularFilePollMs
                                                : left));
      continue;
    }
    pollfd pfd = {fd, POLLIN, 0};
    int r = poll(&pfd, 1, timeout_ms < 0 ? -1 : (left < 0 ? 0 : static_cast<int>(left)));
    // After a signal the remaining time is worked out again from the same deadline, so
    // interruptions never extend the wait.
    if (r < 0 && errno == EINTR) continue;
    return r > 0 && (pfd.revents & POLLIN) ? 1 : 0;
  }
}

int touch_device_read(int fd, void* rec, std::size_t n) {
  ssize_t got;
  do {
    got = read(fd, rec, n);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(n)) return 1;
  // A short read drops the bytes it got, so the caller sees nothing queued rather than half a
  // record.
  if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) return 0;
  // The end of a regular stand-in file is only the end of what was written.
  if (got == 0 && regular_unread(fd) >= 0) return 0;
  return -1;
}

// Access to the touchscreen nodes: "/dev/ts" (the driver's calibrated
// samples) and "/dev/input/event0" (input events). A character device gets
// the driver requests; a FIFO or regular file under SELVARO_ROOT stands in.
#pragma once

#include <cstddef>

#include <cstdint>

#include "touch.h"
#include "touch_event.h"

// Opens "/dev/ts" read-only, non-blocking. A FIFO stand-in is opened
// read-write instead, so that it never reports end-of-file when its writer
// goes away. -1 when it cannot be opened.
int touch_device_open_ts();
// Asks the driver for calibrated samples (request 0x660f, argument 0).
void touch_device_raw_off(int fd);
// Opens "/dev/input/event0" like "/dev/ts"; -1 when it cannot be opened.
int touch_device_open_event();
// The five calibration values: request 0x4014660a on the device, else the
// text file "/dev/input/event0.calibration". Values not delivered stay 0.
// False when a character device refuses the request: a standard evdev
// touchscreen, not the device's.
bool touch_device_calibration(int fd, TouchCalibration& cal);

// Whether the event device reports absolute X and Y.
bool touch_device_has_abs_xy(int fd);
// The first of "/dev/input/event1" on that reports absolute X and Y, opened
// like event0 and named in name (at least 32 bytes); -1 when there is none.
int touch_device_open_abs_node(char* name, std::size_t name_size);
// An axis's range and current value (EVIOCGABS); false when refused.
bool touch_device_abs_axis(int fd, int axis, int32_t& min, int32_t& max, int32_t& value);
// Reads one event of a standard evdev node in this system's own record
// (16 bytes on 32-bit ARM, 24 on a 64-bit desktop), as touch_device_read.
int touch_device_read_native_event(int fd, InputEvent32& ev);
// Bytes of that record.
std::size_t touch_device_native_event_size();

// Waits until fd has something to read, at most timeout_ms (negative: no
// limit). A regular file counts as readable while unread bytes remain.
// 1 readable, 0 time-out or failure.
int touch_device_wait(int fd, int timeout_ms);
// Reads one record of n bytes into rec: 1 when a whole record came; 0 when
// nothing is queued (or only part of a record came, which is dropped); -1
// when the device failed: an error, or an end of file (outside a regular
// stand-in file), which a device that reports readable but has no data
// gives (a failing driver, /dev/null).
int touch_device_read(int fd, void* rec, std::size_t n);

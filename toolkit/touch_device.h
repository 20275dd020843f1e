// Access to the touchscreen nodes: "/dev/ts" (the driver's calibrated
// samples) and "/dev/input/event0" (input events). A character device gets
// the driver requests; a FIFO or regular file under SELVARO_ROOT stands in.
#pragma once

#include <cstddef>

#include "touch.h"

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
void touch_device_calibration(int fd, TouchCalibration& cal);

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

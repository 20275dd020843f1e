// Access to "/dev/battery": the driver's status request on a character
// device, the 8-byte record read from a regular file standing in for it.
#pragma once

#include "battery.h"

// Opens the device read-only, non-blocking; -1 when it cannot be opened.
int battery_device_open();
// Request 0x80084203 into status: 0 on success, else the failed result
// (a stand-in file shorter than the record fails).
int battery_device_status(int fd, BatteryStatus& status);

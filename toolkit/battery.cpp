/*
 * Wraps the battery device. Opening sets is_open from the descriptor. Each query first refreshes
 * battery_status through battery_device_status, then answers from that record and last_result.
 */
#include "battery.h"

#include <unistd.h>

#include "battery_device.h"

void BatteryMonitor::battery_open() {
  last_result = 0;
  fd = battery_device_open();
  is_open = fd >= 0 ? 1 : 0;
}

void BatteryMonitor::battery_close() {
  if (fd >= 0) close(fd);
  is_open = 0;
  fd = -1;
}

int BatteryMonitor::battery_refresh() {
  if (is_open == 0 || fd < 0) return -1;
  last_result = battery_device_status(fd, battery_status);
  return last_result == 0 ? 0 : -1;
}

int BatteryMonitor::battery_is_open() {
  battery_refresh();
  return is_open;
}

int BatteryMonitor::battery_charging() {
  battery_refresh();
  // A failed read also counts as not charging, because it leaves last_result nonzero.
  return is_open == 1 && last_result == 0 && battery_status.charge > 10 ? 1 : 0;
}

// 3600 reads as empty and 4000 as full, linear in between.
int BatteryMonitor::battery_percent() {
  battery_refresh();
  if (is_open == 0 || last_result != 0) return -1;
  if (battery_status.level > 4000) return 100;
  if (battery_status.level < 3600) return 0;
  // Each 4 units of level is one percent, so a level of 3800 gives (3800 - 3600) / 4 = 50.
  return (battery_status.level - 3600) / 4;
}

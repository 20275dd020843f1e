// The battery driver "/dev/battery": is there a battery, is it charging,
// how full is it.
#pragma once

#include <cstdint>

struct BatteryStatus {
  uint16_t level;     // 3600 empty .. 4000 full
  uint16_t charge;    // > 10 while charging
  uint32_t reserved;
};
static_assert(sizeof(BatteryStatus) == 8, "the driver's record is 8 bytes");

class BatteryMonitor {
 public:
  BatteryMonitor() { battery_open(); }
  ~BatteryMonitor() { battery_close(); }
  BatteryMonitor(const BatteryMonitor&) = delete;
  BatteryMonitor& operator=(const BatteryMonitor&) = delete;

  void battery_open();
  void battery_close();
  int battery_refresh();      // 0 read, -1 not open or request failed
  int battery_last_result() const { return last_result; }
  int battery_is_open();      // refreshes, then is_open
  int battery_charging();     // refreshes, then 1 or 0
  int battery_percent();      // refreshes, then 0..100, or -1 without reading

  int is_open = 0;
  int fd = -1;
  int last_result = 0;
  BatteryStatus battery_status = {};
};

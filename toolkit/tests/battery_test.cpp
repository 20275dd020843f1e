#include "battery.h"

#include <gtest/gtest.h>

#include "screen.h"
#include "temp_root.h"

namespace {

TEST(Battery, PercentFromLevel) {
  TempRoot root;
  prepare_device_standins(root);
  BatteryMonitor battery;
  // The cases fit a straight line from 3600 (0) to 4000 (100), truncated and clamped: 3800 gives
  // 50, 3999 gives 99 and 3604 gives 1.
  struct Case {
    uint16_t level;
    int percent;
  } cases[] = {{4001, 100}, {4000, 100}, {65535, 100}, {3999, 99}, {3800, 50},
               {3604, 1},   {3603, 0},   {3600, 0},    {3599, 0},  {0, 0}};
  for (const Case& c : cases) {
    write_battery_standin(root, c.level, 0);
    EXPECT_EQ(battery.battery_percent(), c.percent) << c.level;
    EXPECT_EQ(battery.battery_last_result(), 0);
  }
}

TEST(Battery, ChargingAboveTen) {
  TempRoot root;
  prepare_device_standins(root);
  BatteryMonitor battery;
  // A charge of 10 is not yet charging; 11 is.
  struct Case {
    uint16_t charge;
    int charging;
  } cases[] = {{0, 0}, {10, 0}, {11, 1}, {500, 1}};
  for (const Case& c : cases) {
    write_battery_standin(root, 3800, c.charge);
    EXPECT_EQ(battery.battery_charging(), c.charging) << c.charge;
  }
  EXPECT_EQ(battery.battery_is_open(), 1);
}

TEST(Battery, MissingDeviceAnswersNothing) {
  TempRoot root;
  BatteryMonitor battery;
  EXPECT_EQ(battery.battery_is_open(), 0);
  EXPECT_EQ(battery.battery_percent(), -1);
  EXPECT_EQ(battery.battery_charging(), 0);
  EXPECT_EQ(battery.battery_refresh(), -1);
  EXPECT_EQ(battery.battery_last_result(), 0);  // no request was issued
  EXPECT_EQ(battery.fd, -1);
}

TEST(Battery, FailedRequestAndClose) {
  TempRoot root;
  root.write_file("/dev/battery", "abc");  // shorter than the record
  BatteryMonitor battery;
  EXPECT_EQ(battery.battery_refresh(), -1);
  EXPECT_NE(battery.battery_last_result(), 0);
  EXPECT_EQ(battery.battery_percent(), -1);
  EXPECT_EQ(battery.battery_charging(), 0);
  write_battery_standin(root, 4000, 20);  // a later request succeeds
  EXPECT_EQ(battery.battery_percent(), 100);
  EXPECT_EQ(battery.battery_charging(), 1);

  battery.battery_close();
  EXPECT_EQ(battery.fd, -1);
  EXPECT_EQ(battery.is_open, 0);
  battery.battery_close();
  EXPECT_EQ(battery.battery_percent(), -1);
}

}  // namespace

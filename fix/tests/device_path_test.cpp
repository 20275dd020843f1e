/*
 * Checks that device_path puts the SELVARO_ROOT variable in front of a device path, leaves the
 * path alone when the variable is unset or empty, and gives an empty, not-ok path rather than a
 * cut one when the result is too long.
 */
#include "device_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "temp_root.h"

TEST(DevicePath, UnsetRootLeavesThePathAsItIs) {
  // Copied into a string, since unsetenv and setenv may invalidate what getenv returned.
  std::string saved = std::getenv("SELVARO_ROOT") ? std::getenv("SELVARO_ROOT") : "";
  unsetenv("SELVARO_ROOT");
  EXPECT_STREQ(device_path("/dev/fb").c_str(), "/dev/fb");
  setenv("SELVARO_ROOT", "", 1);
  EXPECT_STREQ(device_path("/dev/fb").c_str(), "/dev/fb");
  if (!saved.empty()) setenv("SELVARO_ROOT", saved.c_str(), 1);
}

TEST(DevicePath, RootIsPutInFront) {
  TempRoot root;
  EXPECT_EQ(std::string(device_path("/var/run/selvarod.actual")),
            root.dir() + "/var/run/selvarod.actual");
}

TEST(DevicePath, TooLongGivesAnEmptyPathNotATruncatedOne) {
  TempRoot root;
  std::string long_root(DevicePath::kCapacity, 'r');
  setenv("SELVARO_ROOT", long_root.c_str(), 1);
  DevicePath p = device_path("/etc/rc.suspend");
  EXPECT_FALSE(p.ok());
  EXPECT_STREQ(p.c_str(), "");
}

// The one seam between the programs and the device's file system.
//
// Every fixed path of the system ("/dev/fb", "/var/run/selvarod.actual",
// "/mnt/sdcard/selvaro/...", "/etc/rc.suspend", ...) is opened through
// device_path(). On the device SELVARO_ROOT is unset and the path is used as
// it stands; on a desktop or in a test SELVARO_ROOT names a directory that is
// put in front of it, so the same binaries run against a stand-in tree.
#pragma once

#include <cstddef>

// A path text in a fixed buffer: no allocation, usable as a temporary in a
// call such as fopen(device_path("/var/run/x"), "r").
struct DevicePath {
  static constexpr std::size_t kCapacity = 4096;
  char text[kCapacity];

  const char* c_str() const { return text; }
  operator const char*() const { return text; }
  // False when the rooted path did not fit; text is then empty, so any open
  // of it fails instead of reaching a truncated (different) path.
  bool ok() const { return text[0] != '\0'; }
};

// fixed_path: an absolute path as the device knows it. Returns it unchanged
// when SELVARO_ROOT is unset or empty, else SELVARO_ROOT followed by it.
DevicePath device_path(const char* fixed_path);

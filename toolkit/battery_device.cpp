/*
 * Reads the battery status through the driver's request when the file is a character device. For
 * any other file it reads an 8-byte little-endian record from offset 0.
 */
#include "battery_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "device_path.h"

namespace {

constexpr unsigned long kBatteryGetStatus = 0x80084203;  // _IOR('B', 3, 8 bytes)

}  // namespace

int battery_device_open() {
  return open(device_path("/dev/battery"), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

int battery_device_status(int fd, BatteryStatus& status) {
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) return ioctl(fd, kBatteryGetStatus, &status);
  unsigned char record[sizeof(BatteryStatus)];
  if (pread(fd, record, sizeof record, 0) != static_cast<ssize_t>(sizeof record)) return -1;
  // The low byte comes first, so bytes 0xB8 and 0x0E give a level of 0x0EB8, which is 3768.
  status.level = static_cast<uint16_t>(record[0] | record[1] << 8);
  status.charge = static_cast<uint16_t>(record[2] | record[3] << 8);
  std::memcpy(&status.reserved, record + 4, 4);
  return 0;
}

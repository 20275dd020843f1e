#include "fb_device.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "device_path.h"

namespace {

constexpr int kMaxSide = 4096;

// The driver fills the panel size; results are not checked, so an answer
// that never comes leaves a zero size and nothing gets mapped.
void query_device(FbDevice& dev) {
  fb_fix_screeninfo fix = {};
  fb_var_screeninfo var = {};
  ioctl(dev.fd, FBIOGET_FSCREENINFO, &fix);
  ioctl(dev.fd, FBIOGET_VSCREENINFO, &var);
  dev.xres = static_cast<int>(var.xres);
  dev.yres = static_cast<int>(var.yres);
  var.xoffset = 0;
  var.yoffset = 0;
  ioctl(dev.fd, FBIOPAN_DISPLAY, &var);
}

// A stand-in file shorter than the panel would fault on the first pixel
// past its end: grow it with black.
void size_standin(int fd, std::size_t size) {
  struct stat st;
  if (fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) < size) {
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) std::perror("fb stand-in");
  }
}

}  // namespace

void fb_standin_geometry(int& xres, int& yres) {
  xres = 320;
  yres = 240;
  FILE* f = std::fopen(device_path("/dev/fb.geometry"), "re");
  if (!f) return;
  int x = 0, y = 0;
  if (std::fscanf(f, "%d %d", &x, &y) == 2 && x > 0 && y > 0 && x <= kMaxSide &&
      y <= kMaxSide) {
    xres = x;
    yres = y;
  }
  std::fclose(f);
}

FbDevice fb_device_open() {
  FbDevice dev;
  dev.fd = open(device_path("/dev/fb"), O_RDWR | O_CLOEXEC);
  if (dev.fd < 0) {
    std::puts("unable to open fb");
    std::fflush(stdout);
    return dev;
  }
  struct stat st;
  bool chardev = fstat(dev.fd, &st) == 0 && S_ISCHR(st.st_mode);
  if (chardev) {
    query_device(dev);
  } else {
    fb_standin_geometry(dev.xres, dev.yres);
  }
  if (dev.xres <= 0 || dev.yres <= 0) return dev;
  dev.size = static_cast<std::size_t>(dev.xres) * dev.yres * 2;
  if (!chardev) size_standin(dev.fd, dev.size);
  void* p = mmap(nullptr, dev.size, PROT_READ | PROT_WRITE, MAP_SHARED, dev.fd, 0);
  if (p == MAP_FAILED) {
    dev.size = 0;
    return dev;
  }
  dev.base = static_cast<unsigned char*>(p);
  return dev;
}

void fb_device_close(FbDevice& dev) {
  if (dev.base) munmap(dev.base, dev.size);
  if (dev.fd >= 0) close(dev.fd);
  dev = FbDevice();
}

void fb_device_sync(const FbDevice& dev) {
  if (dev.base) msync(dev.base, dev.size, MS_SYNC);
}

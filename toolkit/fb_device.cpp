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

// Upper bound on each side accepted from the geometry file.
constexpr int kMaxSide = 4096;

long row_bytes(int xres, const FbFormat& f) {
  // Bytes in one unpadded row: 320 pixels at 16 bits give 640.
  return static_cast<long>(xres) * (f.bits_per_pixel / 8);
}

FbChannel channel(const fb_bitfield& b) { return FbChannel{b.offset, b.length}; }

// The driver fills the panel size and layout; results are not checked, so
// an answer that never comes leaves a zero size and nothing gets mapped. A
// driver that leaves the pixel format or the line length out is taken as
// the device's RGB565 without padding.
void query_device(FbDevice& dev) {
  fb_fix_screeninfo fix = {};
  fb_var_screeninfo var = {};
  ioctl(dev.fd, FBIOGET_FSCREENINFO, &fix);
  ioctl(dev.fd, FBIOGET_VSCREENINFO, &var);
  dev.xres = static_cast<int>(var.xres);
  dev.yres = static_cast<int>(var.yres);
  if (var.bits_per_pixel != 0) dev.format.bits_per_pixel = static_cast<int>(var.bits_per_pixel);
  if (var.red.length != 0 || var.green.length != 0 || var.blue.length != 0) {
    dev.format.red = channel(var.red);
    dev.format.green = channel(var.green);
    dev.format.blue = channel(var.blue);
  }
  dev.line_length = static_cast<long>(fix.line_length);
  // Panning back to offset 0, 0 makes the visible screen start where the mapping at offset 0
  // begins.
  var.xoffset = 0;
  var.yoffset = 0;
  ioctl(dev.fd, FBIOPAN_DISPLAY, &var);
}

// A stand-in file shorter than the panel would fault on the first pixel
// past its end: grow it with black.
void size_standin(int fd, std::size_t size) {
  struct stat st;
  if (fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) < size) {
    // Here ftruncate only grows the file, and the new bytes read as zero, which is black in
    // RGB565.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) std::perror("fb stand-in");
  }
}

// "/dev/fb" is the device's name; other Linux systems name the first
// framebuffer "/dev/fb0".
int open_framebuffer(const char*& name) {
  name = "/dev/fb";
  int fd = open(device_path(name), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    name = "/dev/fb0";
    fd = open(device_path(name), O_RDWR | O_CLOEXEC);
  }
  return fd;
}

}  // namespace

FbStandinLayout fb_standin_layout() {
  FbStandinLayout l;
  FILE* f = std::fopen(device_path("/dev/fb.geometry"), "re");
  if (!f) return l;
  int x = 0, y = 0, bpp = 16;
  long line = 0;
  // The fields are "xres yres [bits [line length]]", and n counts those parsed; fewer than two, or
  // a side outside 1..4096, leaves the default layout.
  const int n = std::fscanf(f, "%d %d %d %ld", &x, &y, &bpp, &line);
  std::fclose(f);
  if (n < 2 || x <= 0 || y <= 0 || x > kMaxSide || y > kMaxSide) return l;
  l.xres = x;
  l.yres = y;
  if (n >= 3 && bpp == 32) {
    l.format = fb_format_xrgb8888();
  } else if (n >= 3 && bpp != 16) {
    l.format.bits_per_pixel = bpp;
  }
  const long plain = row_bytes(x, l.format);
  // A given line length is kept only when it is wider than the plain row and at most 32768 bytes:
  // "320 240 16 704" keeps 704, while "320 240 16 600" gives 640.
  l.line_length = n >= 4 && line > plain && line <= 4 * kMaxSide * 2 ? line : plain;
  return l;
}

void fb_standin_geometry(int& xres, int& yres) {
  const FbStandinLayout l = fb_standin_layout();
  xres = l.xres;
  yres = l.yres;
}

FbDevice fb_device_open() {
  FbDevice dev;
  const char* name = nullptr;
  dev.fd = open_framebuffer(name);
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
    const FbStandinLayout l = fb_standin_layout();
    dev.xres = l.xres;
    dev.yres = l.yres;
    dev.format = l.format;
    dev.line_length = l.line_length;
  }
  // Returns with the descriptor still open but nothing mapped, so the caller's fb_device_close
  // still closes it.
  if (dev.xres <= 0 || dev.yres <= 0) return dev;
  if (const char* problem = fb_format_problem(dev.format)) {
    std::fprintf(stderr,
                 "%s: %d bits per pixel (red %u+%u, green %u+%u, blue %u+%u) cannot be drawn: %s; "
                 "nothing will be shown\n",
                 name, dev.format.bits_per_pixel, dev.format.red.offset, dev.format.red.length,
                 dev.format.green.offset, dev.format.green.length, dev.format.blue.offset,
                 dev.format.blue.length, problem);
    return dev;
  }
  // A line length shorter than a row, such as a driver's 0, is raised to the row width so that
  // size covers every pixel.
  if (dev.line_length < row_bytes(dev.xres, dev.format)) {
    dev.line_length = row_bytes(dev.xres, dev.format);
  }
  dev.size = static_cast<std::size_t>(dev.line_length) * dev.yres;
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

// Access to "/dev/fb": a character device gets the framebuffer requests; a
// regular file (the desktop stand-in) is mapped as it is, its panel size
// read from "/dev/fb.geometry".
#pragma once

#include <cstddef>

struct FbDevice {
  int fd = -1;                    // negative when the open failed
  int xres = 0, yres = 0;         // panel size in pixels
  unsigned char* base = nullptr;  // shared mapping, null when not mapped
  std::size_t size = 0;           // mapped bytes: xres * yres * 2
};

// Opens and maps the framebuffer; prints "unable to open fb" on failure.
FbDevice fb_device_open();
void fb_device_close(FbDevice& dev);
// Synchronous write-back of the whole mapping.
void fb_device_sync(const FbDevice& dev);

// Panel size of the stand-in from "/dev/fb.geometry" ("320 240" or
// "240 320"; any other pair of sizes is used as it stands); 320 x 240 when
// the file is missing or does not hold two sizes from 1 to 4096.
void fb_standin_geometry(int& xres, int& yres);

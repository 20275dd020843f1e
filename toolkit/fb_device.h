// Access to "/dev/fb": a character device gets the framebuffer requests; a
// regular file (the desktop stand-in) is mapped as it is, its panel size
// and pixel layout read from "/dev/fb.geometry".
#pragma once

#include <cstddef>

#include "fb_format.h"

struct FbDevice {
  int fd = -1;                    // negative when the open failed
  int xres = 0, yres = 0;         // panel size in pixels
  long line_length = 0;           // bytes from one panel row to the next
  FbFormat format;                // RGB565 on the device
  unsigned char* base = nullptr;  // shared mapping, null when not mapped
  std::size_t size = 0;           // mapped bytes: line_length * yres
};

// Opens and maps the framebuffer; prints "unable to open fb" on failure. A
// pixel format that cannot be drawn is refused with a message on standard
// error and left unmapped.
FbDevice fb_device_open();
void fb_device_close(FbDevice& dev);
// Synchronous write-back of the whole mapping.
void fb_device_sync(const FbDevice& dev);

// The stand-in's layout from "/dev/fb.geometry": "XRES YRES [BPP
// [LINE_LENGTH]]". "320 240" and "240 320" are the device's panels; any
// other pair of sizes from 1 to 4096 is used as it stands; 320 x 240 when
// the file is missing or does not hold two such sizes. BPP 16 is RGB565, 32
// XRGB8888, anything else is kept for fb_device_open to refuse; a
// LINE_LENGTH shorter than a row of pixels (or none) means rows without
// padding.
struct FbStandinLayout {
  int xres = 320, yres = 240;
  long line_length = 640;
  FbFormat format;
};
FbStandinLayout fb_standin_layout();
// The panel size alone, as fb_standin_layout reads it.
void fb_standin_geometry(int& xres, int& yres);

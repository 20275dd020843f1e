// fbshot OUT.png: the framebuffer stand-in under $SELVARO_ROOT as a picture
// of the logical screen (a portrait panel turned back to 320 x 240).
#include <cstdio>
#include <string>

#include "fb_capture.h"
#include "png_image.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: fbshot OUT.png   (reads $SELVARO_ROOT/dev/fb)\n");
    return 2;
  }
  ScreenCapture screen;
  if (!fb_capture(screen)) return 1;
  std::string error;
  if (!png_write_rgb565(argv[1], screen.pixels.data(), screen.width, screen.height, &error)) {
    std::fprintf(stderr, "fbshot: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}

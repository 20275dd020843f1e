/* Compares the guest's framebuffer with a picture of the logical screen
 * (320 x 240 RGB565, little-endian, row by row), whatever the panel's
 * layout: both orientations, 16 or 32 bits per pixel, padded rows.
 *
 *   fbcmp DEVICE PICTURE   prints "same" or "N pixels differ, first at X,Y"
 *                          (exit 0 only when the same)
 *   fbcmp DEVICE pixel X Y prints the logical pixel as RGB565 in hex
 *   fbcmp DEVICE dump FILE writes the logical screen as such a picture
 *   fbcmp DEVICE           prints the panel's layout */
#include <fcntl.h>
#include <linux/fb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

static unsigned narrow(unsigned v, unsigned from, unsigned to) {
  return from >= to ? v >> (from - to) : v << (to - from);
}

static unsigned field(unsigned p, struct fb_bitfield b) { return (p >> b.offset) & ((1u << b.length) - 1); }

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) { perror(argv[1]); return 2; }
  struct fb_fix_screeninfo fix;
  struct fb_var_screeninfo var;
  if (ioctl(fd, FBIOGET_FSCREENINFO, &fix) < 0 || ioctl(fd, FBIOGET_VSCREENINFO, &var) < 0) {
    perror("fb info");
    return 2;
  }
  if (argc == 2) {
    printf("%ux%u %u bpp line %u red %u+%u green %u+%u blue %u+%u\n", var.xres, var.yres,
           var.bits_per_pixel, fix.line_length, var.red.offset, var.red.length, var.green.offset,
           var.green.length, var.blue.offset, var.blue.length);
    return 0;
  }
  size_t size = (size_t)fix.line_length * var.yres;
  unsigned char *base = mmap(NULL, size, PROT_READ, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) { perror("mmap"); return 2; }
  int portrait = var.xres == 240 && var.yres == 320;
  if (argc == 5 && strcmp(argv[2], "pixel") == 0) {
    int x = atoi(argv[3]), y = atoi(argv[4]);
    int px = portrait ? 239 - y : x, py = portrait ? x : y;
    unsigned char *p = base + (size_t)py * fix.line_length + (size_t)px * (var.bits_per_pixel / 8);
    unsigned v = var.bits_per_pixel == 32 ? *(unsigned *)p : *(unsigned short *)p;
    printf("%04x\n", narrow(field(v, var.red), var.red.length, 5) << 11 |
                         narrow(field(v, var.green), var.green.length, 6) << 5 |
                         narrow(field(v, var.blue), var.blue.length, 5));
    return 0;
  }
  if (argc == 4 && strcmp(argv[2], "dump") == 0) {
    FILE *out = fopen(argv[3], "wb");
    if (!out) { perror(argv[3]); return 2; }
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        int px = portrait ? 239 - y : x, py = portrait ? x : y;
        unsigned char *p = base + (size_t)py * fix.line_length + (size_t)px * (var.bits_per_pixel / 8);
        unsigned v = var.bits_per_pixel == 32 ? *(unsigned *)p : *(unsigned short *)p;
        unsigned short c = narrow(field(v, var.red), var.red.length, 5) << 11 |
                           narrow(field(v, var.green), var.green.length, 6) << 5 |
                           narrow(field(v, var.blue), var.blue.length, 5);
        fwrite(&c, 2, 1, out);
      }
    }
    return fclose(out) == 0 ? 0 : 2;
  }
  FILE *f = fopen(argv[2], "rb");
  if (!f) { perror(argv[2]); return 2; }
  static unsigned short want[320 * 240];
  if (fread(want, 2, 320 * 240, f) != 320 * 240) { fprintf(stderr, "%s: short\n", argv[2]); return 2; }
  fclose(f);
  long differ = 0;
  int fx = -1, fy = -1;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      int px = portrait ? 239 - y : x, py = portrait ? x : y;
      unsigned char *p = base + (size_t)py * fix.line_length + (size_t)px * (var.bits_per_pixel / 8);
      unsigned v = var.bits_per_pixel == 32 ? *(unsigned *)p : *(unsigned short *)p;
      unsigned c = narrow(field(v, var.red), var.red.length, 5) << 11 |
                   narrow(field(v, var.green), var.green.length, 6) << 5 |
                   narrow(field(v, var.blue), var.blue.length, 5);
      if (c != want[y * 320 + x]) {
        if (!differ) { fx = x; fy = y; }
        ++differ;
      }
    }
  }
  if (!differ) {
    puts("same");
    return 0;
  }
  printf("%ld pixels differ, first at %d,%d\n", differ, fx, fy);
  return 1;
}

// The drawing surface: the Linux framebuffer "/dev/fb", mapped shared, in
// logical screen coordinates (320 x 240, origin top left, x right, y down),
// whatever way round the panel is mounted.
//
// Colours are RGB565 in the low 16 bits of an int (0xffff or -1 white).
// Pixels outside the logical screen are dropped; with no framebuffer every
// primitive does nothing.
#pragma once

// Logical screen size, set by fb_open (320 x 240 on both supported panels).
extern int screen_width;
extern int screen_height;
// 1 landscape 320 x 240 panel, 0 portrait 240 x 320, -1 any other size.
extern int fb_orientation;

// Opens and maps "/dev/fb". A character device gets the framebuffer
// requests; a regular file (desktop stand-in) is mapped as it is, with the
// panel size from "/dev/fb.geometry" ("320 240" when absent).
// Prints "unable to open fb" when the device cannot be opened.
void fb_open();
void fb_clear(int colour);
void fb_flush();
// Changes with every fb_open and fb_clear: a screen that keeps parts of its
// last picture from pass to pass draws them again when another screen (a
// menu, a dialog) took the framebuffer since.
unsigned long fb_clear_count();

void put_pixel(int x, int y, int colour);
void draw_hline(int x0, int x1, int y, int colour);
void draw_vline(int x, int y0, int y1, int colour);
void draw_line(int x0, int y0, int x1, int y1, int colour);
void draw_rect(int x0, int y0, int x1, int y1, int colour);
void fill_rect(int x0, int y0, int x1, int y1, int colour);
void fill_round_rect(int x0, int y0, int x1, int y1, int colour);
void fill_circle(int cx, int cy, int r, int colour);

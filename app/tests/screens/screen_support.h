// Helpers of the selvaro screen tests: fixes from fix lines, and reading
// texts back off the framebuffer stand-in.
#pragma once

#include <string>

#include "fix_record.h"
#include "font.h"
#include "screen.h"

// The record of one fix line.
FixRecord fix_from_line(const std::string& line);

// True when the cells of text drawn at (x, y) in colour hold exactly the
// glyphs' ink in colour on the background (only the top rows of the cells
// when rows is given). No wrapping; the framebuffer is only read.
bool shows_text(const ScreenCapture& shot, const Font& font, const std::string& text, int x,
                int y, int colour, int rows = 0, int background = 0);

// With SELVARO_SHOTS naming a folder, writes the screen there as name.png
// for a person to look at; otherwise does nothing.
void save_shot(const ScreenCapture& shot, const std::string& name);

// The colours found in a rectangle (edges included), as a sorted list.
std::string colours_in(const ScreenCapture& shot, int x0, int y0, int x1, int y1);

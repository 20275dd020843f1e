// Drawing helpers that other toolkit modules use for speed. Internal.
#pragma once

// Draws the non-zero bytes of a w x h mask (rows[r][k]) with its top-left
// corner at (x, y), clipped to the logical screen; zero bytes are left alone.
void fb_draw_mask(const unsigned char* const* rows, int w, int h, int x, int y, int colour);

#include "font_data.h"

Font font8x16 = font_build(8, 16, render_8x16);

#include "menu_page.h"

#include <cstring>

namespace {

void set_label(char (&label)[kMenuLabelSize], const char* s, std::size_t n) {
  std::memcpy(label, s, n);
  label[n] = '\0';
}

void add_button(MenuPage& page, int id, int x0, int y0, int x1, int y1, const char* label) {
  MenuButtonSpec& b = page.buttons[page.count++];
  b = MenuButtonSpec{};
  b.id = id;
  b.x0 = x0;
  b.y0 = y0;
  b.x1 = x1;
  b.y1 = y1;
  set_label(b.label1, label, std::strlen(label));
}

// One option's button: one large line, two large lines, or two small ones.
void add_option(MenuPage& page, int i, const char* s) {
  MenuButtonSpec& b = page.buttons[page.count++];
  b = MenuButtonSpec{};
  b.id = i + 1;
  b.x0 = 0;
  b.y0 = 40 * i + 40;
  b.x1 = 279;
  b.y1 = 40 * i + 75;
  // Counted only up to where the layout stops looking, however long s is.
  std::size_t length = strnlen(s, 2 * kMenuSmallLine + 1);
  if (length <= kMenuLargeLine) {
    set_label(b.label1, s, length);
    return;
  }
  std::size_t line = length <= 2 * kMenuLargeLine ? kMenuLargeLine : kMenuSmallLine;
  std::size_t rest = length - line;
  if (rest > kMenuSmallLine) rest = kMenuSmallLine;
  b.small_font = line == kMenuSmallLine;
  b.two_labels = true;
  set_label(b.label1, s, line);
  set_label(b.label2, s + line, rest);
}

}  // namespace

void menu_page_build(const char* const* options, int n, int top, MenuPage& page) {
  page.count = 0;
  for (int i = 0; i < kMenuPageSize && top + i < n; ++i) add_option(page, i, options[top + i]);
  add_button(page, kMenuCancel, 0, 200, 279, 235, "Cancel");
  // Bytes 24 and 25 are the arrow glyphs of the font.
  if (top > 0) add_button(page, kMenuUp, 285, 0, 319, 35, "\x18");
  if (top + kMenuPageSize < n) add_button(page, kMenuDown, 285, 160, 319, 195, "\x19");
}

int menu_scroll(int top, int n, int id) {
  if (id == kMenuUp && top > 0) return top - 1;
  if (id == kMenuDown && top < n - kMenuPageSize) return top + 1;
  return top;
}

#include "button.h"

#include <cstdlib>
#include <cstring>

#include "fb.h"

namespace {

constexpr int kLabelColour = 0xffff;

// A copy the button owns; none when there is no label or no memory.
char* copy_label(const char* label) { return label ? strdup(label) : nullptr; }

// Centred on the button, in signed arithmetic; a label wider than the
// button starts at its left edge rather than left of it.
int label_x(const Button& b, const char* label) {
  const long width = static_cast<long>(std::strlen(label)) * b.font->width;
  const long x = (static_cast<long>(b.xmin) + b.xmax - width) / 2;
  return x < b.xmin ? b.xmin : static_cast<int>(x);
}

void draw_button(const Button& b) {
  fill_round_rect(b.xmin, b.ymin, b.xmax, b.ymax, kButtonFace);
  const int middle = (b.ymin + b.ymax) / 2;
  if (b.label2) {
    if (b.label1) {
      draw_text(*b.font, b.label1, label_x(b, b.label1), middle - b.font->height, kLabelColour);
    }
    draw_text(*b.font, b.label2, label_x(b, b.label2), middle, kLabelColour);
  } else if (b.label1) {
    draw_text(*b.font, b.label1, label_x(b, b.label1), (b.ymin + b.ymax - b.font->height) / 2,
              kLabelColour);
  }
}

}  // namespace

void button_init(Button& b, int id, const char* label1, const char* label2, const Font& font,
                 int x0, int y0, int x1, int y1) {
  b.id = id;
  b.xmin = x0 < x1 ? x0 : x1;
  b.xmax = x0 < x1 ? x1 : x0;
  b.ymin = y0 < y1 ? y0 : y1;
  b.ymax = y0 < y1 ? y1 : y0;
  b.font = &font;
  b.label1 = copy_label(label1);
  b.label2 = copy_label(label2);
  b.next = nullptr;
}

void button_list_init(ButtonList& list) { list.head = nullptr; }

void button_list_push(ButtonList& list, Button* b) {
  b->next = list.head;
  list.head = b;
}

// In list order, from the newest button to the first one pushed.
void button_list_draw(const ButtonList& list) {
  for (const Button* b = list.head; b; b = b->next) draw_button(*b);
}

int button_list_hit(const ButtonList& list, int x, int y) {
  for (const Button* b = list.head; b; b = b->next) {
    if (x >= b->xmin && x <= b->xmax && y >= b->ymin && y <= b->ymax) return b->id;
  }
  return 0;
}

void button_list_free(ButtonList& list) {
  while (list.head) {
    Button* b = list.head;
    list.head = b->next;
    std::free(b->label1);
    std::free(b->label2);
    delete b;
  }
}

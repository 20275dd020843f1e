// Rectangular touch buttons with one or two centred labels, kept in a list
// whose newest button comes first.
#pragma once

#include "font.h"

constexpr int kButtonFace = 0x03e0;

struct Button {
  int id;                  // what a tap on it yields; 0 means no button
  int xmin, ymin, xmax, ymax;  // edges included
  const Font* font;        // borrowed
  char* label1;            // owned copy, or null
  char* label2;            // owned copy, or null
  Button* next;
};

struct ButtonList {
  Button* head;
};

// Sets every field: copies the labels (null for none), orders the corners.
void button_init(Button& b, int id, const char* label1, const char* label2, const Font& font,
                 int x0, int y0, int x1, int y1);
void button_list_init(ButtonList& list);
// Puts b (allocated with new) in front of the list; the list owns it.
void button_list_push(ButtonList& list, Button* b);
void button_list_draw(const ButtonList& list);
// id of the first button (list order) containing (x, y), else 0.
int button_list_hit(const ButtonList& list, int x, int y);
void button_list_free(ButtonList& list);

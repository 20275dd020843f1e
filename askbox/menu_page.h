// One page of the menu dialog: up to four options, "Cancel" and the scroll
// arrows, as plain button descriptions the screen code turns into buttons.
#pragma once

constexpr int kMenuPageSize = 4;
constexpr int kMenuCancel = 100;
constexpr int kMenuUp = 101;
constexpr int kMenuDown = 102;

// Up to 16 characters fit one line of the large font; 32 two lines; longer
// options take two lines of 32 in the small font and lose the rest.
constexpr int kMenuLargeLine = 16;
constexpr int kMenuSmallLine = 32;
constexpr int kMenuLabelSize = kMenuSmallLine + 1;

struct MenuButtonSpec {
  int id;
  bool small_font;  // font8x16 rather than font16x16
  bool two_labels;
  char label1[kMenuLabelSize];
  char label2[kMenuLabelSize];
  int x0, y0, x1, y1;
};

struct MenuPage {
  int count;
  MenuButtonSpec buttons[kMenuPageSize + 3];
};

// The page whose first option is options[top] (of n).
void menu_page_build(const char* const* options, int n, int top, MenuPage& page);

// top after the arrow id (kMenuUp or kMenuDown): moves by one option and
// never past either end.
int menu_scroll(int top, int n, int id);

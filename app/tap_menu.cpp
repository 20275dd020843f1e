#include "tap_menu.h"

#include "fb.h"
#include "font.h"
#include "touch.h"

void ScreenButtons::add(int id, const char* label1, const char* label2, int x0, int y0, int x1,
                        int y1) {
  Button* button = new Button;
  button_init(*button, id, label1, label2, font8x16, x0, y0, x1, y1);
  button_list_push(list_, button);
}

int wait_for_button(const ButtonList& list) {
  for (;;) {
    // Only a press selects: a release alone ends a touch already taken.
    TouchSample sample{};
    while (touch_poll(1, sample) != 1 || !touch_is_press(sample)) {
    }
    const int id = button_list_hit(list, sample.x, sample.y);
    // The screen must be quiet for a second, so the same press is not
    // taken again by whatever comes next.
    TouchSample rest{};
    while (touch_poll(1, rest) != 0) {
    }
    fb_clear(0);
    if (id != 0) return id;
  }
}

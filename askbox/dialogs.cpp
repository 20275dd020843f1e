#include "dialogs.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "button.h"
#include "fb.h"
#include "font.h"
#include "menu_page.h"
#include "palette.h"
#include "touch.h"

namespace {

constexpr int kBlack = 0;

// Centred for up to 20 characters; a longer title starts left of the screen
// and the framebuffer drops what falls outside.
void draw_title(const char* title) {
  long long x = 160 - 8LL * static_cast<long long>(std::strlen(title));
  if (x < INT_MIN / 2) x = INT_MIN / 2;
  draw_text(font16x16, title, static_cast<int>(x), 0, kGreen);
}

void add_button(ButtonList& list, int id, const char* label1, const char* label2,
                const Font& font, int x0, int y0, int x1, int y1) {
  Button* b = new (std::nothrow) Button;
  if (b == nullptr) return;
  button_init(*b, id, label1, label2, font, x0, y0, x1, y1);
  button_list_push(list, b);
}

// Leaves the screen black and the touchscreen quiet, as every answered
// dialog does before its process ends.
void finish(ButtonList& list) {
  button_list_free(list);
  fb_clear(kBlack);
  fb_flush();
}

void answer_line(const char* text) {
  // Option texts are data, never a format.
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Waits for a press: a release alone selects nothing (its press was taken
// already, or had no position).
void wait_press(TouchSample& sample) {
  while (touch_poll(1, sample) != 1 || !touch_is_press(sample)) {
  }
}

// A tap and the end of the touch; the id hit, 0 for none. The one-second
// quiet wait keeps a long press from answering the next dialog too.
int wait_tap(const ButtonList& list) {
  TouchSample sample = {};
  wait_press(sample);
  int id = button_list_hit(list, sample.x, sample.y);
  while (touch_poll(1, sample) != 0) {
  }
  return id;
}

// Menu and dialer: a tap on a button turns the screen grey at once so the
// user sees it was taken, then whatever is queued is dropped.
int wait_choice(const ButtonList& list) {
  TouchSample sample = {};
  wait_press(sample);
  int id = button_list_hit(list, sample.x, sample.y);
  if (id != 0) {
    fb_clear(kGrey);
    fb_flush();
  }
  usleep(50);
  while (touch_poll(0, sample) != 0) {
  }
  return id;
}

int run_box(const AskArgs& args) {
  ButtonList list;
  button_list_init(list);
  draw_title(args.title);
  draw_text_lines(font8x16, args.text, 0, 20, kWhite);
  switch (args.mode) {
    case AskMode::kMsgbox:
      add_button(list, 1, "Ok", nullptr, font16x16, 100, 180, 220, 235);
      break;
    case AskMode::kYesnobox:
      add_button(list, 1, "Yes", nullptr, font16x16, 5, 180, 155, 235);
      add_button(list, 2, "No", nullptr, font16x16, 165, 180, 315, 235);
      break;
    case AskMode::kOkcancelbox:
      add_button(list, 1, "Ok", nullptr, font16x16, 5, 180, 155, 235);
      add_button(list, 2, "Cancel", nullptr, font16x16, 165, 180, 315, 235);
      break;
    default:  // the info box has no buttons and waits for nothing
      fb_flush();
      usleep(10000);
      drain_input(touch_fd);
      return 0;
  }
  button_list_draw(list);
  fb_flush();
  for (;;) {
    int id = wait_tap(list);
    if (id == 1 || id == 2) {
      finish(list);
      drain_input(touch_fd);
      return id - 1;
    }
  }
}

void build_menu_page(ButtonList& list, const AskArgs& args, int top) {
  button_list_free(list);
  MenuPage page;
  menu_page_build(args.options, args.option_count, top, page);
  for (int i = 0; i < page.count; ++i) {
    const MenuButtonSpec& b = page.buttons[i];
    add_button(list, b.id, b.label1, b.two_labels ? b.label2 : nullptr,
               b.small_font ? font8x16 : font16x16, b.x0, b.y0, b.x1, b.y1);
  }
}

int run_menu(const AskArgs& args) {
  ButtonList list;
  button_list_init(list);
  int top = 0;
  for (;;) {
    build_menu_page(list, args, top);
    fb_clear(kBlack);
    fb_flush();
    draw_title(args.title);
    button_list_draw(list);
    fb_flush();
    int id;
    while ((id = wait_choice(list)) == 0) {
    }
    if (id == kMenuCancel) {
      finish(list);
      drain_input(touch_fd);
      return 0;
    }
    if (id == kMenuUp || id == kMenuDown) {
      top = menu_scroll(top, args.option_count, id);
      continue;
    }
    finish(list);
    answer_line(args.options[top + id - 1]);
    drain_input(touch_fd);
    // Beyond 255 options the shell sees this modulo 256; the line says which.
    return top + id;
  }
}

void draw_dialer(ButtonList& list, const AskArgs& args, const Dialer& d) {
  fb_clear(kBlack);
  fb_flush();
  draw_title(args.title);
  draw_text_lines(font8x16, args.text, 0, 20, kWhite);
  char text[kDialerTextSize];
  dialer_format(d, text);
  // The text is at least as wide as the columns (the format pads it); what
  // is wider, the sign first, goes in small letters before the first column.
  const int extra = static_cast<int>(std::strlen(text)) - d.digits;
  if (extra > 0) {
    char before[kDialerTextSize] = {};
    std::memcpy(before, text, static_cast<std::size_t>(extra));
    int x = 15 - 8 * extra;
    draw_text(font8x16, before, x < 0 ? 0 : x, 125, kWhite);
  }
  for (int i = 0; i < d.digits; ++i) {
    add_button(list, 2 * i + 1, "\x18", nullptr, font16x16, 60 * i, 80, 60 * i + 55, 115);
    add_button(list, 2 * i + 2, "\x19", nullptr, font16x16, 60 * i, 160, 60 * i + 55, 195);
    draw_glyph(font16x16, static_cast<unsigned char>(text[extra + i]), 60 * i + 15, 125, kWhite);
  }
  add_button(list, kDialerOk, "Ok", nullptr, font16x16, 0, 200, 155, 235);
  add_button(list, kDialerCancel, "Cancel", nullptr, font16x16, 160, 200, 315, 235);
  button_list_draw(list);
  fb_flush();
}

int run_dialer(const AskArgs& args) {
  Dialer d = args.dialer;
  ButtonList list;
  button_list_init(list);
  for (;;) {
    button_list_free(list);
    draw_dialer(list, args, d);
    int id;
    while ((id = wait_choice(list)) == 0) {
    }
    if (id == kDialerOk) {
      finish(list);
      std::printf("%d\n", d.value);
      std::fflush(stdout);
      drain_input(touch_fd);
      return 0;
    }
    if (id == kDialerCancel) {
      finish(list);
      drain_input(touch_fd);
      return d.cancel_status;
    }
    dialer_step(d, id);
  }
}

}  // namespace

int run_dialog(const AskArgs& args) {
  switch (args.mode) {
    case AskMode::kClear:
      usleep(10000);
      drain_input(touch_fd);
      return 0;
    case AskMode::kMenubox:
      return run_menu(args);
    case AskMode::kNumberdialer:
      return run_dialer(args);
    case AskMode::kUsage:
      return kUsageStatus;
    default:
      return run_box(args);
  }
}

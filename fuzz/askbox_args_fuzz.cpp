// askbox's command line as a script may pass it: the mode, the counts, the
// numbers of the dialer and the options of the menu, and then what the
// screens do with them, without drawing or waiting for a tap.
//
// Input: the arguments after the program name, separated by NUL bytes.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "askbox_args.h"
#include "fb.h"
#include "font.h"
#include "fuzz_support.h"
#include "int_text.h"
#include "menu_page.h"

namespace {

constexpr int kMaxArgs = 40;

// The title as the dialogs centre it: far left of the screen when long.
void draw_title(const char* title) {
  long long x = 160 - 8LL * static_cast<long long>(std::strlen(title));
  if (x < INT_MIN / 2) x = INT_MIN / 2;
  draw_text(font16x16, title, static_cast<int>(x), 0, 0x07e0);
}

void check_menu(const AskArgs& args) {
  const int n = args.option_count;
  FUZZ_CHECK(n >= 0);
  int top = 0;
  MenuPage page;
  // Down to the end and back up, as a user scrolls.
  for (int step = 0; step < 2 * n + 2; ++step) {
    menu_page_build(args.options, n, top, page);
    FUZZ_CHECK(page.count >= 1 && page.count <= kMenuPageSize + 3);
    for (int i = 0; i < page.count; ++i) {
      const MenuButtonSpec& b = page.buttons[i];
      FUZZ_CHECK(std::memchr(b.label1, '\0', kMenuLabelSize) != nullptr);
      FUZZ_CHECK(std::memchr(b.label2, '\0', kMenuLabelSize) != nullptr);
      if (b.id >= 1 && b.id <= kMenuPageSize) FUZZ_CHECK(top + b.id <= n);
      const Font& font = b.small_font ? font8x16 : font16x16;
      draw_text(font, b.label1, b.x0, b.y0, 0xffff);
      draw_text(font, b.label2, b.x0, b.y0 + 16, 0xffff);
    }
    top = menu_scroll(top, n, step <= n ? kMenuDown : kMenuUp);
    FUZZ_CHECK(top >= 0 && (n == 0 || top < n));
  }
}

void check_dialer(AskArgs& args) {
  Dialer& d = args.dialer;
  FUZZ_CHECK(d.digits >= 0 && d.digits <= kDialerMaxDigits);
  char text[kDialerTextSize];
  dialer_format(d, text);
  for (int i = 0; i < d.digits && text[i] != '\0'; ++i) {
    const char digit[2] = {text[i], '\0'};
    draw_text(font16x16, digit, 60 * i + 15, 125, 0xffff);
  }
  // Every arrow of every column, a few times over.
  for (int round = 0; round < 3; ++round) {
    for (int id = 0; id <= 2 * d.digits + 2; ++id) {
      int before = d.value;
      if (dialer_step(d, id) == 1) {
        FUZZ_CHECK(d.value >= d.min && d.value <= d.max && d.value != before);
      } else {
        FUZZ_CHECK(d.value == before);
      }
      dialer_format(d, text);
      FUZZ_CHECK(std::strlen(text) < sizeof text);
      // The screen shows the value Ok answers.
      FUZZ_CHECK(std::strtoll(text, nullptr, 10) == d.value);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A framebuffer stand-in to draw the texts into, as the dialogs do.
  std::string pixels(320 * 240 * 2, '\0');
  fuzz_write("/dev/fb", pixels.data(), pixels.size());
  fuzz_quiet_stdout();
  fb_open();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string words[kMaxArgs];
  int count = size == 0 ? 0 : fuzz_split(data, size, '\0', words, kMaxArgs);
  std::vector<const char*> argv{"askbox"};
  for (int i = 0; i < count; ++i) argv.push_back(words[i].c_str());
  const int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);

  AskArgs args;
  AskMode mode = askbox_parse(argc, argv.data(), args);
  FUZZ_CHECK(mode == args.mode);
  if (args.title != nullptr) draw_title(args.title);
  if (args.text != nullptr) draw_text_lines(font8x16, args.text, 0, 20, 0xffff);
  switch (mode) {
    case AskMode::kUsage:
    case AskMode::kClear:
      break;
    case AskMode::kMenubox:
      FUZZ_CHECK(args.title != nullptr && args.option_count == argc - 3);
      check_menu(args);
      break;
    case AskMode::kNumberdialer:
      FUZZ_CHECK(args.title != nullptr && args.text != nullptr);
      check_dialer(args);
      break;
    default:
      FUZZ_CHECK(args.title != nullptr && args.text != nullptr);
      break;
  }
  for (int i = 1; i < argc; ++i) saturating_int(argv[i]);
  return 0;
}

/*
 * Exercises the askbox command-line parser, the number dialer and the menu pager through
 * table-driven cases. Parsing tests pass argument lists through askbox_parse and check the AskMode
 * it picks and the title and option pointers it fills in. Dialer tests set up a dialer with
 * dialer_init from mask, default, min and max strings, then check its drawn text, the result of
 * each dialer_step and the cancel answer. Menu tests build a page with menu_page_build at a given
 * top row, move that row with menu_scroll, and compare the ids, labels, fonts and rectangles of
 * the buttons.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "askbox_args.h"
#include "dialer.h"
#include "menu_page.h"

namespace {

// Puts the program name in front so the tables list only the real arguments; argv is taken by
// value, so this insertion leaves the caller's vector alone.
AskMode parse(std::vector<const char*> argv, AskArgs& args) {
  argv.insert(argv.begin(), "askbox");
  return askbox_parse(static_cast<int>(argv.size()), argv.data(), args);
}

// For cases that check only the mode, the parsed fields are dropped with the local args.
AskMode parse(std::vector<const char*> argv) {
  AskArgs args;
  return parse(std::move(argv), args);
}

}  // namespace

// Each mode needs an exact argument count, and any other count falls back to kUsage; the number
// dialer takes title, text, mask and default, plus min and max only as a pair, so a lone min is
// refused.
TEST(AskboxParse, ModeNeedsItsExactArgumentCount) {
  struct Case {
    std::vector<const char*> argv;
    AskMode mode;
  } cases[] = {
      {{}, AskMode::kUsage},
      {{"--help"}, AskMode::kUsage},
      {{"--msgbox", "T", "text"}, AskMode::kMsgbox},
      {{"--msgbox", "T", "text", "extra"}, AskMode::kUsage},
      {{"--msgbox", "T"}, AskMode::kUsage},
      {{"--yesnobox", "T", "text"}, AskMode::kYesnobox},
      {{"--okcancelbox", "T", "text"}, AskMode::kOkcancelbox},
      {{"--infobox", "T", "text"}, AskMode::kInfobox},
      {{"--infobox", "T"}, AskMode::kUsage},
      {{"--clear"}, AskMode::kClear},
      {{"--clear", "x"}, AskMode::kUsage},
      {{"--menubox"}, AskMode::kUsage},
      {{"--menubox", "T"}, AskMode::kMenubox},
      {{"--menubox", "T", "a", "b", "c", "d", "e", "f", "g"}, AskMode::kMenubox},
      {{"--numberdialer", "T", "t", "XXX", "5"}, AskMode::kNumberdialer},
      {{"--numberdialer", "T", "t", "XXX", "5", "0"}, AskMode::kUsage},
      {{"--numberdialer", "T", "t", "XXX", "5", "0", "9"}, AskMode::kNumberdialer},
      {{"--numberdialer", "T", "t", "XXX", "5", "0", "9", "x"}, AskMode::kUsage},
      {{"--numberdialer", "T", "t", "XXX"}, AskMode::kUsage},
      // Modes are whole arguments, compared byte for byte.
      {{"--MSGBOX", "T", "t"}, AskMode::kUsage},
      {{"--msgboxx", "T", "t"}, AskMode::kUsage},
      {{"-msgbox", "T", "t"}, AskMode::kUsage},
      // The power of ten of a tenth column would not fit an int.
      {{"--numberdialer", "T", "t", "XXXXXXXXX", "5"}, AskMode::kNumberdialer},
      {{"--numberdialer", "T", "t", "XXXXXXXXXX", "5"}, AskMode::kUsage},
      {{"--numberdialer", "T", "t", "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", "5", "0", "9"},
       AskMode::kUsage},
  };
  // The joined command line goes into the failure message so a failing row can be told apart.
  for (const Case& c : cases) {
    std::string line;
    for (const char* a : c.argv) line += std::string(a) + " ";
    EXPECT_EQ(parse(c.argv), c.mode) << "askbox " << line;
  }
}

TEST(AskboxParse, MenuOptionsAreTheArgumentsAfterTheTitle) {
  // args points into argv, which must outlive it.
  const char* argv[] = {"askbox", "--menubox", "Pick", "one", "two"};
  AskArgs args;
  // The count of 5 includes the program name, so the menu gets two options after its title.
  ASSERT_EQ(askbox_parse(5, argv, args), AskMode::kMenubox);
  EXPECT_STREQ(args.title, "Pick");
  ASSERT_EQ(args.option_count, 2);
  EXPECT_STREQ(args.options[0], "one");
  EXPECT_STREQ(args.options[1], "two");

  // An empty option string still selects the menu but counts as no option, so option_count drops
  // to 0.
  ASSERT_EQ(parse({"--menubox", ""}, args), AskMode::kMenubox);
  EXPECT_EQ(args.option_count, 0);
}

namespace {

// Renders into a buffer of kDialerTextSize chars and copies it out, so cases compare whole texts.
std::string drawn(const Dialer& d) {
  char text[kDialerTextSize];
  dialer_format(d, text);
  return text;
}

}  // namespace

// With no min or max, min is 0 and max is all nines across the mask width.
TEST(Dialer, LimitsDefaultToTheMaskWidth) {
  Dialer d;
  ASSERT_TRUE(dialer_init(d, "XXX", "95", nullptr, nullptr));
  EXPECT_EQ(d.digits, 3);
  EXPECT_EQ(d.min, 0);
  EXPECT_EQ(d.max, 999);
  EXPECT_STREQ(d.format, "%03d");
  // The default 95 is zero-padded to the three columns, giving 095.
  EXPECT_EQ(drawn(d), "095");

  // Nine columns give 999999999 and %09d, while the ten-column mask below makes dialer_init return
  // false.
  ASSERT_TRUE(dialer_init(d, "123456789", "0", nullptr, nullptr));
  EXPECT_EQ(d.max, 999999999);
  EXPECT_STREQ(d.format, "%09d");

  EXPECT_FALSE(dialer_init(d, "1234567890", "0", nullptr, nullptr));
}

TEST(Dialer, DrawsTheDefaultAsGiven) {
  struct Case {
    const char* mask;
    const char* value;
    const char* text;  // the last mask-length characters are the columns
  } cases[] = {
      {"XXX", "95", "095"},
      {"XXX", "1234", "1234"},
      {"XXX", "-5", "-005"},
      {"XX", "-13", "-13"},  // was "-1" in the columns while Ok answered -13
      {"XX", "-99", "-99"},
      {"XX", "7", "07"},
      {"X", "0", "0"},
      {"XXXXXXXXX", "-2147483648", "-2147483648"},
      {"", "42", "42"},
  };
  // Values wider than the mask are drawn whole, a minus sign comes in front of the padded columns
  // (-5 in XXX draws -005), and an empty mask draws the plain number.
  for (const Case& c : cases) {
    Dialer d;
    ASSERT_TRUE(dialer_init(d, c.mask, c.value, nullptr, nullptr));
    EXPECT_EQ(drawn(d), c.text) << c.mask << " " << c.value;
  }
}

// Each row: the dialer, arrow presses in turn, and the value after each
// press (unchanged where the step is refused).
TEST(Dialer, StepsByDecimalWeightWithinMinAndMax) {
  // Arrow ids come in pairs per column, leftmost first: for column k, id 2k+1 adds that column's
  // weight and id 2k+2 subtracts it, so in XXX id 1 is +100 and id 6 is -1. A press applies only
  // if the new value lies within min..max, so a default already outside the range stays put until
  // a press lands inside it, as 4 in 5..12 moving to 5 on id 3.
  struct Case {
    const char* name;
    const char *mask, *value, *min, *max;
    std::vector<int> ids;
    std::vector<int> values;
  } cases[] = {
      {"up on the first column of 095", "XXX", "95", nullptr, nullptr, {1}, {195}},
      {"down below min 0 is refused", "XXX", "95", nullptr, nullptr, {2, 6}, {95, 94}},
      {"up past 999 is refused", "XXX", "999", nullptr, nullptr, {5, 3, 6}, {999, 999, 998}},
      {"carry into the next column", "XXX", "95", nullptr, nullptr, {5, 3}, {96, 106}},
      {"7 in 5..12", "XX", "7", "5", "12", {1, 3, 4, 4, 4}, {7, 8, 7, 6, 5}},
      {"down to min exactly then refused", "XX", "7", "5", "12", {4, 4, 4}, {6, 5, 5}},
      {"negative range", "XX", "-5", "-20", "-1", {1, 2, 3, 5}, {-5, -15, -14, -14}},
      {"min above max refuses every step", "XX", "7", "12", "5", {1, 2, 3, 4}, {7, 7, 7, 7}},
      {"default above max moves only into range", "XXX", "1234", nullptr, nullptr,
       {2, 4, 6, 1}, {1234, 1234, 1234, 1234}},
      {"default below min", "XX", "4", "5", "12", {1, 4, 3, 4}, {4, 4, 5, 5}},
      {"ids that are no arrow", "XX", "7", nullptr, nullptr, {0, 5, -1, 1000}, {7, 7, 7, 7}},
      {"no columns, no arrows", "", "7", nullptr, nullptr, {1, 2}, {7, 7}},
      {"beside INT_MAX", "X", "2147483647", "0", "2147483647", {1, 2, 1}, {2147483647, 2147483646,
                                                                         2147483647}},
      {"beside INT_MIN", "X", "-2147483648", "-2147483648", "0", {2, 1, 2},
       {INT_MIN, INT_MIN + 1, INT_MIN}},
      {"widest column beside INT_MAX", "XXXXXXXXX", "2147483647", "-2147483648", "2147483647",
       {1, 2}, {2147483647, 2047483647}},
  };
  for (const Case& c : cases) {
    Dialer d;
    ASSERT_TRUE(dialer_init(d, c.mask, c.value, c.min, c.max)) << c.name;
    ASSERT_EQ(c.ids.size(), c.values.size()) << c.name;
    // The result of dialer_step must be nonzero exactly when the press changed the value compared
    // with before it.
    for (std::size_t i = 0; i < c.ids.size(); ++i) {
      int before = d.value;
      int changed = dialer_step(d, c.ids[i]);
      EXPECT_EQ(d.value, c.values[i]) << c.name << ", press " << i;
      EXPECT_EQ(changed, d.value != before) << c.name << ", press " << i;
    }
  }
}

TEST(Dialer, CancelAnswersTheDefaultWhateverWasDialled) {
  Dialer d;
  ASSERT_TRUE(dialer_init(d, "XXX", "300", nullptr, nullptr));
  // Id 2 takes 100 off the first column, 300 to 200, yet cancel_status still holds the default
  // 300.
  dialer_step(d, 2);
  EXPECT_EQ(d.value, 200);
  EXPECT_EQ(d.cancel_status, 300);
}

namespace {

// A button reduced to what the tests compare; label2 reads "-" when the button has one label, so a
// one-line button differs from a two-line one with an empty second line.
struct Shown {
  int id;
  std::string label1, label2;
  bool small_font;
};

// Reads only the first page.count buttons, in page order.
std::vector<Shown> shown(const MenuPage& page) {
  std::vector<Shown> out;
  for (int i = 0; i < page.count; ++i) {
    const MenuButtonSpec& b = page.buttons[i];
    out.push_back({b.id, b.label1, b.two_labels ? b.label2 : "-", b.small_font});
  }
  return out;
}

bool operator==(const Shown& a, const Shown& b) {
  return a.id == b.id && a.label1 == b.label1 && a.label2 == b.label2 &&
         a.small_font == b.small_font;
}

// Lets gtest print Shown values when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Shown& s) {
  return os << "{" << s.id << " '" << s.label1 << "' '" << s.label2 << "' "
            << (s.small_font ? "small" : "large") << "}";
}

}  // namespace

TEST(MenuPage, SixOptionsPageDownByOne) {
  const char* options[] = {"one", "two", "three", "four", "five", "six"};
  MenuPage page;
  // Six options from top 0 give four option buttons with ids 1 to 4, then Cancel and only a down
  // arrow.
  menu_page_build(options, 6, 0, page);
  EXPECT_EQ(shown(page), (std::vector<Shown>{{1, "one", "-", false},
                                             {2, "two", "-", false},
                                             {3, "three", "-", false},
                                             {4, "four", "-", false},
                                             {kMenuCancel, "Cancel", "-", false},
                                             {kMenuDown, "\x19", "-", false}}));
  // A down press moves the top row by one, and from top 1 both arrows appear.
  int top = menu_scroll(0, 6, kMenuDown);
  EXPECT_EQ(top, 1);
  menu_page_build(options, 6, top, page);
  EXPECT_EQ(shown(page), (std::vector<Shown>{{1, "two", "-", false},
                                             {2, "three", "-", false},
                                             {3, "four", "-", false},
                                             {4, "five", "-", false},
                                             {kMenuCancel, "Cancel", "-", false},
                                             {kMenuUp, "\x18", "-", false},
                                             {kMenuDown, "\x19", "-", false}}));
  // Top 2 is the last top that still fills four rows from six options, so the down arrow goes and
  // the up arrow becomes the sixth button.
  top = menu_scroll(top, 6, kMenuDown);
  menu_page_build(options, 6, top, page);
  ASSERT_EQ(page.count, 6);
  EXPECT_EQ(page.buttons[1].id, 2);
  EXPECT_STREQ(page.buttons[1].label1, "four");  // top + id = 4
  EXPECT_EQ(page.buttons[5].id, kMenuUp);
  // Neither arrow moves past an end.
  EXPECT_EQ(menu_scroll(top, 6, kMenuDown), 2);
  EXPECT_EQ(menu_scroll(0, 6, kMenuUp), 0);
  // With fewer options than rows there is nothing to scroll and top stays 0.
  EXPECT_EQ(menu_scroll(0, 2, kMenuDown), 0);
}

TEST(MenuPage, RectanglesFollowTheRows) {
  const char* options[] = {"a", "b", "c", "d", "e"};
  MenuPage page;
  // Five options from top 1 leave four option rows, Cancel and an up arrow: rows span x 0..279,
  // each 36 pixels tall and stepped by 40 from y 40, while the arrow sits at x 285..319 at the
  // top.
  menu_page_build(options, 5, 1, page);
  struct Rect {
    int id, x0, y0, x1, y1;
  } expected[] = {{1, 0, 40, 279, 75},   {2, 0, 80, 279, 115},       {3, 0, 120, 279, 155},
                  {4, 0, 160, 279, 195}, {kMenuCancel, 0, 200, 279, 235},
                  {kMenuUp, 285, 0, 319, 35}};
  ASSERT_EQ(page.count, 6);
  for (int i = 0; i < page.count; ++i) {
    const MenuButtonSpec& b = page.buttons[i];
    EXPECT_EQ(b.id, expected[i].id);
    EXPECT_EQ(b.x0, expected[i].x0);
    EXPECT_EQ(b.y0, expected[i].y0);
    EXPECT_EQ(b.x1, expected[i].x1);
    EXPECT_EQ(b.y1, expected[i].y1) << "button " << b.id;
  }
  // With no options the page holds only Cancel.
  menu_page_build(options, 0, 0, page);
  ASSERT_EQ(page.count, 1);
  EXPECT_EQ(page.buttons[0].id, kMenuCancel);
}

TEST(MenuPage, LongOptionsTakeTwoLines) {
  // Labels of up to 16 characters take one line, up to 32 split into two lines of 16 in the large
  // font, and longer ones switch to the small font with up to 32 per line, dropping anything past
  // 64.
  const std::string s16(16, 'a'), s17 = std::string(16, 'a') + "b",
                    s20 = "abcdefghijklmnopqrst", s32(32, 'c'), s33 = std::string(32, 'c') + "d",
                    s40 = std::string(32, 'e') + "fghijklm",
                    s70 = std::string(32, 'g') + std::string(32, 'h') + "IGNORE";
  const char* options[] = {s16.c_str(), s17.c_str(), s20.c_str(), s32.c_str()};
  MenuPage page;
  menu_page_build(options, 4, 0, page);
  EXPECT_EQ(shown(page)[0], (Shown{1, s16, "-", false}));
  EXPECT_EQ(shown(page)[1], (Shown{2, std::string(16, 'a'), "b", false}));
  EXPECT_EQ(shown(page)[2], (Shown{3, "abcdefghijklmnop", "qrst", false}));
  EXPECT_EQ(shown(page)[3], (Shown{4, std::string(16, 'c'), std::string(16, 'c'), false}));

  const char* more[] = {s33.c_str(), s40.c_str(), s70.c_str(), ""};
  menu_page_build(more, 4, 0, page);
  EXPECT_EQ(shown(page)[0], (Shown{1, std::string(32, 'c'), "d", true}));
  EXPECT_EQ(shown(page)[1], (Shown{2, std::string(32, 'e'), "fghijklm", true}));
  EXPECT_EQ(shown(page)[2], (Shown{3, std::string(32, 'g'), std::string(32, 'h'), true}));
  // An empty option gives one empty label in the large font.
  EXPECT_EQ(shown(page)[3], (Shown{4, "", "-", false}));
}

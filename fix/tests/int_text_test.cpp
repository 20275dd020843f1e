/*
 * Checks saturating_int against a table: it skips leading whitespace and one sign as strtol does,
 * reads decimal digits only, reports where they end, and holds values beyond int at INT_MAX or
 * INT_MIN.
 */
#include "int_text.h"

#include <gtest/gtest.h>

#include <climits>

TEST(SaturatingInt, ReadsLikeStrtolAndSticksAtTheEnds) {
  struct Case {
    const char* text;
    int value;
    int digits_end;  // offset of *end; 0 when there were no digits
  } cases[] = {
      {"95", 95, 2},
      {"  -5", -5, 4},
      {"\t\n+7", 7, 4},
      {"12abc", 12, 2},
      {"007", 7, 3},
      {"abc", 0, 0},
      {"", 0, 0},
      {"--5", 0, 0},
      {"- 5", 0, 0},
      {"+", 0, 0},
      {"  ", 0, 0},
      {"0x10", 0, 1},
      {"1e3", 1, 1},
      {"-0", 0, 2},
      {"2147483647", INT_MAX, 10},
      {"-2147483648", INT_MIN, 11},
      // Beyond the int range the value sticks at the nearest end.
      {"2147483648", INT_MAX, 10},
      {"99999999999999999999999999", INT_MAX, 26},
      {"-2147483649", INT_MIN, 11},
      {"-99999999999999999999999999", INT_MIN, 27},
  };
  for (const Case& c : cases) {
    const char* end = nullptr;
    EXPECT_EQ(saturating_int(c.text, &end), c.value) << '"' << c.text << '"';
    // end is just past the last digit read, or the text itself when none was: "-0" gives 2, "- 5"
    // gives 0.
    EXPECT_EQ(end - c.text, c.digits_end) << '"' << c.text << '"';
    EXPECT_EQ(saturating_int(c.text), c.value) << '"' << c.text << '"';
  }
}

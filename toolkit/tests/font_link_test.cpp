// A program that names only font16x16 and font8x16 (as askbox does) must not
// carry, nor build at start-up, the large fonts of selvaro.
#include <gtest/gtest.h>

#include "font.h"

extern Font font16x32 __attribute__((weak));
extern Font font32x32 __attribute__((weak));

namespace {

TEST(FontLink, OnlyTheNamedFontsAreBuilt) {
  EXPECT_EQ(font16x16.width, 16);
  EXPECT_NE(font16x16.glyphs['A'], nullptr);
  EXPECT_EQ(font8x16.height, 16);
  EXPECT_EQ(&font16x32, nullptr);
  EXPECT_EQ(&font32x32, nullptr);
}

}  // namespace

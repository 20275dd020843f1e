#include "destination_store.h"

#include <gtest/gtest.h>

#include <string>

#include "temp_root.h"

namespace {

const char kFile[] = "/mnt/sdcard/selvaro/destination";

void expect_destination(const char* lat, const char* ns, const char* lon, const char* ew) {
  const Destination& d = destination();
  EXPECT_STREQ(d.latitude, lat);
  EXPECT_STREQ(d.lat_hemisphere, ns);
  EXPECT_STREQ(d.longitude, lon);
  EXPECT_STREQ(d.lon_hemisphere, ew);
}

}  // namespace

TEST(Destination, SetWritesTheLineAndLoadReadsItBack) {
  TempRoot root;
  destination_reset();
  ASSERT_EQ(set_destination("4530.1234", "N", "00730.5000", "E"), 0);
  EXPECT_EQ(root.read_file(kFile), "4530.1234 N 00730.5000 E\n");
  destination_reset();
  load_destination();
  expect_destination("4530.1234", "N", "00730.5000", "E");
  EXPECT_TRUE(destination_is_set());
}

TEST(Destination, LoadTable) {
  struct Case {
    const char* content;
    const char* lat;
    const char* ns;
    const char* lon;
    const char* ew;
    bool is_set;
  };
  const Case cases[] = {
      {"4530.1234 N\n", "4530.1234", "N", "", "", false},  // two words: no destination
      {"   \n", "", "", "", "", false},                      // what an empty set writes
      {"\t4530.1 N\n\n00730.5   E trailing words\n", "4530.1", "N", "00730.5", "E", true},
      // A word of more than 19 characters is cut; it never spills into the next slot.
      {"4530.123456789012345678901 N 00730.5 E\n", "4530.12345678901234", "N", "00730.5", "E",
       true},
  };
  for (const Case& c : cases) {
    TempRoot root;
    set_destination("1", "S", "2", "W");  // stale words must not survive a load
    root.write_file(kFile, c.content);
    load_destination();
    SCOPED_TRACE(c.content);
    expect_destination(c.lat, c.ns, c.lon, c.ew);
    EXPECT_EQ(destination_is_set(), c.is_set);
  }
}

TEST(Destination, MissingFileLoadsNothing) {
  TempRoot root;
  set_destination("1", "S", "2", "W");
  std::remove(root.path(kFile).c_str());
  load_destination();
  expect_destination("", "", "", "");
}

TEST(Destination, EmptyTextsGiveThreeBlanksAndNoDestination) {
  TempRoot root;
  ASSERT_EQ(set_destination("", "", "", ""), 0);
  EXPECT_EQ(root.read_file(kFile), "   \n");
  load_destination();
  EXPECT_FALSE(destination_is_set());
}

// Regression: a word with a blank, a newline or more than 19 characters
// wrote a line that read back as other words (or overran a slot).
TEST(Destination, WrittenLineAlwaysReadsBackAsStored) {
  struct Case {
    const char* lat;
    const char* ns;
    const char* lon;
    const char* ew;
    const char* line;
  };
  const Case cases[] = {
      {"4530.1 N", "N", "00730.5", "E", "4530.1 N 00730.5 E\n"},
      {"4530.1", "N\nX", "00730.5", "E", "4530.1 N 00730.5 E\n"},
      {"4530.12345678901234567890", "N", "00730.5", "E", "4530.12345678901234 N 00730.5 E\n"},
      // Without a hemisphere the words after it would shift: nothing is stored.
      {"4530.1", "", "00730.5", "E", "   \n"},
      {" 4530.1", "N", "00730.5", "E", "   \n"},
  };
  for (const Case& c : cases) {
    TempRoot root;
    SCOPED_TRACE(c.line);
    ASSERT_EQ(set_destination(c.lat, c.ns, c.lon, c.ew), 0);
    EXPECT_EQ(root.read_file(kFile), c.line);
    Destination stored = destination();
    load_destination();
    expect_destination(stored.latitude, stored.lat_hemisphere, stored.longitude,
                       stored.lon_hemisphere);
  }
}

TEST(Destination, UnwritableFileStillSetsForThisRun) {
  TempRoot root;
  root.mkdirs(kFile);  // a directory where the file belongs
  EXPECT_EQ(set_destination("4530.1", "N", "00730.5", "E"), -1);
  expect_destination("4530.1", "N", "00730.5", "E");
}

TEST(Destination, ClearEmptiesAndDeletes) {
  TempRoot root;
  set_destination("4530.1", "N", "00730.5", "E");
  clear_destination();
  expect_destination("", "", "", "");
  EXPECT_FALSE(root.exists(kFile));
  clear_destination();  // no file: silent
  EXPECT_FALSE(destination_is_set());
}

/*
 * Table tests of route.h. convert_route_coordinate turns one number of the server's reply, in
 * hundred-thousandths of a degree, into degrees-and-minutes text and a hemisphere letter.
 * parse_route_reply picks the start and destination points out of a reply, and get_route_info
 * joins this to nav_server_call. Bookmark tests check the lines appended to the bookmarks file.
 * The last test plants symbolic links at the files selvaro writes and checks that no write goes
 * through them.
 */
#include "route.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "destination_store.h"
#include "nav_server.h"
#include "temp_root.h"

namespace {

std::string point_text(const RoutePoint& p) {
  return std::string(p.latitude) + "|" + p.lat_hemisphere + "|" + p.longitude + "|" +
         p.lon_hemisphere;
}

}  // namespace

TEST(ConvertRouteCoordinate, Table) {
  struct Case {
    const char* piece;
    bool is_longitude;
    int result;
    const char* text;
    const char* hemisphere;
  };
  // "12abc" reads as 12, that is 0.00012 degrees or 0.0072 minutes, giving 000.00720 E. "+1" gives
  // 0.0006 minutes, giving 000.00060.
  const Case cases[] = {
      {"4500000", false, 0, "4500.00000", "N"},
      {"500000", true, 0, "500.00000", "E"},
      {"-150000", true, 0, "130.00000", "W"},
      {"4512345\n", false, 0, "4507.40700", "N"},  // the last piece keeps the newline
      {"  +1", false, 0, "000.00060", "N"},
      {"0", false, 0, "000.00000", "S"},  // zero counts as south
      {"0", true, 0, "000.00000", "W"},
      {"12abc", true, 0, "000.00720", "E"},  // digits up to the first non-digit
      {"9000000", false, 0, "9000.00000", "N"},
      {"-18000000", true, 0, "18000.00000", "W"},
      {"18099999", true, -1, "", ""},  // beyond 180 degrees
      {"9000001", false, -1, "", ""},  // beyond 90 degrees
      {"-2147483648", false, -1, "", ""},
      {"99999999999999999999999999", true, -1, "", ""},
      {"-", false, -1, "", ""},
      {"+", true, -1, "", ""},
      {"abc", true, -1, "", ""},
      {"", true, -1, "", ""},
      {"\n", false, -1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.piece);
    // Starting from "old" shows that a failure empties both texts instead of leaving them.
    char text[kFieldSize] = "old";
    char hemisphere[kFieldSize] = "old";
    EXPECT_EQ(convert_route_coordinate(c.piece, text, hemisphere, c.is_longitude), c.result);
    EXPECT_STREQ(text, c.text);
    EXPECT_STREQ(hemisphere, c.hemisphere);
  }
}

TEST(ParseRouteReply, Table) {
  struct Case {
    const char* reply;
    const char* start;
    const char* dest;
  };
  // Empty pieces are skipped. The third to sixth pieces that remain are start longitude, start
  // latitude, destination longitude and destination latitude; later pieces are ignored. A point is
  // filled only when both of its numbers convert, and otherwise it stays empty without affecting
  // the other point.
  const Case cases[] = {
      {"GetRouteInfo|0|500000|4500000|-150000|4512345|\n", "4500.00000|N|500.00000|E",
       "4507.40700|N|130.00000|W"},
      // Empty pieces and leading separators do not count.
      {"||GetRouteInfo||0|||500000|4500000|-150000|4512345\n", "4500.00000|N|500.00000|E",
       "4507.40700|N|130.00000|W"},
      {"a|b|500000|4500000|-150000|4512345|7|8\n", "4500.00000|N|500.00000|E",
       "4507.40700|N|130.00000|W"},
      {"a|b|500000|4500000|-150000\n", "4500.00000|N|500.00000|E", "|||"},
      {"GetRouteInfo|1|\n", "|||", "|||"},
      {"", "|||", "|||"},
      // A piece without digits or out of range is a missing point, not 0 S/W.
      {"a|b|500000|x|-150000|4512345\n", "|||", "4507.40700|N|130.00000|W"},
      {"a|b|500000|4500000|-18000001|4512345|\n", "4500.00000|N|500.00000|E", "|||"},
      {"a|b|500000|4500000|-150000|\n", "4500.00000|N|500.00000|E", "|||"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    RoutePoint start;
    RoutePoint dest;
    parse_route_reply(c.reply, &start, &dest);
    EXPECT_EQ(point_text(start), c.start);
    EXPECT_EQ(point_text(dest), c.dest);
  }
}

TEST(GetRouteInfo, NoServerGivesEmptyPoints) {
  TempRoot root;
  // A no-op pause makes the fifteen waits immediate.
  nav_server_set_pause([](unsigned) {});
  RoutePoint start;
  RoutePoint dest;
  // Stale text in a point must be cleared when the call fails.
  std::snprintf(start.latitude, kFieldSize, "stale");
  EXPECT_EQ(get_route_info(&start, &dest), -1);
  EXPECT_EQ(point_text(start), "|||");
  EXPECT_EQ(point_text(dest), "|||");
  nav_server_set_pause(nullptr);
}

TEST(Bookmark, AppendsOneLinePerMark) {
  TempRoot root;
  // A zeroed fix has four empty fields, so the line starts with four blanks.
  FixRecord fix{};
  ASSERT_EQ(add_bookmark(fix), 0);
  ASSERT_EQ(add_bookmark(fix), 0);
  std::snprintf(fix.latitude, kFieldSize, "4530.1234");
  std::snprintf(fix.lat_hemisphere, kFieldSize, "N");
  std::snprintf(fix.longitude, kFieldSize, "00730.5000");
  std::snprintf(fix.lon_hemisphere, kFieldSize, "E");
  ASSERT_EQ(add_bookmark(fix), 0);
  // A field with a blank or a line break must not add words or lines.
  std::snprintf(fix.lat_hemisphere, kFieldSize, "N\nX Y");
  ASSERT_EQ(add_bookmark(fix), 0);
  EXPECT_EQ(root.read_file("/mnt/sdcard/selvaro/bookmarks"),
            "    uncommented\n"
            "    uncommented\n"
            "4530.1234 N 00730.5000 E uncommented\n"
            "4530.1234 N 00730.5000 E uncommented\n");
}

TEST(Bookmark, UnwritableFileReportsFailure) {
  TempRoot root;
  root.mkdirs("/mnt/sdcard/selvaro/bookmarks");
  EXPECT_EQ(add_bookmark(FixRecord{}), -1);
}

TEST(Bookmark, StartsOnANewLineAfterAnUnfinishedOne) {
  const char kFile[] = "/mnt/sdcard/selvaro/bookmarks";
  const std::string mark = "    uncommented\n";
  // An unfinished last line gets a newline before the mark; an empty file gets none.
  const struct {
    std::string before, after;
  } cases[] = {
      {"4530.0000 N 00730.0000 E summit", "4530.0000 N 00730.0000 E summit\n" + mark},
      {"4530.0000 N 00730.0000 E summit\n", "4530.0000 N 00730.0000 E summit\n" + mark},
      {"x", "x\n" + mark},
      {"\n", "\n" + mark},
      {"", mark},
  };
  for (const auto& c : cases) {
    TempRoot root;
    root.write_file(kFile, c.before);
    ASSERT_EQ(add_bookmark(FixRecord{}), 0);
    EXPECT_EQ(root.read_file(kFile), c.after) << c.before;
  }
}

// The files selvaro writes as root, at names anybody can predict: a link
// planted at one is not followed, and the write reports its failure.
TEST(FilesWrittenAsRoot, LinksAreNotFollowed) {
  TempRoot root;
  const std::string target = root.path("/etc/target");
  root.write_file("/etc/target", "keep\n");
  // Creates the parent directories and a link at the device path pointing to a file outside the
  // card.
  auto plant = [&](const std::string& device_path) {
    root.mkdirs(device_path.substr(0, device_path.rfind('/')));
    ASSERT_EQ(symlink(target.c_str(), root.path(device_path).c_str()), 0) << device_path;
  };

  plant("/mnt/sdcard/selvaro/bookmarks");
  EXPECT_EQ(add_bookmark(FixRecord{}), -1);

  plant("/mnt/sdcard/selvaro/destination");
  EXPECT_EQ(set_destination("4530.1", "N", "00730.5", "E"), -1);

  // The next request's number names the client message file the call is about to create.
  const int n = nav_server_request_number() + 1;
  plant("/var/run/SDK.TomTomNavigationServer." + std::to_string(getpid()) + "." +
        std::to_string(n) + ".message");
  char reply[16];
  EXPECT_EQ(nav_server_call("GetRouteInfo", reply, sizeof reply), -1);

  // The target's unchanged content shows that none of the three writes went through a link.
  EXPECT_EQ(root.read_file("/etc/target"), "keep\n");
}

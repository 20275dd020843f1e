// The destination screen of the running program, with the navigation
// server stand-in answering with a route, without a route, or not at all.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "destination_dialog.h"
#include "font.h"
#include "palette.h"
#include "program_support.h"
#include "screen_support.h"

namespace {

constexpr char kFix[] =
    "134507.000,4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,48.0,M,A,12.0,045.5,150607,\n";
constexpr char kDestination[] = "/mnt/sdcard/selvaro/destination";

// Second line of a dialog button, centred under its middle row.
bool shows_second_line(const ScreenCapture& shot, int ymin, int ymax, const std::string& text) {
  const int x = (5 + 315 - static_cast<int>(text.size()) * 8) / 2;
  return shows_text(shot, font8x16, text, x, (ymin + ymax) / 2, kWhite, 0, 0x03e0);
}

std::string label(const char* lat, const char* ns, const char* lon, const char* ew) {
  char text[64];
  position_label(lat, ns, lon, ew, text, sizeof text);
  return text;
}

// The whole dialog: the title is drawn before the buttons, and the first
// button's second line (the position of kFix) after every other button, so a
// capture taken in between (likely on a slow CPU) does not count.
bool dialog_showing(const SelvaroRun& run) {
  const ScreenCapture shot = run.screen();
  return shows_text(shot, font8x16, "Set destination", 10, 10, kWhite) &&
         shows_second_line(shot, 40, 75, label("4530.1234", "N", "00730.5000", "E"));
}

// Opens the menu, then the destination screen.
void open_dialog(SelvaroRun& run, int timeout_ms) {
  ASSERT_TRUE(run.tap_until(100, 100, [&] { return run.menu_showing(); }));
  ASSERT_TRUE(run.tap_until(197, 117, [&] { return dialog_showing(run); }, timeout_ms));
}

// Taps a button and acknowledges the message; the main screen follows.
// With a shot name, the message screen is saved for a person to look at.
void choose(SelvaroRun& run, int y, const char* message, const char* shot = nullptr) {
  ASSERT_TRUE(run.tap_until(160, y, [&] {
    return shows_text(run.screen(), font16x32, message, 10, 50, kWhite);
  }));
  if (shot != nullptr) save_shot(run.screen(), shot);
  ASSERT_TRUE(run.tap_until(160, 120, [&] { return run.pixel(279, 0) == 0x001f; }));
}

TEST(DestinationDialog, RouteFromTheNavigationApplication) {
  TempRoot root;
  SelvaroRun run(root);
  root.write_file("/var/run/selvarod.actual", kFix);
  run.start();

  auto navstub = std::make_unique<Process>(
      program_path("navstub"),
      std::vector<std::string>{"navstub", "--route", "500000", "4500000", "-150000", "4512345"});
  open_dialog(run, 8000);
  // The title comes first: a slow run (valgrind) is still drawing buttons.
  wait_until([&] {
    const ScreenCapture s = run.screen();
    return shows_text(s, font8x16, "Use current position", 80, 41, kWhite, 0, 0x03e0) &&
           shows_second_line(s, 120, 155, label("4500.00000", "N", "500.00000", "E"));
  }, 5000);
  ScreenCapture shot = run.screen();
  save_shot(shot, "destination_route");
  EXPECT_TRUE(shows_text(shot, font8x16, "Use current position", 80, 41, kWhite, 0, 0x03e0));
  EXPECT_TRUE(shows_second_line(shot, 40, 75, label("4530.1234", "N", "00730.5000", "E")));
  EXPECT_TRUE(shows_second_line(shot, 80, 115, label("4507.40700", "N", "130.00000", "W")));
  EXPECT_TRUE(shows_second_line(shot, 120, 155, label("4500.00000", "N", "500.00000", "E")));
  choose(run, 100, "Destination set");
  EXPECT_EQ(root.read_file(kDestination), "4507.40700 N 130.00000 W\n");
  EXPECT_TRUE(shows_text(run.screen(), font8x16, "Dest: ", 0, 0, 0x07ff));

  // The application has no route: empty second lines; either route choice
  // says so and keeps the destination, in the file and on the screen.
  navstub->kill(SIGTERM);
  navstub = std::make_unique<Process>(program_path("navstub"),
                                      std::vector<std::string>{"navstub", "--no-route"});
  open_dialog(run, 8000);
  shot = run.screen();
  save_shot(shot, "destination_no_route");
  EXPECT_TRUE(shows_second_line(shot, 80, 115, ", "));
  EXPECT_TRUE(shows_second_line(shot, 120, 155, ", "));
  for (int y : {100, 140}) {
    if (y != 100) open_dialog(run, 8000);
    choose(run, y, kNoRoute, "destination_no_route_chosen");
    EXPECT_EQ(root.read_file(kDestination), "4507.40700 N 130.00000 W\n");
    EXPECT_TRUE(shows_text(run.screen(), font8x16, "Dest: ", 0, 0, 0x07ff));
  }

  open_dialog(run, 8000);
  choose(run, 60, "Destination set");  // the current position
  EXPECT_EQ(root.read_file(kDestination), "4530.1234 N 00730.5000 E\n");
  open_dialog(run, 8000);
  choose(run, 180, "Destination cleared");
  EXPECT_FALSE(root.exists(kDestination));
  run.process().kill(SIGTERM);
}

// Without an answer the screen says for about fifteen seconds that it asks,
// then offers every choice all the same. A tap made meanwhile (here on
// "Unset destination") was aimed at nothing and is dropped; the route
// choice says there is no route and keeps the destination.
TEST(DestinationDialog, NavigationApplicationNotAnswering) {
  TempRoot root;
  SelvaroRun run(root);
  root.write_file("/var/run/selvarod.actual", kFix);
  root.write_file(kDestination, "4530.1234 N 00830.0000 E\n");
  run.start();
  ASSERT_TRUE(run.tap_until(100, 100, [&] { return run.menu_showing(); }));
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(run.tap_until(197, 117, [&] {
    return shows_text(run.screen(), font8x16, kAskingNavigation, 16, 112, kWhite);
  }));
  save_shot(run.screen(), "destination_asking");
  screen_tap(root, 160, 180);
  ASSERT_TRUE(wait_until([&] { return dialog_showing(run); }, 25000));
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::seconds(14));
  wait_until([&] { return shows_second_line(run.screen(), 80, 115, ", "); }, 5000);
  const ScreenCapture shot = run.screen();
  EXPECT_TRUE(shows_second_line(shot, 80, 115, ", "));
  // Between two buttons, the rows of the waiting message are black again.
  EXPECT_EQ(colours_in(shot, 16, 116, 303, 119), "0000");
  choose(run, 100, kNoRoute);
  EXPECT_EQ(root.read_file(kDestination), "4530.1234 N 00830.0000 E\n");
  run.process().kill(SIGTERM);
}

bool arrow_is_red(const SelvaroRun& run) {
  return colours_in(run.screen(), 280, 119, 319, 190).find("f800") != std::string::npos;
}

// The red arrow may keep its direction while the position is invalid, but
// only towards the destination it was computed for: a destination set
// meanwhile is shown without an arrow until one can be computed. Without a
// position, "Use current position" keeps the old destination.
TEST(DestinationDialog, ArrowForgetsTheOldDestination) {
  TempRoot root;
  SelvaroRun run(root);
  root.write_file("/var/run/selvarod.actual", kFix);
  root.write_file(kDestination, "4530.1234 N 00830.0000 E\n");  // to the east
  run.start();
  ASSERT_TRUE(run.wait_passes(1));
  EXPECT_TRUE(arrow_is_red(run));

  root.write_file("/var/run/selvarod.actual",
                  "134510.000,,,,,1,07,1.2,1234.6,M,48.0,M,A,12.0,045.5,150607,\n");
  ASSERT_TRUE(run.wait_passes(2));
  auto navstub = std::make_unique<Process>(
      program_path("navstub"),
      std::vector<std::string>{"navstub", "--route", "500000", "4500000", "-150000", "4512345"});
  auto open_without_fix = [&] {
    ASSERT_TRUE(run.tap_until(100, 100, [&] { return run.menu_showing(); }));
    ASSERT_TRUE(run.tap_until(197, 117, [&] {
      const ScreenCapture s = run.screen();
      return shows_text(s, font8x16, "Set destination", 10, 10, kWhite) &&
             shows_second_line(s, 40, 75, ", ");
    }));
  };
  open_without_fix();
  choose(run, 60, kNoPosition, "destination_no_position");
  EXPECT_EQ(root.read_file(kDestination), "4530.1234 N 00830.0000 E\n");

  open_without_fix();
  choose(run, 100, "Destination set");  // far to the west
  EXPECT_EQ(root.read_file(kDestination), "4507.40700 N 130.00000 W\n");
  ASSERT_TRUE(run.wait_passes(1));
  save_shot(run.screen(), "destination_new_without_position");
  EXPECT_FALSE(arrow_is_red(run));

  root.write_file("/var/run/selvarod.actual", kFix);
  EXPECT_TRUE(wait_until([&] { return arrow_is_red(run); }, 8000));
  run.process().kill(SIGTERM);
}

}  // namespace

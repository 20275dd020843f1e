// The selvaro program run as on the device: start-up, the main loop, the
// main menu and track rotation, driven by taps and read back by pixels.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "font.h"
#include "palette.h"
#include "program_support.h"
#include "screen_support.h"
#include "touch_event.h"

namespace {

constexpr int kFace = 0x03e0;

// Descriptors of pid on files under dir that stay open across exec.
std::string inheritable_descriptors(pid_t pid, const std::string& dir_prefix) {
  std::string found;
  const std::string dir = "/proc/" + std::to_string(pid) + "/fdinfo";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return "no " + dir;
  while (dirent* e = readdir(d)) {
    const int fd = std::atoi(e->d_name);
    if (fd < 3) continue;
    std::ifstream info(dir + "/" + e->d_name);
    std::string key;
    std::string flags;
    while (info >> key >> flags && key != "flags:") {
    }
    if (key == "flags:" && (std::strtoul(flags.c_str(), nullptr, 8) & 02000000) == 0) {
      char target[512] = "";
      readlink(("/proc/" + std::to_string(pid) + "/fd/" + e->d_name).c_str(), target,
               sizeof target - 1);
      if (std::string(target).rfind(dir_prefix, 0) == 0) {
        found += std::string(e->d_name) + " -> " + target + "\n";
      }
    }
  }
  closedir(d);
  return found;
}

// Start-up without a fix: the no-signal screen, and a tap still opens the
// menu. The menu in both recording states, a tap beside every button, Mark
// without a fix, Start and Stop, both ways back; the daemon started through
// the shell inherits no device descriptor and keeps running at the end.
TEST(SelvaroProgram, MenuRecordingMarkAndLeaving) {
  TempRoot root;
  SelvaroRun run(root);
  root.make_fifo("/var/run/gpsfeed");  // the daemon waits on it for ever
  // A bookmark written by hand, its last line unfinished.
  const std::string bookmarks = "/mnt/sdcard/selvaro/bookmarks";
  const std::string by_hand = "4530.0000 N 00730.0000 E summit";
  root.write_file(bookmarks, by_hand);
  // script_command: under an emulator the shell cannot run the daemon itself.
  root.write_file("/mnt/sdcard/selvaro/start_selvarod",
                  "#!/bin/sh\n"
                  "ls -l /proc/$$/fd > \"$SELVARO_ROOT/fds-at-start\"\n" +
                      script_command("selvarod") + " >/dev/null 2>&1 &\n"
                      "echo $! > \"$SELVARO_ROOT/selvarod.pid\"\n",
                  0755);
  run.start();
  ASSERT_TRUE(wait_until([&] { return run.no_signal_showing(); }, 5000));

  const std::string fds = root.read_file("/fds-at-start");
  EXPECT_EQ(fds.find(root.path("/dev")), std::string::npos) << fds;

  // Recording off: Start and Reset are offered.
  ASSERT_TRUE(run.tap_until(100, 100, [&] { return run.menu_showing(); }));
  // The first button is drawn last: a slow run (valgrind) is still drawing.
  wait_until([&] { return shows_text(run.screen(), font8x16, "Record", 13, 117, kWhite, 0, kFace); },
             5000);
  ScreenCapture shot = run.screen();
  save_shot(shot, "menu_recording_off");
  EXPECT_TRUE(shows_text(shot, font8x16, "Selvaro main menu", 10, 0, kWhite));
  EXPECT_TRUE(shows_text(shot, font8x16, "Selvaro Altimeter v 1.04", 10, 16, 0x07ff));
  EXPECT_TRUE(shows_text(shot, font8x16, "selvaro.example.org", 10, 32, 0x07ff));
  EXPECT_TRUE(shows_text(shot, font8x16, "Start", 17, 101, kWhite, 0, kFace));
  EXPECT_TRUE(shows_text(shot, font8x16, "Record", 13, 117, kWhite, 0, kFace));
  EXPECT_EQ(shot.at(100, 100), kFace);  // Reset
  EXPECT_TRUE(shows_text(shot, font8x16, "Trip", 261, 29, kWhite, 0, kFace));
  EXPECT_EQ(shot.at(239, 37), 0);  // left of it, the header's side
  EXPECT_EQ(inheritable_descriptors(run.process().pid(), root.dir()), "");

  // Beside every button: black, and the buttons still answer.
  ASSERT_TRUE(run.tap_until(76, 155, [&] { return run.pixel(165, 85) == 0; }));
  EXPECT_TRUE(wait_until([&] { return colours_in(run.screen(), 0, 0, 319, 239) == "0000"; }, 5000))
      << colours_in(run.screen(), 0, 0, 319, 239);
  EXPECT_EQ(root.read_file(bookmarks), by_hand);
  // Mark without a fix: nothing is written, and the screen says so until a
  // tap.
  ASSERT_TRUE(run.tap_until(277, 117, [&] {
    return shows_text(run.screen(), font16x32, "nothing marked", 10, 82, kWhite);
  }));
  shot = run.screen();
  save_shot(shot, "mark_no_position");
  EXPECT_TRUE(shows_text(shot, font16x32, "No position:", 10, 50, kWhite));
  EXPECT_EQ(root.read_file(bookmarks), by_hand);
  ASSERT_TRUE(run.tap_until(160, 120, [&] { return run.no_signal_showing(); }));

  // Start, then the menu offers Stop and no Reset.
  ASSERT_TRUE(run.tap_until(100, 100, [&] { return run.menu_showing(); }));
  ASSERT_TRUE(run.tap_until(37, 117, [&] { return root.exists("/mnt/sdcard/selvaro/recording"); }));
  ASSERT_TRUE(wait_until([&] { return run.no_signal_showing(); }, 5000));
  ASSERT_TRUE(run.tap_until(100, 100, [&] { return run.menu_showing(); }));
  wait_until([&] { return shows_text(run.screen(), font8x16, "Stop", 21, 101, kWhite, 0, kFace); },
             5000);
  shot = run.screen();
  save_shot(shot, "menu_recording_on");
  EXPECT_TRUE(shows_text(shot, font8x16, "Stop", 21, 101, kWhite, 0, kFace));
  EXPECT_EQ(shot.at(100, 100), 0);
  ASSERT_TRUE(run.tap_until(37, 117, [&] { return !root.exists("/mnt/sdcard/selvaro/recording"); }));

  // Start with a link at the flag's name: nothing is created where it points.
  ASSERT_TRUE(wait_until([&] { return run.no_signal_showing(); }, 5000));
  const std::string elsewhere = root.path("/mnt/sdcard/selvaro/elsewhere");
  ASSERT_EQ(symlink(elsewhere.c_str(), root.path("/mnt/sdcard/selvaro/recording").c_str()), 0);
  ASSERT_TRUE(run.tap_until(100, 100, [&] { return run.menu_showing(); }));
  ASSERT_TRUE(run.tap_until(37, 117, [&] { return run.no_signal_showing(); }));
  EXPECT_FALSE(root.exists("/mnt/sdcard/selvaro/elsewhere"));
  unlink(root.path("/mnt/sdcard/selvaro/recording").c_str());

  // Back to the altimeter through a grey screen.
  ASSERT_TRUE(wait_until([&] { return run.no_signal_showing(); }, 5000));
  ASSERT_TRUE(run.tap_until(100, 100, [&] { return run.menu_showing(); }));
  ASSERT_TRUE(run.tap_until(237, 197, [&] { return run.no_signal_showing(); }));

  // Out: status 0, grey screen, the daemon still running.
  ASSERT_TRUE(run.tap_until(100, 100, [&] { return run.menu_showing(); }));
  screen_tap(root, 77, 197);
  const RunResult result = run.process().wait(10000);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(colours_in(run.screen(), 0, 0, 319, 239), "7bef");
  EXPECT_NE(root.read_file("/etc/rc.suspend").find("killall selvaro\n"), std::string::npos);
  const pid_t daemon = std::atoi(root.read_file("/selvarod.pid").c_str());
  ASSERT_GT(daemon, 0);
  EXPECT_EQ(kill(daemon, 0), 0) << "selvarod is gone";
  kill(daemon, SIGTERM);
}

std::string track_lines(int n) {
  std::string lines;
  for (int i = 0; i < n; ++i) {
    lines += "1345" + std::to_string(10 + i) +
             ".000,4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,48.0,M,A,12.0,045.5,150607,\n";
  }
  return lines;
}

// "Reset" files the current track under the first free number, also into
// a gap; without a current track it only makes the empty one; when the
// card cannot tell whether a name is free, nothing moves and it says so.
TEST(SelvaroProgram, ResetFilesTheCurrentTrack) {
  TempRoot root;
  SelvaroRun run(root);
  const std::string tracks = "/mnt/sdcard/selvaro/tracks/";
  root.write_file(tracks + "past-1.svt", "one\n");
  root.write_file(tracks + "past-2.svt", "two\n");
  root.write_file(tracks + "current.svt", track_lines(3));
  root.write_file("/var/run/selvarod.actual", track_lines(1));
  run.start();

  // filed_as: the third line; a failure says so on the second.
  auto reset = [&](const char* filed_as) {
    SCOPED_TRACE(filed_as);
    const bool failed = std::string(filed_as) == "card error";
    EXPECT_TRUE(run.tap_until(100, 100, [&] { return run.menu_showing(); }));
    EXPECT_TRUE(run.tap_until(117, 117, [&] {
      return shows_text(run.screen(), font16x32, filed_as, 0, 96, kWhite);
    }));
    const ScreenCapture shot = run.screen();
    save_shot(shot, std::string("reset_") + (failed ? "failed" : filed_as));
    EXPECT_TRUE(shows_text(shot, font16x32, "current.svt", 0, 32, kWhite));
    EXPECT_TRUE(shows_text(shot, font16x32, failed ? "kept, not filed:" : "renamed to", 0, 64,
                           kWhite));
    // Acknowledged by a tap; the menu is over when the loop draws again.
    EXPECT_TRUE(run.tap_until(160, 120, [&] { return run.pixel(279, 0) == 0x001f; }));
  };

  reset("past-3.svt");
  EXPECT_EQ(root.read_file(tracks + "past-3.svt"), track_lines(3));
  EXPECT_TRUE(root.exists(tracks + "current.svt"));
  EXPECT_EQ(root.read_file(tracks + "current.svt"), "");

  unlink(root.path(tracks + "past-2.svt").c_str());  // deleted by the user
  root.write_file(tracks + "current.svt", track_lines(2));
  reset("past-2.svt");
  EXPECT_EQ(root.read_file(tracks + "past-2.svt"), track_lines(2));

  unlink(root.path(tracks + "current.svt").c_str());
  reset("past-4.svt");
  EXPECT_FALSE(root.exists(tracks + "past-4.svt"));
  EXPECT_EQ(root.read_file(tracks + "current.svt"), "");

  // A name that cannot be looked at might hide a filed track.
  root.write_file(tracks + "current.svt", track_lines(1));
  ASSERT_EQ(symlink("past-4.svt", root.path(tracks + "past-4.svt").c_str()), 0);
  reset("card error");
  EXPECT_EQ(root.read_file(tracks + "current.svt"), track_lines(1));
  EXPECT_FALSE(root.exists(tracks + "past-5.svt"));

  // Nor does a link whose target is missing: renaming over it loses the link.
  unlink(root.path(tracks + "past-4.svt").c_str());
  ASSERT_EQ(symlink("on-another-card.svt", root.path(tracks + "past-4.svt").c_str()), 0);
  reset("card error");
  EXPECT_EQ(root.read_file(tracks + "current.svt"), track_lines(1));
  char target[64] = "";
  EXPECT_GT(readlink(root.path(tracks + "past-4.svt").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "on-another-card.svt");
  run.process().kill(SIGTERM);
}

// A current track beyond the memory budget loads thinned: the start-up
// screen says so until it goes on by itself, standard error says so once,
// and the file stays as it was.
TEST(SelvaroProgram, LongTrackIsThinnedInMemoryOnly) {
  TempRoot root;
  SelvaroRun run(root);
  const std::string track = "/mnt/sdcard/selvaro/tracks/current.svt";
  std::string text;
  for (int i = 0; i < 300000; ++i) {
    const int s = i % 86400;
    char line[128];
    std::snprintf(line, sizeof line,
                  "%02d%02d%02d.000,45%07.4f,N,007%07.4f,E,1,07,1.2,%.1f,M,48.0,M,A,12.0,045.5,"
                  "150607,\n",
                  s / 3600, s / 60 % 60, s % 60, 10 + i * 0.0001, 10 + (i % 1000) * 0.01,
                  1000 + (i % 5000) * 0.1);
    text += line;
  }
  root.write_file(track, text);
  Process selvaro(program_path("selvaro"), {"selvaro"});
  ASSERT_TRUE(wait_until([&] {
    return shows_text(run.screen(), font8x16, "Long tracks: older points", 32, 160, 0x07e0);
  }, 120000)) << selvaro.out();
  const ScreenCapture shot = run.screen();
  save_shot(shot, "getting_data_thinned");
  EXPECT_TRUE(shows_text(shot, font32x32, "Getting", 32, 64, 0x07e0));
  EXPECT_TRUE(shows_text(shot, font8x16, "the files stay whole", 32, 192, 0x07e0));
  EXPECT_TRUE(wait_until([&] { return run.no_signal_showing(); }, 20000));
  selvaro.kill(SIGTERM);
  const RunResult r = selvaro.wait(10000);
  const std::string said = "older points are thinned evenly on the screen";
  const std::size_t first = r.err.find(said);
  EXPECT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(said, first + 1), std::string::npos) << r.err;
  EXPECT_TRUE(root.read_file(track) == text) << "the track file changed";
}

std::string fix_line(const char* time, const char* altitude) {
  return std::string(time) + ",4530.1234,N,00730.5000,E,1,07,1.2," + altitude +
         ",M,48.0,M,A,12.0,045.5,150607,\n";
}

std::string stderr_of(SelvaroRun& run) {
  run.process().kill(SIGTERM);
  return run.process().wait(10000).err;
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A release that comes after the press was taken (the finger stayed down
// longer than the menu's quiet second) is no tap: it used to open the menu
// again.
TEST(SelvaroProgram, ReleaseAloneIsNoTap) {
  TempRoot root;
  SelvaroRun run(root);
  root.write_file("/var/run/selvarod.actual", fix_line("134507.000", "1234.6"));
  run.start();
  ASSERT_TRUE(run.wait_passes(1));
  ASSERT_TRUE(run.tap_until(100, 100, [&] { return run.menu_showing(); }));
  run.touch(255, 277, 117);  // "Mark", held
  ASSERT_TRUE(wait_until([&] { return !root.read_file("/mnt/sdcard/selvaro/bookmarks").empty(); },
                         8000));
  ASSERT_TRUE(run.wait_passes(1));
  run.touch(0, 277, 117);
  EXPECT_TRUE(run.wait_passes(2));
  EXPECT_FALSE(run.menu_showing());
  run.process().kill(SIGTERM);
}

// The daemon renews the fix every two to three seconds; the loop reads it
// every second. Only a new fix is a new point, so a steady climb shows the
// rising arrow (with every read added, the last three were the same).
TEST(SelvaroProgram, TrendFollowsNewFixesOnly) {
  TempRoot root;
  SelvaroRun run(root);
  root.write_file("/var/run/selvarod.actual", fix_line("134507.000", "100.0"));
  run.start();
  ASSERT_TRUE(run.wait_passes(3));
  root.write_file("/var/run/selvarod.actual", fix_line("134510.000", "103.0"));
  ASSERT_TRUE(run.wait_passes(3));
  root.write_file("/var/run/selvarod.actual", fix_line("134512.000", "106.0"));
  ASSERT_TRUE(run.wait_passes(3));
  // A pass clears the screen before it draws: look until the arrow shows.
  EXPECT_TRUE(wait_until(
      [&] { return shows_text(run.screen(), font8x16, "\x18", 168, 192, 0x07e0); }, 8000));
  save_shot(run.screen(), "trend_rising");
  run.process().kill(SIGTERM);
}

// A recorded track with 2D fixes (no altitude field) among its records: the
// profile and its labels skip them instead of dipping to 0 m, and their
// columns stay empty.
TEST(SelvaroProgram, ProfileSkipsPointsWithoutAltitude) {
  TempRoot root;
  SelvaroRun run(root);
  std::string lines;
  for (int i = 0; i < 100; ++i) {
    char time[16];
    std::snprintf(time, sizeof time, "13%02d%02d.000", 40 + i / 60, i % 60);
    // Points 70 to 79 are 2D fixes; 1250 m before them, 1260 m after.
    const char* altitude = i < 70 ? "1250.0" : i < 80 ? "" : "1260.0";
    lines += fix_line(time, altitude);
  }
  root.write_file("/mnt/sdcard/selvaro/tracks/current.svt", lines);
  root.write_file("/var/run/selvarod.actual", fix_line("134500.000", "1260.0"));
  run.start();
  ASSERT_TRUE(run.wait_passes(2));
  const ScreenCapture shot = run.screen();
  save_shot(shot, "profile_2d_points");
  run.process().kill(SIGTERM);
  EXPECT_TRUE(shows_text(shot, font8x16, "1350 m", 0, 64, kCyan));
  EXPECT_TRUE(shows_text(shot, font8x16, "1250 m", 0, 174, kCyan, 15));  // row 189: the profile
  // One column a point: 1250 m on the bottom row 189, 1260 m 12.5 rows up.
  for (int x = 60; x < 101; ++x) {
    int cyan = 0;
    for (int y = 60; y <= 190; ++y) cyan += shot.at(x, y) == kCyan;
    const int row = x < 70 ? 189 : x < 80 ? -1 : 176;
    EXPECT_EQ(cyan, row < 0 ? 0 : 1) << x;
    if (row >= 0) {
      EXPECT_EQ(shot.at(x, row), kCyan) << x;
    }
  }
}

// A touchscreen node that always reports readable and never gives data (a
// failing driver) must not make the loop spin: each pass still waits its
// second, and the failure is said once.
TEST(SelvaroProgram, FailingTouchDeviceIsWaitedOut) {
  TempRoot root;
  SelvaroRun run(root);
  unlink(root.path("/dev/ts").c_str());
  ASSERT_EQ(symlink("/dev/null", root.path("/dev/ts").c_str()), 0);
  root.write_file("/var/run/selvarod.actual", fix_line("134507.000", "1234.6"));
  run.start();
  ASSERT_TRUE(run.wait_passes(1));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(run.wait_passes(3));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_EQ(count(stderr_of(run), "touchscreen: the device gives no data"), 1);
}

// On the input event device without calibration no touch has a position:
// the release that ends it must not open the menu (whose buttons could
// never be hit), and the program says once why touches do nothing.
TEST(SelvaroProgram, UncalibratedEventDeviceIgnoresTouches) {
  TempRoot root;
  SelvaroRun run(root);
  unlink(root.path("/dev/ts").c_str());
  root.make_fifo("/dev/input/event0");
  root.write_file("/var/run/selvarod.actual", fix_line("134507.000", "1234.6"));
  run.start();
  ASSERT_TRUE(run.wait_passes(1));
  const int fd = open(root.path("/dev/input/event0").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const InputEvent32 touch[] = {{0, 0, kEvKey, kBtnTouch, 1}, {0, 0, kEvAbs, kAbsX, 500},
                                {0, 0, kEvAbs, kAbsY, 300}, {0, 0, kEvKey, kBtnTouch, 0}};
  ASSERT_EQ(write(fd, touch, sizeof touch), static_cast<ssize_t>(sizeof touch));
  close(fd);
  ASSERT_TRUE(wait_until([&] {
    return run.process().out().find("Button release -> Full dataset") != std::string::npos;
  }, 8000));
  EXPECT_TRUE(run.wait_passes(2));
  EXPECT_FALSE(run.menu_showing());
  EXPECT_EQ(count(stderr_of(run), "touchscreen: calibration unusable"), 1);
}

// The number (0 to 999) drawn in white at (x, y) in font8x16, or -1.
int number_shown(const ScreenCapture& shot, int x, int y) {
  for (int n = 0; n < 1000; ++n) {
    if (shows_text(shot, font8x16, std::to_string(n) + " ", x, y, kWhite)) return n;
  }
  return -1;
}

// "Trip" opens the figures of the recorded track on the card, which grow
// with what the daemon appends while they show; a fix it did not record
// counts for nothing. A tap goes back to the main screen.
TEST(SelvaroProgram, TripScreen) {
  TempRoot root;
  SelvaroRun run(root);
  const std::string track = "/mnt/sdcard/selvaro/tracks/current.svt";
  root.write_file(track,
                  "235930,4530.0000,N,00730.0000,E,1,08,1.0,1000.4,M,48.0,M,A,2.0,0.0,311226,\n"
                  "000020,4530.5000,N,00730.0000,E,1,08,1.0,1100.4,M,48.0,M,A,2.0,0.0,010127,\n"
                  "000120,4530.5000,N,00730.0000,E,1,08,1.0,1040.4,M,48.0,M,A,0.0,0.0,010127,\n");
  // A fix with a position, also in the track: it is not counted twice.
  root.write_file("/var/run/selvarod.actual",
                  "000120,4530.5000,N,00730.0000,E,1,08,1.0,1040.4,M,48.0,M,A,0.0,0.0,010127,\n");
  setenv("METRICS", "B", 1);
  run.start();
  unsetenv("METRICS");
  ASSERT_TRUE(wait_until([&] {
    const ScreenCapture main = run.screen();
    return shows_text(main, font8x16, "2027.01.01 00:01:20Z", 160, 224, kWhite) ||
           shows_text(main, font8x16, "2027.01.01 00:01:20Z", 160, 224, 0xf800);
  }, 5000));

  ASSERT_TRUE(run.tap_until(100, 100, [&] { return run.menu_showing(); }));
  ASSERT_TRUE(run.tap_until(277, 37, [&] {
    return shows_text(run.screen(), font8x16, "3 ", 120, 200, kWhite);
  }));
  ScreenCapture shot = run.screen();
  save_shot(shot, "trip_program");
  EXPECT_TRUE(shows_text(shot, font16x32, "Trip", 8, 0, kWhite));
  EXPECT_TRUE(shows_text(shot, font8x16, "0.58 mil", 120, 40, kWhite));
  EXPECT_TRUE(shows_text(shot, font8x16, "328 ft", 120, 60, kWhite));
  EXPECT_TRUE(shows_text(shot, font8x16, "0:01:50", 120, 100, kWhite));

  // A new fix that the daemon does not record (recording off), then a
  // record it appends: only the record counts.
  root.write_file("/var/run/selvarod.actual",
                  "000125,4530.5000,N,00730.0000,E,1,08,1.0,1041.0,M,48.0,M,A,0.0,0.0,010127,\n");
  std::string with_record = root.read_file(track) +
      "000130,4530.5000,N,00730.0000,E,1,08,1.0,1041.0,M,48.0,M,A,0.0,0.0,010127,\n";
  root.write_file(track, with_record);
  ASSERT_TRUE(wait_until([&] {
    return shows_text(run.screen(), font8x16, "0:02:00", 120, 100, kWhite);
  }, 8000));
  EXPECT_EQ(number_shown(run.screen(), 120, 200), 4);

  ASSERT_TRUE(run.tap_until(160, 120, [&] { return run.pixel(279, 0) == 0x001f; }));
  // White, or red once the same fix has shown for a few passes; the pass
  // may still be drawing.
  EXPECT_TRUE(wait_until([&] {
    shot = run.screen();
    return shows_text(shot, font8x16, "2027.01.01 00:01:25Z", 160, 224, kWhite) ||
           shows_text(shot, font8x16, "2027.01.01 00:01:25Z", 160, 224, 0xf800);
  }, 5000));

  // "Reset" starts the figures again with the new, empty track.
  root.write_file("/var/run/selvarod.actual", ",,,,,,,,,,,,,,,,\n");
  ASSERT_TRUE(wait_until([&] { return run.no_signal_showing(); }, 5000));
  ASSERT_TRUE(run.tap_until(100, 100, [&] { return run.menu_showing(); }));
  ASSERT_TRUE(run.tap_until(117, 117, [&] {
    return shows_text(run.screen(), font16x32, "past-1.svt", 0, 96, kWhite);
  }));
  ASSERT_TRUE(run.tap_until(160, 120, [&] { return run.no_signal_showing(); }));
  ASSERT_TRUE(run.tap_until(100, 100, [&] { return run.menu_showing(); }));
  ASSERT_TRUE(run.tap_until(277, 37, [&] {
    return shows_text(run.screen(), font8x16, "0 ", 120, 200, kWhite);
  }));
  EXPECT_TRUE(shows_text(run.screen(), font8x16, "0.00 mil", 120, 40, kWhite));
  run.process().kill(SIGTERM);
}

// "Mark" with a position says it marked it; a card that takes no bookmark
// says so instead of claiming a mark.
TEST(SelvaroProgram, MarkConfirmation) {
  TempRoot root;
  SelvaroRun run(root);
  const char* bookmarks = "/mnt/sdcard/selvaro/bookmarks";
  root.write_file("/var/run/selvarod.actual",
                  "134507.000,4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,48.0,M,A,12.0,045.5,"
                  "150607,\n");
  run.start();
  auto main_showing = [&] { return run.pixel(279, 0) == 0x001f; };
  ASSERT_TRUE(wait_until(main_showing, 5000));

  ASSERT_TRUE(run.tap_until(100, 100, [&] { return run.menu_showing(); }));
  ASSERT_TRUE(run.tap_until(277, 117, [&] {
    return shows_text(run.screen(), font16x32, "Position marked", 10, 50, kWhite);
  }));
  save_shot(run.screen(), "mark_position");
  EXPECT_EQ(root.read_file(bookmarks), "4530.1234 N 00730.5000 E uncommented\n");
  ASSERT_TRUE(run.tap_until(160, 120, main_showing));

  unlink(root.path(bookmarks).c_str());
  root.mkdirs(bookmarks);  // a directory in its place: nothing can be written
  ASSERT_TRUE(run.tap_until(100, 100, [&] { return run.menu_showing(); }));
  ASSERT_TRUE(run.tap_until(277, 117, [&] {
    return shows_text(run.screen(), font16x32, "card error", 10, 82, kWhite);
  }));
  EXPECT_TRUE(shows_text(run.screen(), font16x32, "Not marked:", 10, 50, kWhite));
  ASSERT_TRUE(run.tap_until(160, 120, main_showing));
  run.process().kill(SIGTERM);
}

// "Route" (under the header) shows what lies ahead on the reference track
// from the fix's position; a tap goes back to the main screen.
TEST(SelvaroProgram, RouteScreen) {
  TempRoot root;
  SelvaroRun run(root);
  // Half a minute of arc north twice (926.6 m each), 100 m up on the first.
  root.write_file("/mnt/sdcard/selvaro/tracks/reference.svt",
                  "120000,4530.0000,N,00730.0000,E,1,08,1.0,1000.0,M,48.0,M,A,0.0,0.0,010127,\n"
                  "120100,4530.5000,N,00730.0000,E,1,08,1.0,1100.0,M,48.0,M,A,0.0,0.0,010127,\n"
                  "120200,4531.0000,N,00730.0000,E,1,08,1.0,1100.0,M,48.0,M,A,0.0,0.0,010127,\n");
  root.write_file("/var/run/selvarod.actual", ",,,,,,,,,,,,,,,,\n");
  run.start();
  ASSERT_TRUE(wait_until([&] { return run.no_signal_showing(); }, 5000));
  ASSERT_TRUE(run.tap_until(100, 100, [&] { return run.menu_showing(); }));
  wait_until([&] { return shows_text(run.screen(), font8x16, "Route", 177, 54, kWhite, 0, kFace); },
             5000);
  ScreenCapture shot = run.screen();
  EXPECT_TRUE(shows_text(shot, font8x16, "Route", 177, 54, kWhite, 0, kFace));
  EXPECT_TRUE(shows_text(shot, font8x16, "Trip", 261, 29, kWhite, 0, kFace));
  ASSERT_TRUE(run.tap_until(197, 62, [&] {
    return shows_text(run.screen(), font16x32, "No position", 8, 70, kWhite);
  }));
  // The fix comes in a little east of the start.
  root.write_file("/var/run/selvarod.actual",
                  "120500,4530.0000,N,00730.0080,E,1,08,1.0,1000.0,M,48.0,M,A,0.0,0.0,010127,\n");
  ASSERT_TRUE(wait_until([&] {
    return shows_text(run.screen(), font8x16, "1.85 Km", 112, 36, kWhite);
  }, 8000));
  shot = run.screen();
  save_shot(shot, "route_program");
  EXPECT_TRUE(shows_text(shot, font8x16, "100 m", 112, 53, kWhite));
  EXPECT_TRUE(shows_text(shot, font8x16, "10 m", 112, 104, kWhite));  // 0.008' east
  ASSERT_TRUE(run.tap_until(160, 120, [&] { return run.pixel(279, 0) == 0x001f; }));
}

}  // namespace

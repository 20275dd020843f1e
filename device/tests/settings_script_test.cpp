// The settings dialog and the launcher as the device runs them: under its
// shells, with askbox and selvaro of the build (or of the device build under
// the exec wrapper), taps into the touchscreen FIFO.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "font.h"
#include "position.h"
#include "process.h"
#include "screen.h"
#include "screen_support.h"
#include "temp_root.h"
#include "utm.h"

namespace {

constexpr int kWaitMs = 20000;
constexpr uint16_t kWhite = 0xffff;
constexpr uint16_t kBlack = 0;

// Centres of askbox's buttons.
constexpr int kMenuX = 140;
constexpr int kMenuRow[] = {0, 57, 97, 137, 177};
constexpr int kMenuCancelY = 217;
constexpr int kArrowX = 302, kDownY = 177;
int dial_x(int column) { return 60 * column + 27; }
constexpr int kDialUpY = 97, kDialDownY = 177, kDialButtonY = 217;
constexpr int kOkX = 77, kCancelX = 237;

const char kFix[] =
    "134510.000,4530.1234,N,00730.5000,E,1,07,1.2,500.0,M,48.0,M,A,12.0,045.5,150607,\n";

std::string read_source(const std::string& name) {
  std::ifstream in(std::string(SELVARO_DEVICE_DIR) + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The trend mark is the last thing a main-screen pass draws: with it on the
// screen, the pass is whole.
bool pass_drawn(const ScreenCapture& shot) {
  for (const char* mark : {"~", "=", "\x18", "\x19"}) {
    for (int colour : {0xffff, 0x07e0, 0xf800}) {
      if (shows_text(shot, font8x16, mark, 168, 240 - 48, colour)) return true;
    }
  }
  return false;
}

// The card folder with both scripts, and stand-ins for the programs beside
// them: askbox keeps each dialog's arguments and output in dialogs/N.args
// and dialogs/N.out (N from 0), so that a test knows which dialog is up and
// when it listens for taps.
class SettingsScript : public ::testing::Test {
 protected:
  void SetUp() override {
    prepare_device_standins(root);
    card = root.path("/mnt/sdcard/selvaro");
    root.mkdirs("/mnt/sdcard/selvaro/tracks");
    root.mkdirs("/dialogs");
    root.write_file("/mnt/sdcard/selvaro/settings.sh", read_source("settings.sh"), 0755);
    root.write_file("/mnt/sdcard/selvaro/selvaro.sh", read_source("selvaro.sh"), 0755);
    const std::string log = shell_quote(root.path("/dialogs"));
    root.write_file("/mnt/sdcard/selvaro/askbox",
                    "#!/bin/sh\n"
                    "i=0; while [ -e " + log + "/$i.out ]; do i=$((i+1)); done\n"
                    "printf '%s\\n' \"$@\" >" + log + "/$i.args\n" +
                    script_command("askbox") + " \"$@\" >" + log + "/$i.out; status=$?\n" +
                    "cat " + log + "/$i.out; exit $status\n",
                    0755);
    root.write_file("/mnt/sdcard/selvaro/selvaro",
                    "#!/bin/sh\nexec " + script_command("selvaro") + "\n", 0755);
    root.write_file("/mnt/sdcard/selvaro/start_selvarod", "#!/bin/sh\nexit 0\n", 0755);
    root.write_file("/var/run/selvarod.actual", kFix);
  }

  // The device's shells that this machine has: dash, and BusyBox's ash.
  static std::vector<std::vector<std::string>> shells() {
    std::vector<std::vector<std::string>> found;
    if (access("/bin/dash", X_OK) == 0) found.push_back({"/bin/dash", "dash"});
    if (run_program("/bin/busybox", {"busybox", "ash", "-c", "exit 0"}, {}, 10000).status == 0) {
      found.push_back({"/bin/busybox", "busybox", "ash"});
    }
    return found;
  }

  std::unique_ptr<Process> start(const std::vector<std::string>& shell, const std::string& script,
                                 const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv(shell.begin() + 1, shell.end());
    argv.push_back(card + "/" + script);
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<Process>(shell[0], argv);
  }

  // Waits until the altimeter started by p reads the touchscreen (false
  // when it does not), then takes its screen after a whole pass: a pass
  // clears the screen before it draws.
  bool altimeter_screen(Process& p, ScreenCapture* shot) {
    if (!wait_until([&] { return p.out().find("done flushing queue") != std::string::npos; },
                    kWaitMs)) {
      return false;
    }
    wait_until(
        [&] {
          *shot = read_screen(root);
          return pass_drawn(*shot);
        },
        kWaitMs);
    return true;
  }

  // Waits until dialog n listens for taps; returns its arguments.
  std::vector<std::string> dialog(int n) {
    const std::string out = "/dialogs/" + std::to_string(n) + ".out";
    const bool up = wait_until(
        [&] { return root.read_file(out).find("done flushing queue\n") != std::string::npos; },
        kWaitMs);
    EXPECT_TRUE(up) << "dialog " << n << " did not come up";
    return split_lines(root.read_file("/dialogs/" + std::to_string(n) + ".args"));
  }

  // A tap that askbox takes without ending: it turns the screen grey, then
  // clears it to black before the next page. A marker in the bottom-right
  // pixel, which no page draws on, shows that clear.
  void press(int x, int y) {
    const int fd = open(root.path("/dev/fb").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const unsigned char marker[2] = {0x34, 0x12};
    ASSERT_EQ(pwrite(fd, marker, 2, (239 * 320 + 319) * 2), 2);
    close(fd);
    screen_tap(root, x, y);
    ASSERT_TRUE(wait_until([&] { return screen_pixel(root, 319, 239) == kBlack; }, kWaitMs))
        << "tap at " << x << "," << y << " not taken";
  }

  int dialogs_shown() const {
    int n = 0;
    while (root.exists("/dialogs/" + std::to_string(n) + ".out")) ++n;
    return n;
  }

  void reset_dialogs() {
    for (int n = dialogs_shown() - 1; n >= 0; --n) {
      std::remove(root.path("/dialogs/" + std::to_string(n) + ".out").c_str());
      std::remove(root.path("/dialogs/" + std::to_string(n) + ".args").c_str());
    }
  }

  TempRoot root;
  std::string card;
};

std::vector<std::string> main_menu(const char* units, const char* position, const char* altitude,
                                   const char* time) {
  return {"--menubox",
          "Settings",
          "Start altimeter",
          std::string("Units: ") + units,
          std::string("Position: ") + position,
          std::string("Altitude: ") + altitude,
          std::string("Time: ") + time};
}

}  // namespace

// A whole session: the file's valid lines are shown, its bad ones neither
// run nor count, each choice is saved, and "Start altimeter" brings up
// selvaro with them.
TEST_F(SettingsScript, ChoicesAreSavedAndTheAltimeterStartsWithThem) {
  for (const auto& shell : shells()) {
    SCOPED_TRACE(shell.back());
    reset_dialogs();
    root.write_file("/mnt/sdcard/selvaro/settings",
                    "COORDSYS=UTM\n"
                    "METRICS=B; touch \"$SELVARO_ROOT/ran\"\n"
                    "$(touch \"$SELVARO_ROOT/ran\")\n"
                    "CORRECTIONABS=256\r\n"
                    "UTCOFFSET=+15:00\n"
                    "METRICS=\n"
                    "# hiking boots: 2 pairs\n");
    auto script = start(shell, "settings.sh");

    EXPECT_EQ(dialog(0), main_menu("metric", "UTM", "+256 m", "UTC"));
    screen_tap(root, kMenuX, kMenuRow[2]);
    EXPECT_EQ(dialog(1)[1], "Units");
    screen_tap(root, kMenuX, kMenuRow[2]);  // imperial

    EXPECT_EQ(dialog(2), main_menu("imperial", "UTM", "+256 m", "UTC"));
    screen_tap(root, kMenuX, kMenuRow[4]);
    EXPECT_EQ(dialog(3)[1], "Altitude correction");
    screen_tap(root, kMenuX, kMenuRow[2]);  // lower
    // Cancel of a dialer whose default is 256 ends with status 0 and no
    // number: the correction stays.
    EXPECT_EQ(dialog(4), (std::vector<std::string>{"--numberdialer", "Altitude correction",
                                                   "Metres taken from every altitude shown",
                                                   "XXXXX", "256", "0", "10000"}));
    screen_tap(root, kCancelX, kDialButtonY);

    EXPECT_EQ(dialog(5), main_menu("imperial", "UTM", "+256 m", "UTC"));
    screen_tap(root, kMenuX, kMenuRow[4]);
    dialog(6);
    screen_tap(root, kMenuX, kMenuRow[2]);  // lower
    dialog(7);
    press(dial_x(2), kDialDownY);
    press(dial_x(2), kDialDownY);
    screen_tap(root, kOkX, kDialButtonY);  // 56

    EXPECT_EQ(dialog(8), main_menu("imperial", "UTM", "-56 m", "UTC"));
    press(kArrowX, kDownY);  // "Time" is the fifth option
    screen_tap(root, kMenuX, kMenuRow[4]);
    dialog(9);
    screen_tap(root, kMenuX, kMenuRow[2]);  // local time
    EXPECT_EQ(dialog(10), (std::vector<std::string>{"--numberdialer", "Local time",
                                                    "Hours ahead of UTC (west: below 0)", "XXX",
                                                    "0", "-12", "14"}));
    for (int i = 0; i < 3; ++i) press(dial_x(2), kDialDownY);
    screen_tap(root, kOkX, kDialButtonY);  // -3 hours
    dialog(11);
    screen_tap(root, kMenuX, kMenuRow[2]);  // :30

    EXPECT_EQ(dialog(12), main_menu("imperial", "UTM", "-56 m", "UTC-03:30"));
    EXPECT_EQ(root.read_file("/mnt/sdcard/selvaro/settings"),
              "$(touch \"$SELVARO_ROOT/ran\")\n"
              "# hiking boots: 2 pairs\n"
              "METRICS=B\nCOORDSYS=UTM\nCORRECTIONABS=-56\nUTCOFFSET=-03:30\n");
    EXPECT_FALSE(root.exists("/ran"));

    screen_tap(root, kMenuX, kMenuRow[1]);  // start the altimeter
    ScreenCapture shot;
    ASSERT_TRUE(altimeter_screen(*script, &shot)) << script->out();
    save_shot(shot, "settings_started_" + shell.back());
    script->kill(SIGKILL);
    script->wait(kWaitMs);

    // 500 m less 56 in feet; the "!" of a correction; local time; the UTM
    // position.
    const int h = 240;
    EXPECT_TRUE(shows_text(shot, font8x16, "2007.06.15 10:15:10", 160, h - 16, kWhite));
    EXPECT_TRUE(shows_text(shot, font32x32, " 1457", 0, h - 48, kWhite));
    EXPECT_TRUE(shows_text(shot, font8x16, "ft", 160, h - 32, kWhite));
    EXPECT_TRUE(shows_text(shot, font8x16, "!", 160, h - 48, kWhite));
    Position here;
    here.set_from_fix("4530.1234", "N", "00730.5000", "E");
    double easting = 0, northing = 0;
    int zone = 0;
    char letter = 0;
    to_utm(here, &easting, &northing, &zone, &letter);
    char text[48];
    std::snprintf(text, sizeof text, "%8.0fT%d", easting, zone);
    EXPECT_TRUE(shows_text(shot, font8x16, text, 216, h - 48, kWhite)) << text;
  }
}

// Leaving by Cancel starts nothing; a file that was never written stays
// absent; the launcher alone gives selvaro the file's settings.
TEST_F(SettingsScript, CancelLeavesAndTheLauncherReadsTheFile) {
  for (const auto& shell : shells()) {
    SCOPED_TRACE(shell.back());
    reset_dialogs();
    std::remove(root.path("/mnt/sdcard/selvaro/settings").c_str());
    auto script = start(shell, "settings.sh");
    EXPECT_EQ(dialog(0), main_menu("metric", "DMS", "0 m", "UTC"));
    screen_tap(root, kMenuX, kMenuRow[3]);
    dialog(1);
    screen_tap(root, kMenuX, kMenuCancelY);  // the position menu: nothing changes
    dialog(2);
    screen_tap(root, kMenuX, kMenuCancelY);
    RunResult r = script->wait(kWaitMs);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dialogs_shown(), 3);
    EXPECT_FALSE(root.exists("/mnt/sdcard/selvaro/settings"));
    EXPECT_EQ(r.out.find("done flushing queue"), std::string::npos);  // no selvaro

    // A dialer cancelled with a default of 383 ends with status 127, which
    // is also the shell's "not found": still a cancel.
    reset_dialogs();
    root.write_file("/mnt/sdcard/selvaro/settings", "CORRECTIONABS=383\n");
    script = start(shell, "settings.sh");
    dialog(0);
    screen_tap(root, kMenuX, kMenuRow[4]);
    dialog(1);
    screen_tap(root, kMenuX, kMenuRow[1]);  // raise
    EXPECT_EQ(dialog(2)[4], "383");
    screen_tap(root, kCancelX, kDialButtonY);
    EXPECT_EQ(dialog(3), main_menu("metric", "DMS", "+383 m", "UTC"));
    screen_tap(root, kMenuX, kMenuCancelY);
    EXPECT_EQ(script->wait(kWaitMs).status, 0);
    std::remove(root.path("/mnt/sdcard/selvaro/settings").c_str());

    // Without a touchscreen nobody can answer: the script says so and fails.
    reset_dialogs();
    std::rename(root.path("/dev/ts").c_str(), root.path("/dev/ts.away").c_str());
    RunResult blind = start(shell, "settings.sh")->wait(kWaitMs);
    std::rename(root.path("/dev/ts.away").c_str(), root.path("/dev/ts").c_str());
    EXPECT_EQ(blind.status, 1);
    EXPECT_EQ(blind.err, "settings.sh: askbox: Unable to open touchscreen\n");
    EXPECT_EQ(dialogs_shown(), 1);

    // The launcher: valid lines only, the last of a name winning; a sign in
    // the environment does not turn the file's correction round.
    root.write_file("/mnt/sdcard/selvaro/settings",
                    "METRICS=B\nCORRECTIONABS=0012\nCORRECTIONABS=99999\nCOORDSYS=utm\n"
                    "UTCOFFSET=+5:45\nUTCOFFSET=+05:60\nMETRICS=M\nMETRICS=X\n");
    std::vector<std::string> argv(shell.begin() + 1, shell.end());
    argv.push_back(card + "/selvaro.sh");
    argv.push_back("--show");
    RunResult show = run_program(shell[0], argv, {}, kWaitMs);
    EXPECT_EQ(show.status, 0);
    EXPECT_EQ(show.out, "METRICS=M\nCORRECTIONABS=0012\nUTCOFFSET=+5:45\n");

    setenv("CORRECTIONSIGN", "-", 1);
    auto launcher = start(shell, "selvaro.sh");
    unsetenv("CORRECTIONSIGN");
    ScreenCapture shot;
    ASSERT_TRUE(altimeter_screen(*launcher, &shot));
    launcher->kill(SIGKILL);
    launcher->wait(kWaitMs);
    EXPECT_TRUE(shows_text(shot, font32x32, "  512", 0, 240 - 48, kWhite));
    EXPECT_TRUE(shows_text(shot, font8x16, "M", 160, 240 - 32, kWhite));
    EXPECT_TRUE(shows_text(shot, font8x16, "2007.06.15 19:30:10", 160, 240 - 16, kWhite));
  }
}

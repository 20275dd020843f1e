// The settings dialog and the launcher as the device runs them: under its
// shells, with askbox and selvaro of the build (or of the device build under
// the exec wrapper), taps into the touchscreen FIFO.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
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
    root.write_file("/mnt/sdcard/selvaro/log.sh", read_source("log.sh"), 0644);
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

  // Ends a started script and everything it started: the launcher waits for
  // selvaro, which would otherwise go on reading the taps of the next case.
  static void stop(Process& p) {
    ::kill(-p.pid(), SIGKILL);
    p.wait(kWaitMs);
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

  RunResult run(const std::vector<std::string>& shell, const std::string& script,
              const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv(shell.begin() + 1, shell.end());
    argv.push_back(card + "/" + script);
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(shell[0], argv, {}, kWaitMs);
  }

  // Replaces the settings file with a link to target.
  void link_settings(const std::string& name, const std::string& target) {
    const std::string path = card + "/" + name;
    std::remove(path.c_str());
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  }

  TempRoot root;
  std::string card;
};

bool is_link(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// askbox wraps an option of more than 16 characters, and a text line of more
// than 40 inside a word.
void expect_fits(const std::vector<std::string>& args) {
  ASSERT_GE(args.size(), 2u);
  if (args[0] == "--menubox") {
    for (size_t i = 2; i < args.size(); ++i) EXPECT_LE(args[i].size(), 16u) << args[i];
  } else {
    for (size_t i = 2; i < args.size(); ++i) EXPECT_LE(args[i].size(), 40u) << args[i];
  }
}

std::vector<std::string> main_menu(const char* units, const char* position, const char* altitude,
                                   const char* time) {
  return {"--menubox",
          "Settings",
          "Start altimeter",
          std::string("Units: ") + units,
          std::string("Position: ") + position,
          std::string("Alt.: ") + altitude,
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
    stop(*script);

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
    stop(*launcher);
    EXPECT_TRUE(shows_text(shot, font32x32, "  512", 0, 240 - 48, kWhite));
    EXPECT_TRUE(shows_text(shot, font8x16, "M", 160, 240 - 32, kWhite));
    EXPECT_TRUE(shows_text(shot, font8x16, "2007.06.15 19:30:10", 160, 240 - 16, kWhite));
  }
}

// A link left as settings.new leads no write: the boot script it pointed to
// keeps its bytes, and settings becomes a file of its own.
TEST_F(SettingsScript, SavingFollowsNoLink) {
  for (const auto& shell : shells()) {
    SCOPED_TRACE(shell.back());
    reset_dialogs();
    root.write_file("/etc/rc.boot", "#!/bin/sh\nboot\n", 0755);
    root.write_file("/mnt/sdcard/selvaro/settings", "COORDSYS=UTM\n");
    link_settings("settings.new", root.path("/etc/rc.boot"));
    auto script = start(shell, "settings.sh");
    dialog(0);
    screen_tap(root, kMenuX, kMenuRow[2]);
    dialog(1);
    screen_tap(root, kMenuX, kMenuRow[2]);  // imperial
    EXPECT_EQ(dialog(2), main_menu("imperial", "UTM", "0 m", "UTC"));
    EXPECT_EQ(root.read_file("/etc/rc.boot"), "#!/bin/sh\nboot\n");
    EXPECT_FALSE(is_link(card + "/settings"));
    EXPECT_FALSE(root.exists("/mnt/sdcard/selvaro/settings.new"));
    EXPECT_EQ(root.read_file("/mnt/sdcard/selvaro/settings"),
              "METRICS=B\nCOORDSYS=UTM\nCORRECTIONABS=0\n");

    // A link as settings: replaced by a file of its own, and the other lines
    // of the file it led to are not copied onto the card.
    root.write_file("/etc/secret", "TOKEN=1\nCOORDSYS=UTM\n");
    link_settings("settings", root.path("/etc/secret"));
    screen_tap(root, kMenuX, kMenuRow[2]);
    dialog(3);
    screen_tap(root, kMenuX, kMenuRow[1]);  // metric
    EXPECT_EQ(dialog(4), main_menu("metric", "UTM", "0 m", "UTC"));
    EXPECT_EQ(root.read_file("/etc/secret"), "TOKEN=1\nCOORDSYS=UTM\n");
    EXPECT_FALSE(is_link(card + "/settings"));
    EXPECT_EQ(root.read_file("/mnt/sdcard/selvaro/settings"),
              "METRICS=M\nCOORDSYS=UTM\nCORRECTIONABS=0\n");
    screen_tap(root, kMenuX, kMenuCancelY);
    EXPECT_EQ(script->wait(kWaitMs).status, 0);
  }
}

// A save that fails says so in lines that fit, and the menu then shows what
// the card holds, not the lost choice: the new file cannot be made (here
// settings.new is a folder, as a read-only card refuses it), or settings
// itself is a folder.
TEST_F(SettingsScript, AFailedSaveSaysSoAndTheMenuShowsWhatIsStored) {
  for (const auto& shell : shells()) {
    SCOPED_TRACE(shell.back());
    reset_dialogs();
    root.write_file("/mnt/sdcard/selvaro/settings", "COORDSYS=UTM\n");
    root.mkdirs("/mnt/sdcard/selvaro/settings.new");
    auto script = start(shell, "settings.sh");
    dialog(0);
    screen_tap(root, kMenuX, kMenuRow[2]);
    dialog(1);
    screen_tap(root, kMenuX, kMenuRow[2]);  // imperial
    std::vector<std::string> said = dialog(2);
    EXPECT_EQ(said, (std::vector<std::string>{"--msgbox", "Settings", "The settings could not be saved",
                                              "on the memory card."}));
    expect_fits(said);
    screen_tap(root, 160, 207);
    EXPECT_EQ(dialog(3), main_menu("metric", "UTM", "0 m", "UTC"));
    EXPECT_EQ(root.read_file("/mnt/sdcard/selvaro/settings"), "COORDSYS=UTM\n");
    rmdir(root.path("/mnt/sdcard/selvaro/settings.new").c_str());

    std::remove(root.path("/mnt/sdcard/selvaro/settings").c_str());
    root.mkdirs("/mnt/sdcard/selvaro/settings");
    screen_tap(root, kMenuX, kMenuRow[3]);
    dialog(4);
    screen_tap(root, kMenuX, kMenuRow[2]);  // UTM
    said = dialog(5);
    EXPECT_EQ(said[1], "Settings");
    EXPECT_NE(said[2].find("could not be saved"), std::string::npos);
    EXPECT_NE(said[3].find("is a folder"), std::string::npos);
    expect_fits(said);
    screen_tap(root, 160, 207);
    EXPECT_EQ(dialog(6), main_menu("metric", "DMS", "0 m", "UTC"));
    EXPECT_FALSE(root.exists("/mnt/sdcard/selvaro/settings/settings.new"));
    screen_tap(root, kMenuX, kMenuCancelY);
    EXPECT_EQ(script->wait(kWaitMs).status, 0);
    rmdir(root.path("/mnt/sdcard/selvaro/settings").c_str());
  }
}

// Only a regular file of at most 4096 bytes is read: a FIFO or a link to an
// endless device would hang the launcher, and a long line takes the shell
// seconds. A zero byte inside a line makes that line no setting.
TEST_F(SettingsScript, OnlyASmallRegularFileIsReadAndAZeroByteSpoilsItsLine) {
  const std::string big = std::string(1600000, 'A') + "\nMETRICS=B\n";
  const std::string limit = "METRICS=B\n" + std::string(4096 - 10 - 1, '#') + "\n";
  for (const auto& shell : shells()) {
    SCOPED_TRACE(shell.back());
    struct Case {
      const char* what;
      std::function<void()> make;
      std::string shown;
    };
    const std::vector<Case> cases = {
        {"fifo",
         [&] {
           std::remove(root.path("/mnt/sdcard/selvaro/settings").c_str());
           root.make_fifo("/mnt/sdcard/selvaro/settings");
         },
         ""},
        {"link to /dev/zero", [&] { link_settings("settings", "/dev/zero"); }, ""},
        {"1.6 MB", [&] { root.write_file("/mnt/sdcard/selvaro/settings", big); }, ""},
        {"4096 bytes", [&] { root.write_file("/mnt/sdcard/selvaro/settings", limit); },
         "METRICS=B\n"},
        {"zero byte",
         [&] {
           root.write_file("/mnt/sdcard/selvaro/settings",
                           std::string("MET\0RICS=B\nCOORDSYS=UTM\nMETRICS=M\0\n", 35));
         },
         "COORDSYS=UTM\n"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      std::remove(root.path("/mnt/sdcard/selvaro/settings").c_str());
      c.make();
      RunResult r = run(shell, "selvaro.sh", {"--show"});
      ASSERT_FALSE(r.timed_out);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, c.shown);
    }

    // The dialog comes up on a FIFO and replaces it with the choice; a
    // spoilt line is kept as a note, never as the setting it spelt.
    reset_dialogs();
    std::remove(root.path("/mnt/sdcard/selvaro/settings").c_str());
    root.make_fifo("/mnt/sdcard/selvaro/settings");
    auto script = start(shell, "settings.sh");
    EXPECT_EQ(dialog(0), main_menu("metric", "DMS", "0 m", "UTC"));
    screen_tap(root, kMenuX, kMenuRow[3]);
    dialog(1);
    screen_tap(root, kMenuX, kMenuRow[2]);  // UTM
    EXPECT_EQ(dialog(2), main_menu("metric", "UTM", "0 m", "UTC"));
    EXPECT_EQ(root.read_file("/mnt/sdcard/selvaro/settings"),
              "METRICS=M\nCOORDSYS=UTM\nCORRECTIONABS=0\n");
    root.write_file("/mnt/sdcard/selvaro/settings", std::string("MET\0RICS=B\n", 11));
    screen_tap(root, kMenuX, kMenuRow[3]);
    dialog(3);
    screen_tap(root, kMenuX, kMenuRow[1]);  // DMS
    EXPECT_EQ(dialog(4), main_menu("metric", "DMS", "0 m", "UTC"));
    EXPECT_EQ(run(shell, "selvaro.sh", {"--show"}).out,
              "METRICS=M\nCOORDSYS=DMS\nCORRECTIONABS=0\n");
    screen_tap(root, kMenuX, kMenuCancelY);
    EXPECT_EQ(script->wait(kWaitMs).status, 0);
  }
}

// Every offset form the launcher takes opens the hours dialer at its hours,
// inside the dialer's range, and Ok stores the offset; the longest labels fit
// one button line.
TEST_F(SettingsScript, EveryOffsetFormOpensTheDialerAtItsHours) {
  struct Case {
    const char* offset;
    const char* hours;
  };
  const Case cases[] = {{"+0530", "5"}, {"-0930", "-9"}, {"+5:45", "5"}, {"-00:30", "0"}};
  const auto all = shells();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& shell = all[i % all.size()];
    SCOPED_TRACE(std::string(shell.back()) + " " + cases[i].offset);
    reset_dialogs();
    root.write_file("/mnt/sdcard/selvaro/settings", std::string("CORRECTIONABS=-10000\nUTCOFFSET=") +
                                                        cases[i].offset + "\n");
    auto script = start(shell, "settings.sh");
    const std::vector<std::string> menu = dialog(0);
    EXPECT_EQ(menu, main_menu("metric", "DMS", "-10000 m",
                              (std::string("UTC") + cases[i].offset).c_str()));
    expect_fits(menu);
    press(kArrowX, kDownY);
    screen_tap(root, kMenuX, kMenuRow[4]);
    dialog(1);
    screen_tap(root, kMenuX, kMenuRow[2]);  // local time
    EXPECT_EQ(dialog(2)[4], cases[i].hours);
    screen_tap(root, kOkX, kDialButtonY);
    dialog(3);
    screen_tap(root, kMenuX, kMenuRow[2]);  // :30
    const std::vector<std::string> after = dialog(4);
    EXPECT_EQ(after.back().rfind("Time: UTC", 0), 0u);
    expect_fits(after);
    screen_tap(root, kMenuX, kMenuCancelY);
    EXPECT_EQ(script->wait(kWaitMs).status, 0);
    const std::string hours = cases[i].hours;
    char expected[32];
    std::snprintf(expected, sizeof expected, "UTCOFFSET=%c%02d:30\n", hours[0] == '-' ? '-' : '+',
                  std::abs(std::atoi(hours.c_str())));
    EXPECT_NE(root.read_file("/mnt/sdcard/selvaro/settings").find(expected), std::string::npos)
        << root.read_file("/mnt/sdcard/selvaro/settings");
  }
}

// What the launcher and selvaro write to standard error lands in the card's
// log, each line with the time and its writer; the log stays bounded.
TEST_F(SettingsScript, TheLauncherKeepsABoundedLogOnTheCard) {
  const std::regex line(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (selvaro|selvaro\.sh): .*)");
  for (const auto& shell : shells()) {
    SCOPED_TRACE(shell.back());
    std::remove(root.path("/mnt/sdcard/selvaro/log").c_str());
    std::remove(root.path("/mnt/sdcard/selvaro/log.old").c_str());
    root.write_file("/mnt/sdcard/selvaro/selvaro",
                    "#!/bin/sh\necho 'FATAL: kernel too old' >&2\necho on screen\nexit 1\n", 0755);
    RunResult r = run(shell, "selvaro.sh");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "on screen\n");
    std::vector<std::string> logged = split_lines(root.read_file("/mnt/sdcard/selvaro/log"));
    ASSERT_EQ(logged.size(), 2u) << root.read_file("/mnt/sdcard/selvaro/log");
    for (const auto& l : logged) EXPECT_TRUE(std::regex_match(l, line)) << l;
    EXPECT_EQ(logged[0].substr(20), "selvaro: FATAL: kernel too old");
    EXPECT_EQ(logged[1].substr(20), "selvaro: selvaro ended with status 1");

    // A missing program, and a settings file that is not read.
    std::remove(root.path("/mnt/sdcard/selvaro/selvaro").c_str());
    root.write_file("/mnt/sdcard/selvaro/settings", std::string(5000, '#'));
    r = run(shell, "selvaro.sh");
    EXPECT_EQ(r.status, 127);
    logged = split_lines(root.read_file("/mnt/sdcard/selvaro/log"));
    ASSERT_EQ(logged.size(), 5u) << root.read_file("/mnt/sdcard/selvaro/log");
    for (const auto& l : logged) EXPECT_TRUE(std::regex_match(l, line)) << l;
    EXPECT_NE(logged[2].find("selvaro.sh: " + card + "/settings is not a regular file"),
              std::string::npos);
    EXPECT_NE(logged[3].find("selvaro"), std::string::npos);
    EXPECT_EQ(logged[4].substr(20), "selvaro: selvaro ended with status 127");
    std::remove(root.path("/mnt/sdcard/selvaro/settings").c_str());

    // At 128 KiB the log becomes log.old and a new one starts.
    const std::string full(131072, 'x');
    root.write_file("/mnt/sdcard/selvaro/log", full);
    root.write_file("/mnt/sdcard/selvaro/log.old", "older\n");
    run(shell, "selvaro.sh");
    EXPECT_EQ(root.read_file("/mnt/sdcard/selvaro/log.old"), full);
    EXPECT_EQ(split_lines(root.read_file("/mnt/sdcard/selvaro/log")).size(), 2u);

    // A log that is a link is not written through.
    root.write_file("/etc/rc.boot", "boot\n");
    link_settings("log", root.path("/etc/rc.boot"));
    run(shell, "selvaro.sh");
    EXPECT_EQ(root.read_file("/etc/rc.boot"), "boot\n");
    std::remove(root.path("/mnt/sdcard/selvaro/log").c_str());
    root.write_file("/mnt/sdcard/selvaro/selvaro",
                    "#!/bin/sh\nexec " + script_command("selvaro") + "\n", 0755);
  }
}

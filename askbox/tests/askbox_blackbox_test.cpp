// askbox as a shell script on the device runs it: through the framebuffer
// file and the touchscreen FIFO of a temporary device root.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "process.h"
#include "screen.h"
#include "temp_root.h"
#include "touch_standin.h"

namespace {

constexpr uint16_t kBlack = 0;
constexpr uint16_t kWhite = 0xffff;
constexpr uint16_t kGreen = 0x07e0;
constexpr uint16_t kFace = 0x03e0;
constexpr int kWaitMs = 10000;

const char kUsage[] =
    "usage: askbox --msgbox \"title\" \"text\"\n"
    "       askbox --yesnobox \"title\" \"text\"\n"
    "       askbox --okcancelbox \"title\" \"text\"\n"
    "       askbox --infobox \"title\" \"text\"\n"
    "       askbox --clear\n"
    "       askbox --menubox \"title\" \"option1\" \"option2\" ...\n"
    "       askbox --numberdialer \"title\" \"text\" \"mask\" default [min max]\n"
    "           (mask is \"XXX\" for 000...999)\n";

std::vector<std::string> askbox_argv(std::vector<std::string> args) {
  args.insert(args.begin(), "askbox");
  return args;
}

RunResult run_askbox(const std::vector<std::string>& args) {
  return run_program(program_path("askbox"), askbox_argv(args), {}, 60000);
}

std::string last_line(const std::string& out) {
  if (out.empty()) return "";
  std::size_t end = out.back() == '\n' ? out.size() - 1 : out.size();
  std::size_t start = out.rfind('\n', end == 0 ? 0 : end - 1);
  return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

// Waits until the screen stops changing (the program waits for a tap or has
// ended), then compares it with the reference picture.
void expect_screen(const TempRoot& root, const std::string& name) {
  std::vector<uint16_t> before;
  int unchanged = 0;
  wait_until(
      [&] {
        std::vector<uint16_t> now = read_screen(root).pixels;
        unchanged = now == before ? unchanged + 1 : 0;
        before = std::move(now);
        return unchanged >= 10;
      },
      kWaitMs);
#ifdef ASKBOX_GOLDEN_DIR
  const std::string golden = std::string(ASKBOX_GOLDEN_DIR) + "/" + name + ".png";
  std::string diff;
  wait_until(
      [&] {
        diff = compare_screen_with_png(root, golden, root.dir() + "/" + name + ".png");
        return diff.empty();
      },
      2000);
  EXPECT_EQ(diff, "") << name;
#else
  (void)name;  // built without libpng: no pictures to compare with
#endif
}

bool all_pixels(const TempRoot& root, uint16_t colour) {
  for (uint16_t p : read_screen(root).pixels) {
    if (p != colour) return false;
  }
  return true;
}

int count_pixels(const TempRoot& root, int x0, int y0, int x1, int y1, uint16_t colour) {
  ScreenCapture s = read_screen(root);
  int n = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) n += s.at(x, y) == colour;
  }
  return n;
}

// One dialog that waits for taps.
class Dialog {
 public:
  Dialog(const TempRoot& root, const std::vector<std::string>& args)
      : root_(root), proc_(program_path("askbox"), askbox_argv(args)) {
    // Taps before the start-up flush would be thrown away with it.
    bool ready = wait_until(
        [&] { return proc_.out().find("done flushing queue\n") != std::string::npos; }, kWaitMs);
    EXPECT_TRUE(ready) << proc_.out();
  }

  // A tap that ends the dialog.
  RunResult answer(int x, int y) {
    screen_tap(root_, x, y);
    return proc_.wait(kWaitMs);
  }

  // A tap on a button of a menu or the dialer, returning once the program
  // has taken it: the tap turns the screen grey, the queue is drained, then
  // the screen is cleared to black before the next page. A marker in the
  // bottom-right pixel, which no page draws on, shows that clear.
  // With held, only the press is sent: the finger stays down.
  void press(int x, int y, bool held = false) {
    set_last_pixel(0x1234);
    if (held) {
      send_sample(255, x, y);
    } else {
      screen_tap(root_, x, y);
    }
    bool taken = wait_until([&] { return screen_pixel(root_, 319, 239) == kBlack; }, kWaitMs);
    ASSERT_TRUE(taken) << "tap at " << x << "," << y << " not taken";
  }

  // A tap that hits no button: the dialog drops it after a second of quiet,
  // counted from when it read the tap (late on a loaded machine).
  void miss(int x, int y) {
    screen_tap(root_, x, y);
    wait_read();
    sleep_ms(1500);
  }

  bool running() { return proc_.running(); }
  Process& process() { return proc_; }

  void send_sample(int pressure, int x, int y) {
    const TouchSample s = {static_cast<int16_t>(pressure), static_cast<int16_t>(x),
                           static_cast<int16_t>(y), 0};
    ASSERT_EQ(ts_standin_send(&s, 1, kWaitMs), 0);
  }

  // Waits until the program has read everything sent to the touchscreen.
  void wait_read() {
    const int fd = open(root_.path("/dev/ts").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int queued = -1;
    EXPECT_TRUE(wait_until([&] { return ioctl(fd, FIONREAD, &queued) == 0 && queued == 0; },
                           kWaitMs));
    close(fd);
  }

 private:
  void set_last_pixel(uint16_t colour) {
    int fd = open(root_.path("/dev/fb").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const unsigned char bytes[2] = {static_cast<unsigned char>(colour & 0xff),
                                    static_cast<unsigned char>(colour >> 8)};
    ASSERT_EQ(pwrite(fd, bytes, 2, (239 * 320 + 319) * 2), 2);
    close(fd);
  }

  const TempRoot& root_;
  Process proc_;
};

// A script for this machine's shell, which never runs under the exec
// wrapper; the programs it starts come from script_command().
std::unique_ptr<Process> run_script(const std::string& script,
                                    const std::map<std::string, std::string>& env = {}) {
  const char* wrapper = std::getenv("SELVARO_EXEC_WRAPPER");
  const std::string saved = wrapper ? wrapper : "";
  unsetenv("SELVARO_EXEC_WRAPPER");
  auto shell = std::make_unique<Process>("/bin/sh", std::vector<std::string>{"sh", "-c", script},
                                         env);
  if (wrapper) setenv("SELVARO_EXEC_WRAPPER", saved.c_str(), 1);
  return shell;
}

class Askbox : public ::testing::Test {
 protected:
  void SetUp() override { prepare_device_standins(root); }
  TempRoot root;
};

// Centres of the buttons.
constexpr int kMenuRow[] = {0, 57, 97, 137, 177};
constexpr int kMenuX = 140;
constexpr int kMenuCancelY = 217;
constexpr int kArrowX = 302, kUpY = 17, kDownY = 177;
int dial_x(int column) { return 60 * column + 27; }
constexpr int kDialUpY = 97, kDialDownY = 177, kDialButtonY = 217;
constexpr int kOkX = 77, kCancelX = 237;

}  // namespace

TEST_F(Askbox, WrongUsagePrintsTheUsageWithStatus255) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--bogus"},
      {"--msgbox", "T", "text", "one too many"},
      {"--yesnobox", "T"},
      {"--clear", "x"},
      {"--menubox"},
      {"--numberdialer", "T", "t", "XXX", "5", "0"},
      {"--numberdialer", "T", "t", "XXXXXXXXXX", "5"},
  };
  for (const auto& args : cases) {
    RunResult r = run_askbox(args);
    EXPECT_EQ(r.status, 255) << (args.empty() ? "no arguments" : args[0]);
    EXPECT_EQ(r.out, kUsage);
  }
  // Refused before anything else happens.
  EXPECT_FALSE(root.exists("/etc/rc.suspend"));
}

TEST_F(Askbox, NoTouchscreenEndsWithStatus1) {
  unlink(root.path("/dev/ts").c_str());
  for (const char* mode : {"--msgbox", "--yesnobox"}) {
    RunResult r = run_askbox({mode, "T", "text"});
    EXPECT_EQ(r.status, 1) << mode;
    EXPECT_EQ(last_line(r.out), "Unable to open touchscreen") << mode;
  }
}

TEST_F(Askbox, InfoboxLeavesItsPictureAndClearLeavesBlack) {
  RunResult r = run_askbox({"--infobox", "Note", "First line\\second line\nthird line"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");  // never opens the touchscreen
  expect_screen(root, "infobox");
  EXPECT_NE(root.read_file("/etc/rc.suspend").find("\nkillall askbox\n"), std::string::npos);

  r = run_askbox({"--clear"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(all_pixels(root, kBlack));
}

TEST_F(Askbox, LongAndOddTextsDrawWithinTheScreen) {
  // A 30-character title loses its start off the left edge.
  RunResult r = run_askbox({"--infobox", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123",
                            std::string(300, 'x') + "\xf8\xb0\x80"});
  EXPECT_EQ(r.status, 0);
  expect_screen(root, "long_title");

  // Far beyond the screen, and bytes above 127 everywhere.
  std::string huge(100000, '\xe9');
  r = run_askbox({"--infobox", huge, huge});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.signal, 0);
  r = run_askbox({"--infobox", "", ""});
  EXPECT_EQ(r.status, 0);
}

TEST_F(Askbox, YesnoboxIgnoresTapsBesideItsButtons) {
  Dialog d(root, {"--yesnobox", "Track", "Delete?"});
  d.miss(160, 200);  // between "Yes" and "No"
  d.miss(160, 100);  // over the text
  EXPECT_TRUE(d.running());
  EXPECT_EQ(count_pixels(root, 5, 180, 315, 235, kFace) > 0, true);
  RunResult r = d.answer(240, 207);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(last_line(r.out), "done flushing queue");
  EXPECT_TRUE(all_pixels(root, kBlack));
}

TEST_F(Askbox, BoxAnswers) {
  struct Case {
    const char* mode;
    int x, y, status;
  } cases[] = {
      {"--msgbox", 160, 207, 0},
      {"--okcancelbox", 80, 207, 0},
      {"--okcancelbox", 240, 207, 1},
  };
  for (const Case& c : cases) {
    Dialog d(root, {c.mode, "Title", "text"});
    RunResult r = d.answer(c.x, c.y);
    EXPECT_EQ(r.status, c.status) << c.mode << " at " << c.x;
    EXPECT_EQ(last_line(r.out), "done flushing queue") << c.mode;
  }
}

TEST_F(Askbox, MenuPagesDownByOneOption) {
  Dialog d(root, {"--menubox", "Pick", "one", "two", "three", "four", "five", "six"});
  expect_screen(root, "menu_first_page");
  d.press(kArrowX, kDownY);
  expect_screen(root, "menu_second_page");
  d.press(kArrowX, kDownY);
  expect_screen(root, "menu_last_page");  // the up arrow only
  RunResult r = d.answer(kMenuX, kMenuRow[2]);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(last_line(r.out), "four");
  EXPECT_TRUE(all_pixels(root, kBlack));
}

TEST_F(Askbox, MenuWithOnlyATitleCancels) {
  Dialog d(root, {"--menubox", "Nothing to pick"});
  EXPECT_EQ(count_pixels(root, 0, 40, 279, 195, kFace), 0);
  RunResult r = d.answer(kMenuX, kMenuCancelY);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(last_line(r.out), "done flushing queue");  // no answer line
}

TEST_F(Askbox, MenuOptionsAreShownInTwoLinesAndAnsweredAsText) {
  const std::string twenty = "Twenty characters!!!";
  const std::string forty = "Forty characters in the small font: 40!!";
  ASSERT_EQ(twenty.size(), 20u);
  ASSERT_EQ(forty.size(), 40u);
  const std::string format = "%s%n%d 100%";
  Dialog d(root, {"--menubox", "Long options", twenty, forty, format});
  expect_screen(root, "menu_long_options");
  RunResult r = d.answer(kMenuX, kMenuRow[3]);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(last_line(r.out), format);
}

TEST_F(Askbox, MenuWithThousandsOfOptions) {
  std::vector<std::string> args = {"--menubox", "Many"};
  for (int i = 1; i <= 5000; ++i) args.push_back("option " + std::to_string(i));
  Dialog d(root, args);
  d.press(kArrowX, kDownY);
  RunResult r = d.answer(kMenuX, kMenuRow[4]);
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(last_line(r.out), "option 5");
}

// A negative value shows its sign before the columns and every digit in
// them: -13 in two columns showed "-1" while Ok answered -13.
TEST_F(Askbox, DialerShowsTheValueOkAnswers) {
  Dialog d(root, {"--numberdialer", "Offset", "Hours", "XX", "-13", "-99", "99"});
  expect_screen(root, "dialer_minus_13");
  d.press(dial_x(1), kDialUpY);
  RunResult r = d.answer(kOkX, kDialButtonY);
  EXPECT_EQ(last_line(r.out), "-12");
}

TEST_F(Askbox, DialerStepsByColumnWeightWithinTheRange) {
  {
    Dialog d(root, {"--numberdialer", "Height", "Metres", "XXX", "95"});
    expect_screen(root, "dialer_095");
    d.press(dial_x(0), kDialDownY);  // 95 - 100 is below 0: refused
    d.press(dial_x(0), kDialUpY);
    expect_screen(root, "dialer_195");
    RunResult r = d.answer(kOkX, kDialButtonY);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(last_line(r.out), "195");
    EXPECT_TRUE(all_pixels(root, kBlack));
  }
  {
    Dialog d(root, {"--numberdialer", "Height", "Metres", "XXX", "999"});
    d.press(dial_x(2), kDialUpY);  // past 999: refused
    d.press(dial_x(1), kDialDownY);
    RunResult r = d.answer(kOkX, kDialButtonY);
    EXPECT_EQ(last_line(r.out), "989");
  }
  {
    Dialog d(root, {"--numberdialer", "Count", "5 to 12", "XX", "7", "5", "12"});
    d.press(dial_x(0), kDialUpY);  // 17 is above 12: refused
    d.press(dial_x(1), kDialUpY);
    RunResult r = d.answer(kOkX, kDialButtonY);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(last_line(r.out), "8");  // no leading zeros
  }
}

TEST_F(Askbox, DialerCancelExitsWithTheDefault) {
  struct Case {
    const char* mask;
    const char* value;
    const char* picture;  // "" for none
    int status;
  } cases[] = {
      {"XXX", "300", "", 44},
      {"XXX", "1234", "dialer_1234", 1234 % 256},
      {"XXX", "-5", "dialer_minus5", 256 - 5},
      // Columns past the right edge are dropped; the dialog still works.
      {"XXXXXXXXX", "123456789", "dialer_nine_columns", 123456789 % 256},
  };
  for (const Case& c : cases) {
    Dialog d(root, {"--numberdialer", "Cancel me", "", c.mask, c.value});
    if (*c.picture) expect_screen(root, c.picture);
    RunResult r = d.answer(kCancelX, kDialButtonY);
    EXPECT_EQ(r.status, c.status) << c.value;
    EXPECT_EQ(last_line(r.out), "done flushing queue") << c.value;
  }
}

TEST_F(Askbox, ScriptsBranchOnTheAnswer) {
  const std::string askbox = script_command("askbox");
  auto yes = run_script("if " + askbox + " --yesnobox T 'Delete?'; then echo deleted; "
                        "else echo kept; fi");
  ASSERT_TRUE(wait_until(
      [&] { return yes->out().find("done flushing queue") != std::string::npos; }, kWaitMs));
  screen_tap(root, 80, 207);
  RunResult r = yes->wait(kWaitMs);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(last_line(r.out), "deleted");

  // The answer is the last line even when stdout is a file or a pipe.
  const std::string script =
      askbox + " --menubox Unit metres feet >\"$ROOT/menu\"; unit=$?\n" +
      askbox + " --numberdialer Climb Metres XXXX 500 1 9999 | tee \"$ROOT/dialer\" | tail -n 1 >\"$ROOT/climb\"\n" +
      "echo \"unit=$unit climb=$(cat \"$ROOT/climb\") menu=$(tail -n 1 \"$ROOT/menu\")\"\n";
  auto both = run_script(script, {{"ROOT", root.dir()}});
  ASSERT_TRUE(wait_until([&] { return root.exists("/menu") && root.read_file("/menu").find(
                                   "done flushing queue") != std::string::npos; },
                         kWaitMs));
  screen_tap(root, kMenuX, kMenuRow[2]);
  ASSERT_TRUE(wait_until([&] { return root.read_file("/dialer").find("done flushing queue") !=
                                      std::string::npos; },
                         kWaitMs));
  screen_tap(root, kOkX, kDialButtonY);
  r = both->wait(kWaitMs);
  EXPECT_EQ(r.out, "unit=2 climb=500 menu=feet\n");
}

// One tap whose release comes after the dialog took its press (the finger
// stayed down a moment, as real drivers and the simulator deliver it): one
// step, not two. The release selects nothing.
TEST_F(Askbox, ReleaseAfterTheTakenPressSelectsNothing) {
  {
    Dialog d(root, {"--numberdialer", "N", "x", "XXX", "100"});
    d.press(dial_x(2), kDialUpY, true);
    d.send_sample(0, dial_x(2), kDialUpY);
    d.wait_read();
    RunResult r = d.answer(kOkX, kDialButtonY);
    EXPECT_EQ(last_line(r.out), "101");
  }
  {
    Dialog d(root, {"--menubox", "Pick", "one", "two", "three", "four", "five", "six"});
    d.press(kArrowX, kDownY, true);
    d.send_sample(0, kArrowX, kDownY);
    d.wait_read();
    RunResult r = d.answer(kMenuX, kMenuRow[1]);
    EXPECT_EQ(last_line(r.out), "two");
  }
}

namespace {

// Read calls the process has made so far (-1 when unknown).
long read_calls(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") return value;
  }
  return -1;
}

}  // namespace

// A touchscreen node that reports readable but never gives data (a failing
// driver; here /dev/null) is waited on, not spun on, and said once.
TEST_F(Askbox, FailingTouchDeviceIsWaitedOut) {
  unlink(root.path("/dev/ts").c_str());
  ASSERT_EQ(symlink("/dev/null", root.path("/dev/ts").c_str()), 0);
  Dialog d(root, {"--yesnobox", "T", "text"});
  const long before = read_calls(d.process().pid());
  ASSERT_GE(before, 0);
  sleep_ms(2000);  // a window to count in, not a wait for the program
  const long reads = read_calls(d.process().pid()) - before;
  EXPECT_LT(reads, 400) << "reads in two seconds";
  d.process().kill(SIGTERM);
  const std::string err = d.process().wait(kWaitMs).err;
  const std::string said = "touchscreen: the device gives no data";
  EXPECT_NE(err.find(said), std::string::npos) << err;
  EXPECT_EQ(err.find(said), err.rfind(said)) << err;
}

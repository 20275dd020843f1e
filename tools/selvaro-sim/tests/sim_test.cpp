// build/bin/selvaro-sim for real: headless (screen.png), and in a window on
// Xvfb driven by xdotool (the Window cases; `make test-sim`).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fb_capture.h"
#include "png_image.h"
#include "process.h"
#include "temp_root.h"

namespace {

constexpr uint16_t kRed = 0xf800, kButtonFace = 0x03e0;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

long file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Every process whose SELVARO_ROOT is root: what the simulator started, and
// what those started in turn.
std::vector<std::string> processes_on_root(const std::string& root) {
  std::vector<std::string> out;
  DIR* proc = opendir("/proc");
  const std::string wanted = "SELVARO_ROOT=" + root;
  while (struct dirent* e = proc ? readdir(proc) : nullptr) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const std::string dir = std::string("/proc/") + e->d_name;
    std::string stat = read_file(dir + "/stat");
    if (stat.find(") Z") != std::string::npos) continue;  // dead, not yet reaped
    std::ifstream environ(dir + "/environ", std::ios::binary);
    std::string var;
    while (std::getline(environ, var, '\0')) {
      if (var == wanted) {
        out.push_back(e->d_name + (" " + read_file(dir + "/comm")));
        break;
      }
    }
  }
  if (proc) closedir(proc);
  return out;
}

// The simulator on a root of its own, without a display unless given one.
class Simulator {
 public:
  explicit Simulator(const std::string& display, const std::vector<std::string>& extra = {}) {
    root_ = temp_.dir() + "/sim-root";
    std::vector<std::string> argv = {"selvaro-sim", "--root", root_, "--rate", "5"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::map<std::string, std::string> env = {{"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}};
    if (!display.empty()) env["SDL_RENDER_DRIVER"] = "software";
    process_ = std::make_unique<Process>(program_path("selvaro-sim"), argv, env);
    // fb_capture reads the simulator's framebuffer through SELVARO_ROOT.
    setenv("SELVARO_ROOT", root_.c_str(), 1);
  }
  ~Simulator() {
    if (process_->running()) process_->kill(SIGTERM);
    process_->wait(15000);
  }

  const std::string& root() const { return root_; }
  Process& process() { return *process_; }
  std::string card(const std::string& rel) const { return root_ + "/mnt/sdcard/selvaro/" + rel; }
  bool log_says(const std::string& program, const std::string& text, int ms) const {
    return wait_until([&] {
      return read_file(root_ + "/log/" + program + ".log").find(text) != std::string::npos;
    }, ms);
  }
  bool screen(ScreenCapture& c) const {
    testing::internal::CaptureStderr();  // a missing file is not news here
    bool ok = fb_capture(c);
    testing::internal::GetCapturedStderr();
    return ok;
  }
  uint16_t pixel(int x, int y) const {
    ScreenCapture c;
    return screen(c) ? c.at(x, y) : 0;
  }

  // Stops it as a user would; it must leave nothing running on its root.
  void stop_and_expect_no_orphans(int signal_or_0) {
    if (signal_or_0) process_->kill(signal_or_0);
    RunResult r = process_->wait(15000);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("stopped"), std::string::npos) << r.out;
    std::vector<std::string> left;
    EXPECT_TRUE(wait_until([&] { return (left = processes_on_root(root_)).empty(); }, 3000))
        << "still running: " << ::testing::PrintToString(left);
  }

 private:
  TempRoot temp_;
  std::string root_;
  std::unique_ptr<Process> process_;
};

TEST(Headless, WritesScreenPngThatFollowsTheScreenAndStopsEverything) {
  Simulator sim("");
  const std::string png = sim.root() + "/screen.png";
  ASSERT_TRUE(wait_until([&] { return file_size(png) > 0; }, 20000)) << sim.process().out();
  EXPECT_NE(sim.process().out().find("running headless"), std::string::npos);
  EXPECT_NE(sim.process().out().find("screen.png every second"), std::string::npos);

  // The clock and the fix move on: the picture follows, and is the screen
  // (which may move on between the two looks).
  std::vector<uint16_t> first, now;
  int w = 0, h = 0;
  ASSERT_TRUE(png_read_rgb565(png, first, w, h));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  ASSERT_TRUE(wait_until([&] {
    return png_read_rgb565(png, now, w, h) && now != first;
  }, 20000)) << "screen.png did not change";
  EXPECT_TRUE(wait_until([&] {
    ScreenCapture fb;
    return png_read_rgb565(png, now, w, h) && sim.screen(fb) && fb.pixels == now;
  }, 10000)) << "screen.png is not the screen";
  // The daemon was started through the start script, on this root only.
  EXPECT_TRUE(sim.log_says("start_selvarod", "started selvarod", 1000));
  EXPECT_GT(file_size(sim.root() + "/var/run/selvarod.actual"), 0);

  sim.stop_and_expect_no_orphans(SIGTERM);
}

TEST(Headless, OneSimulatorPerRootAndNoDaemonLeftFromAKilledOne) {
  // A second daemon on the root would split the feed and double the track.
  auto daemons = [](const std::string& root) {
    std::vector<std::string> out;
    for (const std::string& p : processes_on_root(root))
      if (p.find(" selvarod") != std::string::npos) out.push_back(p);
    return out;
  };
  std::string root, left;
  {
    Simulator first("");
    root = first.root();
    ASSERT_TRUE(wait_until([&] { return daemons(root).size() == 1; }, 20000));
    RunResult second = run_program(program_path("selvaro-sim"),
                                   {"selvaro-sim", "--root", root}, {{"DISPLAY", ""}}, 10000);
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.out.find("another selvaro-sim runs on " + root), std::string::npos)
        << second.out;

    // Killed outright: it cannot stop the daemon, which runs on.
    left = daemons(root).front();
    first.process().kill(SIGKILL);
    first.process().wait(5000);
    sleep_ms(300);
    ASSERT_EQ(daemons(root), std::vector<std::string>{left});

    // The next simulator on the root stops it before anything else starts.
    Process next(program_path("selvaro-sim"), {"selvaro-sim", "--root", root, "--rate", "5"},
                 {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    const std::string pid = left.substr(0, left.find(' '));
    EXPECT_TRUE(wait_until([&] {
      return next.out().find("stopping selvarod (pid " + pid + ")") != std::string::npos;
    }, 10000)) << next.out();
    EXPECT_TRUE(wait_until([&] {
      std::vector<std::string> now = daemons(root);
      return now.size() == 1 && now.front() != left;
    }, 20000)) << ::testing::PrintToString(daemons(root));
    next.kill(SIGTERM);
    EXPECT_EQ(next.wait(15000).status, 0);
  }
  EXPECT_TRUE(processes_on_root(root).empty());
}

// Typed commands: help lists them, and a tap off the 320 x 240 screen is
// refused rather than moved onto its edge, where it would press a button.
TEST(Headless, HelpAndTapsOffTheScreenAreRefused) {
  TempRoot temp;
  const std::string root = temp.dir() + "/sim-root", commands = temp.dir() + "/commands";
  ASSERT_EQ(mkfifo(commands.c_str(), 0600), 0);
  Process sim("/bin/sh",
              {"sh", "-c", "exec \"$0\" --root \"$1\" --rate 30 < \"$2\"",
               program_path("selvaro-sim"), root, commands},
              {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  // Held read-write: opening never waits for the simulator.
  FILE* typed = fdopen(open(commands.c_str(), O_RDWR), "w");
  ASSERT_NE(typed, nullptr);
  auto type = [&](const char* line) {
    std::fprintf(typed, "%s\n", line);
    std::fflush(typed);
  };
  setenv("SELVARO_ROOT", root.c_str(), 1);
  auto menu_shown = [&] {
    ScreenCapture c;
    testing::internal::CaptureStderr();
    bool ok = fb_capture(c);
    testing::internal::GetCapturedStderr();
    return ok && c.at(10, 140) == kButtonFace;
  };
  // At 30 times the pace every fix starts a minute: it says nothing records.
  EXPECT_TRUE(wait_until([&] { return sim.out().find("nothing is recorded") != std::string::npos; },
                         20000)) << sim.out();

  type("help");
  EXPECT_TRUE(wait_until([&] { return sim.out().find("this list") != std::string::npos; }, 10000));
  for (const char* command : {"tap X Y", "press X Y", "release", "screenshot", "quit"})
    EXPECT_NE(sim.out().find(command), std::string::npos) << command;

  ASSERT_TRUE(wait_until([&] {
    return read_file(root + "/log/selvaro.log").find("done flushing queue") != std::string::npos;
  }, 20000));
  type("tap 160 120");
  ASSERT_TRUE(wait_until(menu_shown, 15000)) << "no main menu\n" << sim.out();
  // (0, 200) is "Return to TomTom".
  type("tap -5 200");
  type("tap 37 117");  // Start recording
  EXPECT_TRUE(wait_until([&] { return file_size(root + "/mnt/sdcard/selvaro/recording") == 0; },
                         15000)) << sim.out();
  EXPECT_NE(sim.out().find("-5 200 is outside the 320 x 240 screen"), std::string::npos);
  EXPECT_EQ(sim.out().find("selvaro ended"), std::string::npos) << sim.out();

  type("q");
  std::fclose(typed);
  EXPECT_EQ(sim.wait(15000).status, 0);
}

// ---- In a window on Xvfb.

bool have_program(const std::string& name) {
  return run_program("/bin/sh", {"sh", "-c", "command -v " + name}, {}, 5000).status == 0;
}

std::string run(const std::string& display, const std::vector<std::string>& argv) {
  RunResult r = run_program("/usr/bin/env", argv, {{"DISPLAY", display}}, 20000);
  return r.status == 0 ? r.out : "";
}

// A virtual X server whose screen is a file (XWD) we can read pixels from.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    dir_ = temp_.dir();
    server_ = std::make_unique<Process>(
        "/usr/bin/Xvfb", std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0",
                                                  "800x600x24", "-fbdir", dir_, "-nolisten", "tcp"});
    wait_until([&] { return server_->out().find('\n') != std::string::npos; }, 20000);
    std::string n = server_->out();
    if (!n.empty() && n.back() == '\n') display_ = ":" + n.substr(0, n.size() - 1);
  }
  ~VirtualDisplay() {
    server_->kill(SIGTERM);  // lets it remove its lock file and socket
    server_->wait(5000);
  }
  const std::string& display() const { return display_; }

  // The screen's pixels as 0xRRGGBB, from the XWD file Xvfb keeps.
  bool read(std::vector<uint32_t>& rgb, int& width, int& height) const {
    std::string f = read_file(dir_ + "/Xvfb_screen0");
    auto u32 = [&](std::size_t i) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(f.data()) + 4 * i;
      return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    };
    if (f.size() < 100) return false;
    const uint32_t header = u32(0), bpp = u32(11), stride = u32(12), ncolors = u32(19);
    width = static_cast<int>(u32(4));
    height = static_cast<int>(u32(5));
    const std::size_t start = header + 12 * ncolors;
    if (bpp != 32 || f.size() < start + static_cast<std::size_t>(stride) * height) return false;
    rgb.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned char* p =
            reinterpret_cast<const unsigned char*>(f.data()) + start + y * stride + 4 * x;
        rgb[static_cast<std::size_t>(y) * width + x] = p[2] << 16 | p[1] << 8 | p[0];  // BGRX
      }
    return true;
  }

 private:
  TempRoot temp_;
  std::string dir_, display_;
  std::unique_ptr<Process> server_;
};

struct Geometry {
  int x = -1, y = -1, width = 0, height = 0;
};

Geometry window_geometry(const std::string& display, const std::string& id) {
  Geometry g;
  std::istringstream lines(run(display, {"env", "xdotool", "getwindowgeometry", "--shell", id}));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("X=", 0) == 0) g.x = std::atoi(line.c_str() + 2);
    if (line.rfind("Y=", 0) == 0) g.y = std::atoi(line.c_str() + 2);
    if (line.rfind("WIDTH=", 0) == 0) g.width = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT=", 0) == 0) g.height = std::atoi(line.c_str() + 7);
  }
  return g;
}

// Pixels of the window that differ from the framebuffer shown 2x; the
// window's picture is also written to png_path for a person to look at.
int window_mismatches(const VirtualDisplay& x, const Geometry& g, const ScreenCapture& fb,
                      const std::string& png_path) {
  std::vector<uint32_t> rgb;
  int w, h;
  if (!x.read(rgb, w, h) || g.x < 0 || g.x + 640 > w || g.y + 480 > h) return -1;
  std::vector<uint16_t> shot(640 * 480);
  int bad = 0;
  for (int y = 0; y < 480; ++y)
    for (int xx = 0; xx < 640; ++xx) {
      uint32_t c = rgb[static_cast<std::size_t>(g.y + y) * w + g.x + xx];
      uint16_t as565 = static_cast<uint16_t>((c >> 19 & 31) << 11 | (c >> 10 & 63) << 5 | (c >> 3 & 31));
      shot[static_cast<std::size_t>(y) * 640 + xx] = as565;
      if (as565 != fb.at(xx / 2, y / 2)) ++bad;
    }
  png_write_rgb565(png_path, shot.data(), 640, 480);
  return bad;
}

// Pid of the process on root named comm whose command line holds word (""
// for any), or 0.
pid_t process_on_root(const std::string& root, const std::string& comm, const std::string& word) {
  for (const std::string& p : processes_on_root(root)) {
    const std::string pid = p.substr(0, p.find(' '));
    if (p.substr(p.find(' ') + 1) != comm + "\n") continue;
    std::string cmdline = read_file("/proc/" + pid + "/cmdline");
    for (char& c : cmdline) c = c == '\0' ? ' ' : c;
    if (cmdline.find(word) != std::string::npos) return static_cast<pid_t>(std::stol(pid));
  }
  return 0;
}

// A restarted simulator goes on after the current track's last fix instead
// of playing the hike from its start into it again; the card's launcher
// (with the card's settings) and settings dialog start from the commands
// l and t once selvaro has ended, upper case as the keys.
TEST(Headless, ContinuesTheTrackAndStartsTheCardsLauncherAndSettings) {
  TempRoot temp;
  const std::string root = temp.dir() + "/sim-root", commands = temp.dir() + "/commands";
  const std::string card = root + "/mnt/sdcard/selvaro";
  // A fix of the hike's second half as the current track's last line.
  const std::string bin = program_path("selvaro-sim");
  std::ifstream hike(bin.substr(0, bin.rfind('/')) + "/../share/sim/hike.nmea");
  std::string line, rmc;
  for (int n = 0; std::getline(hike, line);) {
    if (line.compare(0, 6, "$GPRMC") == 0 && ++n == 4000) {
      rmc = line;
      break;
    }
  }
  ASSERT_FALSE(rmc.empty());
  std::vector<std::string> f;
  std::stringstream fields(rmc);
  for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
  ASSERT_GT(f.size(), 9u);
  const std::string last_time = f[1], date = f[9];
  ASSERT_EQ(system(("mkdir -p '" + card + "/tracks'").c_str()), 0);
  {
    std::ofstream track(card + "/tracks/current.svt");
    track << last_time << ",4630.0000,N,00830.0000,E,1,07,1.0,1500.0,M,48.0,M,A,1.0,0.0," << date
          << ",\n";
    std::ofstream settings(card + "/settings");
    settings << "METRICS=B\n";
  }
  ASSERT_EQ(mkfifo(commands.c_str(), 0600), 0);
  Process sim("/bin/sh",
              {"sh", "-c", "exec \"$0\" --root \"$1\" --rate 5 < \"$2\"",
               program_path("selvaro-sim"), root, commands},
              {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  FILE* typed = fdopen(open(commands.c_str(), O_RDWR), "w");
  ASSERT_NE(typed, nullptr);
  auto type = [&](const char* command) {
    std::fprintf(typed, "%s\n", command);
    std::fflush(typed);
  };
  auto count = [&](const std::string& text) {
    const std::string out = sim.out();
    int n = 0;
    for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  };

  // The published fix is later than the track's last one, on the same day.
  std::string fix;
  ASSERT_TRUE(wait_until([&] {
    fix = read_file(root + "/var/run/selvarod.actual");
    return !fix.empty();
  }, 30000)) << sim.out();
  std::vector<std::string> g;
  std::stringstream fix_fields(fix);
  for (std::string x; std::getline(fix_fields, x, ',');) g.push_back(x);
  ASSERT_GT(g.size(), 15u) << fix;
  EXPECT_EQ(g[15], date);
  EXPECT_GT(std::stod(g[0]), std::stod(last_time)) << fix;
  EXPECT_NE(sim.out().find("goes on after its last fix"), std::string::npos);

  // While selvaro runs, the card's scripts wait.
  ASSERT_TRUE(wait_until([&] { return process_on_root(root, "selvaro", "") != 0; }, 20000));
  type("l");
  EXPECT_TRUE(wait_until([&] { return count("leave it first") == 1; }, 10000)) << sim.out();

  kill(process_on_root(root, "selvaro", ""), SIGTERM);
  ASSERT_TRUE(wait_until([&] { return count("selvaro ended") == 1; }, 20000)) << sim.out();
  type("L");
  pid_t launched = 0;
  ASSERT_TRUE(wait_until([&] { return (launched = process_on_root(root, "selvaro", "")) != 0; },
                         20000))
      << sim.out();
  std::string environ = read_file("/proc/" + std::to_string(launched) + "/environ");
  EXPECT_NE(environ.find(std::string("METRICS=B\0", 10)), std::string::npos);
  EXPECT_NE(process_on_root(root, "sh", "selvaro.sh"), 0);

  kill(launched, SIGTERM);
  ASSERT_TRUE(wait_until([&] { return count("selvaro ended") == 2; }, 20000)) << sim.out();
  type("t");
  EXPECT_TRUE(wait_until([&] { return process_on_root(root, "askbox", "Units: imperial") != 0; },
                         20000))
      << sim.out();

  type("q");
  RunResult r = sim.wait(20000);
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> left;
  EXPECT_TRUE(wait_until([&] { return (left = processes_on_root(root)).empty(); }, 3000))
      << "still running: " << ::testing::PrintToString(left);
}


TEST(Window, ClickStartRecordsAndTheWindowShowsTheScreen) {
  if (!have_program("Xvfb") || !have_program("xdotool"))
    GTEST_SKIP() << "needs Xvfb and xdotool (make test-sim installs them)";
  VirtualDisplay x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  Simulator sim(x.display());
  const std::string d = x.display();

  // Mapped: a click on a window not yet shown would go to the root window.
  std::string id =
      run(d, {"env", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^selvaro-sim"});
  ASSERT_FALSE(id.empty()) << sim.process().out();
  id = id.substr(0, id.find('\n'));
  ASSERT_TRUE(sim.log_says("selvaro", "done flushing queue", 20000)) << "selvaro waits for no tap";
  Geometry g = window_geometry(d, id);
  ASSERT_EQ(g.width, 640);
  ASSERT_EQ(g.height, 480);
  EXPECT_NE(sim.pixel(299, 10), kRed) << "recording was on already";

  // Any tap opens the main menu; "Start" is at (0, 80)-(75, 155), twice as
  // large in the window.
  auto click = [&](int lx, int ly) {
    run(d, {"env", "xdotool", "mousemove", "--window", id, std::to_string(2 * lx),
            std::to_string(2 * ly), "click", "1"});
  };
  click(37, 117);
  ASSERT_TRUE(wait_until([&] { return sim.pixel(10, 140) == kButtonFace; }, 15000))
      << "no main menu\n" << sim.process().out() << read_file(sim.root() + "/log/selvaro.log");
  click(37, 117);
  ASSERT_TRUE(wait_until([&] { return sim.pixel(299, 10) == kRed; }, 15000))
      << "no red recording disc";
  EXPECT_EQ(file_size(sim.card("recording")), 0);

  // The daemon appends batches while the flag exists.
  const std::string track = sim.card("tracks/current.svt");
  long first = 0;
  ASSERT_TRUE(wait_until([&] { return (first = file_size(track)) > 0; }, 30000));
  EXPECT_TRUE(wait_until([&] { return file_size(track) > first; }, 30000)) << "track did not grow";

  // The window shows the framebuffer, pixel for pixel at twice the size.
  // The screen may change between the two looks: try again a few times.
  const std::string shot = ::testing::TempDir() + "selvaro-sim-window.png";
  int bad = -1;
  for (int attempt = 0; attempt < 10 && bad != 0; ++attempt) {
    ScreenCapture fb;
    ASSERT_TRUE(sim.screen(fb));
    bad = window_mismatches(x, g, fb, shot);
    if (bad != 0) sleep_ms(150);
  }
  EXPECT_EQ(bad, 0) << "window differs from the framebuffer; see " << shot;
  std::printf("window screenshot: %s\n", shot.c_str());

  // Q closes the window and stops everything, the daemon included.
  run(d, {"env", "xdotool", "windowfocus", "--sync", id});
  run(d, {"env", "xdotool", "key", "q"});
  sim.stop_and_expect_no_orphans(0);
}

}  // namespace

// The simulated device: its root, the programs running on it, and what a
// person can do to it (touch, battery, GPS reception). The window and the
// headless mode are two faces of the same Sim.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "children.h"
#include "sim_root.h"

struct SimOptions {
  std::string root = "sim-root";
  std::string nmea;       // default: the generated hike beside the programs
  double rate = 1;        // NMEA bursts per second
  bool headless = false;  // forced; also without DISPLAY and WAYLAND_DISPLAY
  bool portrait = false;
  int scale = 2;
};

enum class FeedMode { kPlaying, kPaused, kCut };

class Sim {
 public:
  ~Sim() { stop(); }

  // Prepares the root and starts the feed, navstub and selvaro. False, with
  // a message printed, when something essential is missing.
  bool start(const SimOptions& options);
  // Stops every process started (and what they left running).
  void stop();

  // Once a second: reap, report ended programs, echo the start script's log.
  void tick();
  bool selvaro_running() const { return selvaro_.running; }
  // Starts selvaro again after it ended; with card_script ("selvaro.sh",
  // "settings.sh"), that script of the card instead, as the device's menu
  // entries do.
  void restart_selvaro(const std::string& card_script = "");

  // Touch samples in logical coordinates (clamped to the screen); a
  // release without a place is where the finger was last.
  void touch(int pressure, int x, int y);
  void release() { touch(0, last_x_, last_y_); }
  void battery_step(int delta_percent);
  void toggle_charging();
  void set_feed(FeedMode mode);
  FeedMode feed() const { return feed_; }
  // A PNG of the screen under root; returns its path, empty on failure.
  std::string screenshot();

  // The logical screen, RGB565; false when dev/fb cannot be read.
  bool capture(std::vector<uint16_t>& pixels, int& width, int& height) const;
  const std::string& root() const { return setup_.root; }
  // One line for a title bar: battery and feed state.
  std::string status_line() const;

 private:
  bool start_selvaro(const std::string& card_script = "");
  void echo_new_log_lines();

  SimSetup setup_;
  std::string bin_dir_;
  int root_lock_ = -1;
  Child replay_, navstub_, selvaro_;
  std::vector<Child*> children_ = {&replay_, &navstub_, &selvaro_};
  FeedMode feed_ = FeedMode::kPlaying;
  int touch_fd_ = -1;
  int last_x_ = 0, last_y_ = 0;
  bool touch_warned_ = false;
  long start_log_seen_ = 0;
  bool stopped_ = true;
};

// What playing the feed at rate times its pace does to recording, in one
// line for the user: the daemon takes a fix every 2 to 3 s of real time and
// never records the fix that starts a new minute, so at high rates little or
// nothing is recorded.
std::string recording_note(double rate);

// The folder this program lies in (where the other programs are built).
std::string own_bin_dir();

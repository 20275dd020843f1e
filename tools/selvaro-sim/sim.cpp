/*
 * Runs the simulated device. start checks that the programs are built, prepares and locks the
 * device root, and starts three children: nmea-replay (with a stdin pipe for feed commands),
 * navstub with the route, and selvaro. Afterwards every user action is a write into the root or a
 * pipe: touch samples into the dev/ts FIFO, battery records into dev/battery, and pause/resume/cut
 * words into the replay's standard input. tick, called once a second, reaps ended children and
 * echoes the start script's log. stop ends everything and releases the lock; calls made after it
 * do nothing.
 */
#include "sim.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "fb_capture.h"
#include "hike.h"
#include "png_image.h"
#include "touch.h"

namespace {

bool is_executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

bool readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// Hundred-thousandths of a degree, as the navigation server gives them.
std::string nav_units(double degrees) { return std::to_string(std::lround(degrees * 100000)); }

// The last whole line of a file (at most its last 4 KiB are read); empty
// when there is none.
std::string last_line(const std::string& path) {
  // Opening and positioning fail quietly; any problem yields an empty line.
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  in.seekg(0, std::ios::end);
  const long size = static_cast<long>(in.tellg());
  // Only the last 4096 bytes are read. In a larger file, a line that begins before that window
  // cannot be returned.
  const long from = size > 4096 ? size - 4096 : 0;
  in.seekg(from);
  std::string tail(static_cast<std::size_t>(size - from), '\0');
  in.read(&tail[0], static_cast<std::streamsize>(tail.size()));
  const std::size_t end = tail.rfind('\n');
  if (end == std::string::npos) return "";
  // Everything after the last newline is dropped.
  tail.resize(end);  // a torn last line is no line
  const std::size_t start = tail.rfind('\n');
  // With no earlier newline, the whole tail is the line only if the read began at offset 0.
  // Otherwise the line's start lies outside the window. Example: "a\nb\n" gives "b"; "abc" without
  // a newline gives "".
  if (start == std::string::npos) return from > 0 ? "" : tail;
  return tail.substr(start + 1);
}

// realpath resolves links and needs the path to exist; empty otherwise.
std::string absolute(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf) == nullptr) return "";
  return buf;
}

}  // namespace

// Worked at rate 1: 60 / 2.9 gives 20.7 fixes a minute; 19.7 remain after the first, floor(19.7 /
// 5) = 3 of them close batches, leaving 16.7, so about 17 points. At rate 30: 60 / 60.9 = 0.985,
// nothing remains after the first fix, and the note says nothing is recorded.
std::string recording_note(double rate) {
  // A daemon turn is its 2 s pause plus the wait for the next burst; at rate
  // R a fix is about 2R + 0.9 s of the hike after the one before (measured
  // at rates 1, 10, 20 and 30).
  const double fixes_per_minute = 60 / (2 * rate + 0.9);
  // The fix that starts a minute closes the batch before it and is not
  // recorded; of the rest, every fifth closes a batch too.
  const double after_first = fixes_per_minute - 1;
  const double per_real_minute =
      after_first > 0 ? (after_first - std::floor(after_first / 5)) * rate : 0;
  char rate_text[32];
  std::snprintf(rate_text, sizeof rate_text, "%g", rate);
  char line[400];
  if (per_real_minute < 1) {
    std::snprintf(line, sizeof line,
                  "recording: at --rate %s nothing is recorded: the daemon takes a fix every "
                  "2 to 3 s, here every %.0f s of the hike, so each fix starts a new minute, "
                  "and the fix that starts a minute is never recorded (--rate 20 or less "
                  "records)",
                  rate_text, 2 * rate + 0.5);
  } else {
    std::snprintf(line, sizeof line,
                  "recording: at --rate %s a track keeps about %.0f points a minute of the "
                  "clock, %.1f a minute of the hike: the daemon takes a fix every 2 to 3 s and "
                  "never records the fix that starts a minute, so a higher rate keeps fewer "
                  "points of the hike, and from about --rate 30 none",
                  rate_text, per_real_minute, per_real_minute / rate);
  }
  return line;
}

std::string own_bin_dir() {
  char buf[PATH_MAX];
  // readlink adds no terminating NUL, so the string is built from the returned length. Failure
  // falls back to the current directory.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string exe(buf, static_cast<std::size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

bool Sim::start(const SimOptions& o) {
  bin_dir_ = own_bin_dir();
  // All four programs are checked before anything in the root is touched.
  for (const char* program : {"selvaro", "selvarod", "navstub", "nmea-replay"}) {
    if (!is_executable(bin_dir_ + "/" + program)) {
      std::printf("selvaro-sim: %s/%s is not built (make run builds everything)\n",
                  bin_dir_.c_str(), program);
      return false;
    }
  }
  const std::string share = bin_dir_ + "/../share/sim";
  const std::string nmea = o.nmea.empty() ? share + "/hike.nmea" : o.nmea;
  if (!readable(nmea)) {
    std::printf("selvaro-sim: cannot read the NMEA file %s\n", nmea.c_str());
    return false;
  }
  // Only the last component is created; its parent must already exist. An existing entry is
  // accepted here.
  if (mkdir(o.root.c_str(), 0755) != 0 && errno != EEXIST) {
    std::printf("selvaro-sim: cannot make %s: %s\n", o.root.c_str(), std::strerror(errno));
    return false;
  }
  setup_.root = absolute(o.root);
  // The lock lives on this descriptor until stop() closes it. LOCK_NB makes a second simulator on
  // the same root fail at once. O_CLOEXEC keeps the descriptor out of the children.
  root_lock_ = open(setup_.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_lock_ < 0 || flock(root_lock_, LOCK_EX | LOCK_NB) != 0) {
    std::printf("selvaro-sim: another selvaro-sim runs on %s\n", setup_.root.c_str());
    return false;
  }
  // A daemon left by a simulator that was killed would split the feed with
  // the new one.
  for (pid_t pid : daemons_on_root(setup_.root)) {
    std::printf("selvaro-sim: stopping selvarod (pid %d) left from an earlier run\n", pid);
    kill(pid, SIGTERM);
  }
  setup_.bin_dir = bin_dir_;
  setup_.reference = share + "/reference.svt";
  // Without a readable reference track the path is cleared, and prepare_sim_root copies nothing.
  if (!readable(setup_.reference)) setup_.reference.clear();
  setup_.portrait = o.portrait;
  setup_.card_scripts = share + "/card";
  std::string error;
  if (!prepare_sim_root(setup_, &error)) {
    std::printf("selvaro-sim: %s\n", error.c_str());
    return false;
  }
  // Every child inherits this variable. It is what daemons_on_root and the start script match on
  // to tell this root's daemon from others.
  setenv("SELVARO_ROOT", setup_.root.c_str(), 1);
  if (!become_subreaper())
    std::printf("selvaro-sim: cannot adopt orphans; the daemon may outlive the simulator\n");
  // From here on stop(), and so the destructor, does its work, even if a child below fails to
  // start.
  stopped_ = false;

  const std::string log = setup_.root + "/log/";
  char rate[32];
  std::snprintf(rate, sizeof rate, "%g", o.rate);
  const HikePlace from = hike_trailhead(), to = hike_summit();
  // The device's time goes on: the feed starts after the last fix of the
  // current track, so a restarted simulator continues the hike instead of
  // recording it again from its start into the same file.
  std::vector<std::string> replay = {bin_dir_ + "/nmea-replay", "--rate", rate};
  const std::string last = last_line(setup_.root + "/mnt/sdcard/selvaro/tracks/current.svt");
  if (!last.empty()) {
    // nmea-replay is given the last whole line of the current track, so playback continues after
    // it.
    replay.insert(replay.end(), {"--after-line", last});
    std::printf("selvaro-sim: the current track goes on after its last fix\n");
  }
  replay.push_back(nmea);
  // The children start in order: replay, navstub, selvaro. The first failure ends the chain, and
  // the ones already running are left for stop().
  if (!start_child(replay_, replay,
                   log + "nmea-replay.log", true, &error) ||
      !start_child(navstub_,
                   {bin_dir_ + "/navstub", "--route", nav_units(from.lon), nav_units(from.lat),
                    nav_units(to.lon), nav_units(to.lat)},
                   log + "navstub.log", false, &error) ||
      !start_selvaro()) {
    std::printf("selvaro-sim: %s\n", error.c_str());
    return false;
  }
  std::printf("selvaro-sim: device root %s, programs from %s\n", setup_.root.c_str(),
              bin_dir_.c_str());
  std::printf("selvaro-sim: GPS feed %s at %s second(s) of sentences per second; "
              "what the programs print is in %s\n",
              nmea.c_str(), rate, log.c_str());
  std::printf("selvaro-sim: %s\n", recording_note(o.rate).c_str());
  return true;
}

// By default runs the built selvaro directly. A card script is run by /bin/sh from the copy that
// prepare_sim_root put on the card. Both write to the same selvaro.log.
bool Sim::start_selvaro(const std::string& card_script) {
  std::string error;
  std::vector<std::string> argv = {bin_dir_ + "/selvaro"};
  if (!card_script.empty()) argv = {"/bin/sh", setup_.root + "/mnt/sdcard/selvaro/" + card_script};
  if (start_child(selvaro_, argv, setup_.root + "/log/selvaro.log", false, &error)) return true;
  std::printf("selvaro-sim: %s\n", error.c_str());
  return false;
}

void Sim::restart_selvaro(const std::string& card_script) {
  // After stop() nothing is restarted, and a running selvaro is never replaced.
  if (stopped_) return;
  if (selvaro_.running) {
    if (!card_script.empty())
      std::printf("selvaro-sim: selvaro runs; leave it first (\"Return to TomTom\" in its "
                  "menu), then start %s\n", card_script.c_str());
    return;
  }
  // The old descriptor was the previous reader's FIFO end, so it is dropped. The next touch opens
  // the FIFO again for the new process.
  if (touch_fd_ >= 0) close(touch_fd_);
  touch_fd_ = -1;
  if (!start_selvaro(card_script)) return;
  if (card_script.empty()) {
    std::printf("selvaro-sim: selvaro started again\n");
  } else {
    std::printf("selvaro-sim: started the card's %s under /bin/sh\n", card_script.c_str());
  }
}

// Runs at most once. The touch FIFO is closed first, and the root lock is released only after
// stop_all has waited up to 1.5 s and killed what remained, so a new simulator cannot take the
// root while the old processes are still ending.
void Sim::stop() {
  if (stopped_) return;
  stopped_ = true;
  if (touch_fd_ >= 0) close(touch_fd_);
  touch_fd_ = -1;
  stop_all(children_, 1500);
  if (root_lock_ >= 0) close(root_lock_);
  root_lock_ = -1;
}

void Sim::tick() {
  // Only children that ended during this call are returned, so each end is reported once.
  for (Child* c : reap_children(children_)) {
    if (c == &selvaro_) {
      std::printf("selvaro-sim: selvaro ended (%s); r starts it again, l the card's launcher, "
                  "t its settings dialog, q quits\n",
                  describe_status(c->status).c_str());
    } else {
      std::printf("selvaro-sim: %s ended (%s); see %s/log/%s.log\n", c->name.c_str(),
                  describe_status(c->status).c_str(), setup_.root.c_str(), c->name.c_str());
    }
  }
  echo_new_log_lines();
}

// The start script notes each run: the watchdog becomes visible here.
void Sim::echo_new_log_lines() {
  std::ifstream in(setup_.root + "/log/start_selvarod.log", std::ios::binary);
  if (!in) return;
  in.seekg(0, std::ios::end);
  long size = static_cast<long>(in.tellg());
  // A file shorter than the offset was cleared or recreated, so it is read again from the start.
  if (size < start_log_seen_) start_log_seen_ = 0;
  in.seekg(start_log_seen_);
  std::string line;
  while (std::getline(in, line)) {
    // A line that ends at end of file has no newline yet. It is neither printed nor counted, so
    // the next tick reads it again in full.
    if (in.eof()) break;  // a line still being written
    std::printf("selvaro-sim: %s\n", line.c_str());
    start_log_seen_ = static_cast<long>(in.tellg());
  }
}

void Sim::touch(int pressure, int x, int y) {
  // The logical screen is 320 x 240 on either panel.
  x = x < 0 ? 0 : x > 319 ? 319 : x;
  y = y < 0 ? 0 : y > 239 ? 239 : y;
  last_x_ = x;
  last_y_ = y;
  const TouchSample s = {static_cast<int16_t>(pressure), static_cast<int16_t>(x),
                         static_cast<int16_t>(y), 0};
  unsigned char bytes[8];
  // Little-endian, as the driver delivers it.
  const int16_t fields[4] = {s.pressure, s.x, s.y, s.pad};
  for (int i = 0; i < 4; ++i) {
    bytes[2 * i] = static_cast<unsigned char>(static_cast<uint16_t>(fields[i]) & 0xff);
    bytes[2 * i + 1] = static_cast<unsigned char>(static_cast<uint16_t>(fields[i]) >> 8);
  }
  if (touch_fd_ < 0) {
    // A non-blocking open of a FIFO for writing fails while nobody has it open for reading,
    // instead of waiting for a reader.
    touch_fd_ = open((setup_.root + "/dev/ts").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (touch_fd_ < 0) {
      // Samples in a FIFO nobody holds would be lost anyway.
      if (!touch_warned_)
        std::printf("selvaro-sim: selvaro does not read the touchscreen yet; touch ignored\n");
      // The warning is printed once per run of failed opens; a successful open re-arms it.
      touch_warned_ = true;
      return;
    }
    touch_warned_ = false;
  }
  // EPIPE means the reader closed its end, so the FIFO is opened afresh next time. Any other short
  // write drops this sample and keeps the descriptor.
  if (write(touch_fd_, bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes) &&
      errno == EPIPE) {
    close(touch_fd_);
    touch_fd_ = -1;
  }
}

void Sim::battery_step(int delta) {
  // Clamped before writing: 98 + 5 gives 100.
  setup_.battery_percent += delta;
  if (setup_.battery_percent < 0) setup_.battery_percent = 0;
  if (setup_.battery_percent > 100) setup_.battery_percent = 100;
  write_battery(setup_.root, setup_.battery_percent, setup_.charging);
}

void Sim::toggle_charging() {
  setup_.charging = !setup_.charging;
  write_battery(setup_.root, setup_.battery_percent, setup_.charging);
}

void Sim::set_feed(FeedMode mode) {
  // A request for the current mode, or one made while the replay has ended, does nothing.
  if (mode == feed_ || !replay_.running) return;
  const char* word = mode == FeedMode::kPlaying ? "resume\n" : mode == FeedMode::kPaused ? "pause\n" : "cut\n";
  // feed_ changes only when the word reached the pipe, so the status line never shows a mode the
  // replay did not get.
  if (write(replay_.stdin_fd, word, std::strlen(word)) < 0) return;
  feed_ = mode;
  std::printf("selvaro-sim: GPS feed %s\n",
              mode == FeedMode::kPlaying ? "playing"
              : mode == FeedMode::kPaused
                  ? "paused: the fix goes stale, the watchdog runs the start script"
                  : "cut: the daemon reads nothing, the screen shows NO SIGNAL");
}

bool Sim::capture(std::vector<uint16_t>& pixels, int& width, int& height) const {
  ScreenCapture c;
  if (!fb_capture(c)) return false;
  // Swapping hands the pixels over without copying. On failure the outputs are left as they were.
  pixels.swap(c.pixels);
  width = c.width;
  height = c.height;
  return true;
}

std::string Sim::screenshot() {
  std::vector<uint16_t> pixels;
  int w, h;
  if (!capture(pixels, w, h)) return "";
  // Takes the first unused number from 1 to 9999; existing files are never overwritten. With all
  // of them taken it returns empty without a message.
  for (int n = 1; n < 10000; ++n) {
    const std::string path = setup_.root + "/screenshot-" + std::to_string(n) + ".png";
    if (access(path.c_str(), F_OK) == 0) continue;
    std::string error;
    if (png_write_rgb565(path, pixels.data(), w, h, &error)) return path;
    std::printf("selvaro-sim: %s\n", error.c_str());
    return "";
  }
  return "";
}

// Example: "battery 80% charging | GPS paused".
std::string Sim::status_line() const {
  return "battery " + std::to_string(setup_.battery_percent) + "%" +
         (setup_.charging ? " charging" : "") + " | GPS " +
         (feed_ == FeedMode::kPlaying ? "playing" : feed_ == FeedMode::kPaused ? "paused" : "cut");
}

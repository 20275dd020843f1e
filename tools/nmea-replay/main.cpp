// nmea-replay: plays an NMEA file into the GPS feed FIFO at the receiver's
// pace, one burst (one second of sentences) per tick, looping at the end.
//
// The daemon opens the FIFO, reads one fix and closes it again, then sleeps.
// Like a receiver, the replay keeps talking meanwhile: a burst with nobody
// listening is dropped. The write end is closed as soon as the reader goes,
// so the pipe's unread rest is discarded and never reaches the next cycle.
//
// Control: "pause", "resume" and "cut" lines on standard input, or SIGUSR1
// (pause) and SIGUSR2 (resume). Paused, the receiver is silent: a reader
// waits and the fix goes stale. Cut, every reader gets end-of-file at once:
// the daemon publishes an empty fix.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "burst.h"
#include "device_path.h"

namespace {

const char kUsage[] =
    "usage: nmea-replay [--rate BURSTS_PER_SECOND] [--once] [--feed FIFO]\n"
    "                   [--after-line FIX_LINE] FILE\n"
    "  Plays FILE into the GPS feed ($SELVARO_ROOT/var/run/gpsfeed unless --feed),\n"
    "  one second of sentences per tick (--rate 1), from the start again at the\n"
    "  end (not with --once). Standard input takes the lines pause, resume, cut\n"
    "  and quit; SIGUSR1 pauses and SIGUSR2 resumes. --after-line: start with\n"
    "  the first second after that fix line's date and time (a track's last\n"
    "  line), or from the start when the file has none.\n";

enum class Mode { kPlay, kPause, kCut };

volatile sig_atomic_t g_pause_signal = 0;
volatile sig_atomic_t g_resume_signal = 0;
volatile sig_atomic_t g_stop_signal = 0;

void on_signal(int sig) {
  if (sig == SIGUSR1) g_pause_signal = 1;
  else if (sig == SIGUSR2) g_resume_signal = 1;
  else g_stop_signal = 1;
}

struct Options {
  double rate = 1;
  bool once = false;
  std::string feed;
  std::string file;
  double after = -1;  // burst_moment to start after; -1: from the start
};

bool parse_args(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rate" && i + 1 < argc) {
      char* end = nullptr;
      o.rate = std::strtod(argv[++i], &end);
      if (*end != '\0' || !(o.rate >= 0.01 && o.rate <= 1000)) return false;
    } else if (a == "--once") {
      o.once = true;
    } else if (a == "--after-line" && i + 1 < argc) {
      o.after = fix_line_moment(argv[++i]);
    } else if (a == "--feed" && i + 1 < argc) {
      o.feed = argv[++i];
    } else if (!a.empty() && a[0] != '-' && o.file.empty()) {
      o.file = a;
    } else {
      return false;
    }
  }
  return !o.file.empty();
}

double now_s() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// The FIFO's write end, opened only while a reader is there.
class Feed {
 public:
  explicit Feed(std::string path) : path_(std::move(path)) {}
  ~Feed() { close(); }

  int fd() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // True when a reader holds the FIFO open (it may be waiting in its open).
  bool connect() {
    if (fd_ >= 0) return true;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0) {
      warned_ = false;
      return true;
    }
    if (errno != ENXIO && !warned_) {
      std::printf("nmea-replay: cannot open %s: %s\n", path_.c_str(), std::strerror(errno));
      warned_ = true;
    }
    return false;
  }
  // Sends a burst to the reader, or drops it when there is none.
  void send(const std::string& burst) {
    if (!connect()) return;
    std::size_t done = 0;
    while (done < burst.size()) {
      ssize_t n = ::write(fd_, burst.data() + done, burst.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // EPIPE: the reader left; EAGAIN: it does not read, the pipe is full.
      if (n < 0 && errno == EPIPE) close();
      return;
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool warned_ = false;
};

bool prepare_fifo(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISFIFO(st.st_mode)) return true;
    std::fprintf(stderr, "nmea-replay: %s is not a FIFO\n", path.c_str());
    return false;
  }
  if (errno == ENOENT && mkfifo(path.c_str(), 0644) == 0) return true;
  std::fprintf(stderr, "nmea-replay: cannot create the FIFO %s: %s\n", path.c_str(),
               std::strerror(errno));
  return false;
}

const char* mode_name(Mode m) {
  switch (m) {
    case Mode::kPlay: return "playing";
    case Mode::kPause: return "paused: the receiver is silent";
    case Mode::kCut: return "cut: every read of the feed ends at once";
  }
  return "";
}

// Standard input, line by line; ignored once it ends.
class Commands {
 public:
  int fd() const { return open_ ? 0 : -1; }
  // Reads what is there; returns false on "quit". Mode changes go to mode.
  bool read(Mode& mode) {
    char buf[256];
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n <= 0) {
      if (n == 0 || errno != EINTR) open_ = false;
      return true;
    }
    text_.append(buf, static_cast<std::size_t>(n));
    std::string::size_type nl;
    while ((nl = text_.find('\n')) != std::string::npos) {
      std::string word = text_.substr(0, nl);
      text_.erase(0, nl + 1);
      while (!word.empty() && (word.back() == '\r' || word.back() == ' ')) word.pop_back();
      if (word == "pause") mode = Mode::kPause;
      else if (word == "resume" || word == "play") mode = Mode::kPlay;
      else if (word == "cut") mode = Mode::kCut;
      else if (word == "quit") return false;
      else if (!word.empty()) std::printf("nmea-replay: unknown command \"%s\"\n", word.c_str());
    }
    if (text_.size() > 1024) text_.clear();
    return true;
  }

 private:
  bool open_ = true;
  std::string text_;
};

void install_signals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // Started in the background from a terminal, reading it must not stop us:
  // the read fails instead, and commands are then taken by signal only.
  signal(SIGTTIN, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Options o;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!parse_args(argc, argv, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (o.feed.empty()) o.feed = device_path("/var/run/gpsfeed").c_str();
  BurstReader reader;
  if (!reader.open(o.file)) {
    std::fprintf(stderr, "nmea-replay: cannot read %s\n", o.file.c_str());
    return 1;
  }
  // Continuing a recorded track: its time must not jump back.
  std::string first;
  if (o.after >= 0) {
    while (reader.next(first) && burst_moment(first) <= o.after) first.clear();
    if (first.empty()) {
      std::printf("nmea-replay: %s holds nothing after the given fix; from the start\n",
                  o.file.c_str());
      reader.rewind();
    }
  }
  if (!prepare_fifo(o.feed)) return 1;
  install_signals();

  Feed feed(o.feed);
  Commands commands;
  Mode mode = Mode::kPlay;
  const double period = 1.0 / o.rate;
  double due = now_s();
  long sent = 0;
  std::printf("nmea-replay: playing %s into %s, %g burst(s) per second\n", o.file.c_str(),
              o.feed.c_str(), o.rate);
  while (!g_stop_signal) {
    Mode before = mode;
    if (g_pause_signal) mode = Mode::kPause, g_pause_signal = 0;
    if (g_resume_signal) mode = Mode::kPlay, g_resume_signal = 0;

    // Wait for the next tick, watching the reader (it may leave) and stdin.
    double wait = mode == Mode::kPlay ? due - now_s() : 0.1;
    struct pollfd fds[2] = {{feed.fd(), 0, 0}, {commands.fd(), POLLIN, 0}};
    int ms = wait <= 0 ? 0 : static_cast<int>(std::ceil(std::fmin(wait, 0.1) * 1000));
    if (poll(fds, 2, ms) > 0) {
      if (fds[0].revents & (POLLERR | POLLHUP)) feed.close();
      if ((fds[1].revents & (POLLIN | POLLHUP)) && !commands.read(mode)) break;
    }
    if (mode != before) {
      std::printf("nmea-replay: %s\n", mode_name(mode));
      if (mode != Mode::kPlay) feed.close();
      if (mode == Mode::kPlay) due = now_s();
    }
    if (mode == Mode::kCut) {
      // Let a waiting reader through its open, then end its read at once.
      if (feed.connect()) feed.close();
      continue;
    }
    if (mode != Mode::kPlay || now_s() < due) continue;

    std::string burst;
    if (!first.empty()) {
      burst.swap(first);
    } else if (!reader.next(burst)) {
      if (!reader.saw_fix_sentence()) {
        std::fprintf(stderr, "nmea-replay: %s holds no RMC or GGA sentence\n", o.file.c_str());
        return 1;
      }
      if (o.once) break;
      std::printf("nmea-replay: end of %s after %ld bursts; from the start again\n",
                  o.file.c_str(), sent);
      reader.rewind();
      continue;
    }
    feed.send(burst);
    ++sent;
    due += period;
    // After a stop (suspended, stopped by a debugger) go on from now instead
    // of sending every missed burst at once.
    if (due < now_s() - 1) due = now_s();
  }
  return 0;
}

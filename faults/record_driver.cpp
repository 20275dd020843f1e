// The daemon's loop without its two-second pause, each turn fed with the
// next fix of a numbered run (see stress_feed.h), so that the stress tests
// can stop it at any moment of a batch many times a second:
//   record_driver RUN TURNS PAUSE_MICROSECONDS     (TURNS 0: for ever)
// It runs daemon_turn as selvarod does; only the feed is a regular file
// that it rewrites before each turn. SIGTERM ends it after the turn under
// way; it then prints "turns N". It prints "ready" once it is about to
// start its first turn: a sanitizer build takes a quarter of a second to get
// there, so a test that kills it must wait for that line first.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "device_path.h"
#include "recorder.h"
#include "stress_feed.h"

namespace {

volatile sig_atomic_t stop = 0;

void on_term(int) { stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: record_driver RUN TURNS PAUSE_MICROSECONDS\n");
    return 2;
  }
  const int run = std::atoi(argv[1]);
  const long turns = std::atol(argv[2]);
  const long pause = std::atol(argv[3]);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  static DaemonState state;
  daemon_start(state, nullptr);
  signal(SIGTERM, on_term);
  const DevicePath feed = device_path("/var/run/gpsfeed");
  std::printf("ready\n");
  long seq = 0;
  for (; !stop && (turns == 0 || seq < turns); ++seq) {
    const std::string text = stress_sentences(run, seq);
    const int fd = open(feed, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return 3;
    close(fd);
    if (daemon_turn(state) != 0) return 1;
    if (pause > 0) usleep(static_cast<useconds_t>(pause));
  }
  std::printf("turns %ld\n", seq);
  return 0;
}

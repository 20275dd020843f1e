// selvarod: the GPS daemon. Publishes the latest fix every turn and records
// fixes while the recording flag file exists. No options, no configuration;
// stopped by killall from the suspend script.
#include <signal.h>
#include <time.h>

#include <cstdio>

#include "recorder.h"

namespace {

void pause_two_seconds() {
  struct timespec left = {2, 0};
  while (nanosleep(&left, &left) != 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The power-event scripts start us with their own output, often a pipe
  // whose reader is long gone: a lost message must not end the recording.
  signal(SIGPIPE, SIG_IGN);
  // Output usually goes to a file or a pipe: one line at a time.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  static DaemonState state;
  daemon_start(state, argc > 0 ? argv[0] : nullptr);
  for (;;) {
    if (daemon_turn(state) != 0) return 1;
    pause_two_seconds();
  }
}

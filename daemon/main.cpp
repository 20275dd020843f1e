// selvarod: the GPS daemon. Publishes the latest fix every turn and records
// fixes while the recording flag file exists. No options, no configuration;
// stopped by killall from the suspend script.
#include <signal.h>
#include <time.h>

#include <cstdio>

#include "recorder.h"
#include "program_info.h"

namespace {

void pause_two_seconds() {
  struct timespec left = {2, 0};
  while (nanosleep(&left, &left) != 0) {
  }
}

const char kHelp[] =
    "usage: selvarod [--version | --help]\n"
    "The GPS daemon: reads NMEA from /var/run/gpsfeed (else /dev/gpsdata),\n"
    "writes the latest fix to /var/run/selvarod.actual every turn and, while\n"
    "/mnt/sdcard/selvaro/recording exists, appends fixes to\n"
    "/mnt/sdcard/selvaro/tracks/current.svt. It runs until it is killed.\n"
    "Exit status 1 without a GPS source.\n";

}  // namespace

int main(int argc, char** argv) {
  const int answered = answer_version_or_help(argc, argv, "selvarod", kHelp);
  if (answered >= 0) return answered;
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

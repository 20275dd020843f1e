// selvaro: the altimeter. Takes no options; its invocation name goes into
// the suspend script. Ends with status 0 through "Return to TomTom".
#include "battery.h"
#include "main_loop.h"
#include "touch.h"
#include "program_info.h"

namespace {

// Help text handed to answer_version_or_help with the program name; its variable lines match what
// read_app_settings reads.
const char kHelp[] =
    "usage: selvaro [--version | --help]\n"
    "The altimeter screen on the device's framebuffer and touchscreen; it\n"
    "starts the GPS daemon through /mnt/sdcard/selvaro/start_selvarod.\n"
    "Settings come from the environment (selvaro.sh sets them from the card):\n"
    "  METRICS=B        feet, mph and miles (else metres, km/h and km)\n"
    "  COORDSYS=UTM     UTM grid coordinates (else degrees, minutes, seconds)\n"
    "  CORRECTIONABS=N  metres added to every altitude shown\n"
    "  CORRECTIONSIGN=- turns the correction round\n"
    "  UTCOFFSET=+H:MM  local time instead of UTC\n"
    "Exit status 0 after \"Return to TomTom\"; 1 without a touchscreen.\n";

}  // namespace

int main(int argc, char** argv) {
  // A result of 0 or more is returned at once as the exit status; only a negative one goes on to
  // start the altimeter.
  const int answered = answer_version_or_help(argc, argv, "selvaro", kHelp);
  if (answered >= 0) return answered;
  BatteryMonitor battery;
  LoopState state;
  // The loop state keeps a pointer to this monitor, which lives in main's frame until after
  // shut_down.
  state.battery = &battery;
  // The invocation name falls back to "selvaro" when argc is 0 and argv[0] cannot be used.
  const AppSettings settings = start_up(argc > 0 ? argv[0] : "selvaro", state);
  // Every pass returning 0 asks for another; any other value ends the loop.
  while (main_loop_pass(state, settings) == 0) {
  }
  // Touch events still queued are read away before shut_down.
  drain_input(touch_fd);
  shut_down(state);
  return 0;
}

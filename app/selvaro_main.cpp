// selvaro: the altimeter. Takes no options; its invocation name goes into
// the suspend script. Ends with status 0 through "Return to TomTom".
#include "battery.h"
#include "main_loop.h"
#include "touch.h"

int main(int argc, char** argv) {
  BatteryMonitor battery;
  LoopState state;
  state.battery = &battery;
  const AppSettings settings = start_up(argc > 0 ? argv[0] : "selvaro", state);
  while (main_loop_pass(state, settings) == 0) {
  }
  drain_input(touch_fd);
  shut_down(state);
  return 0;
}

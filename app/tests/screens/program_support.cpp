#include "program_support.h"

#include <stdexcept>

#include "font.h"
#include "screen_support.h"
#include "touch_standin.h"

SelvaroRun::SelvaroRun(TempRoot& root) : root_(root) {
  prepare_device_standins(root_);
  root_.mkdirs("/mnt/sdcard/selvaro/tracks");
  root_.write_file("/mnt/sdcard/selvaro/start_selvarod",
                   "#!/bin/sh\nls -l /proc/$$/fd > \"$SELVARO_ROOT/fds-at-start\"\n", 0755);
}

SelvaroRun::~SelvaroRun() = default;

void SelvaroRun::start() {
  process_ = std::make_unique<Process>(program_path("selvaro"), std::vector<std::string>{"selvaro"});
  // Readiness is judged from the output text alone. After 10000 ms the test fails with everything
  // printed so far.
  if (!wait_until([&] { return process_->out().find("done flushing queue") != std::string::npos; },
                  10000)) {
    throw std::runtime_error("selvaro did not open the touchscreen: " + process_->out());
  }
}

bool SelvaroRun::no_signal_showing() const {
  return shows_text(screen(), font32x32, "NO SIGNAL", 16, 60, 0xffff);
}

void SelvaroRun::touch(int pressure, int x, int y) {
  const TouchSample sample = {static_cast<int16_t>(pressure), static_cast<int16_t>(x),
                              static_cast<int16_t>(y), 0};
  if (ts_standin_send(&sample, 1, 5000) != 0) throw std::runtime_error("touch not delivered");
}

int SelvaroRun::passes() const {
  const std::string out = process_->out();
  int n = 0;
  // Each main-screen pass prints one of these two lines, so counting every occurrence in the whole
  // output gives the passes drawn so far.
  for (const char* line : {"No reference points\n", "Redraw ref1\n"}) {
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++n;
  }
  return n;
}

bool SelvaroRun::wait_passes(int n, int timeout_ms) const {
  // The target is based on the count taken now, so earlier passes don't count: with 4 passes seen
  // and n = 2, it waits for 6.
  const int target = passes() + n;
  return wait_until([&] { return passes() >= target; }, timeout_ms);
}

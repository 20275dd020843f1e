#include "program_support.h"

#include <stdexcept>

#include "font.h"
#include "screen_support.h"

SelvaroRun::SelvaroRun(TempRoot& root) : root_(root) {
  prepare_device_standins(root_);
  root_.mkdirs("/mnt/sdcard/selvaro/tracks");
  root_.write_file("/mnt/sdcard/selvaro/start_selvarod",
                   "#!/bin/sh\nls -l /proc/$$/fd > \"$SELVARO_ROOT/fds-at-start\"\n", 0755);
}

SelvaroRun::~SelvaroRun() = default;

void SelvaroRun::start() {
  process_ = std::make_unique<Process>(program_path("selvaro"), std::vector<std::string>{"selvaro"});
  if (!wait_until([&] { return process_->out().find("done flushing queue") != std::string::npos; },
                  10000)) {
    throw std::runtime_error("selvaro did not open the touchscreen: " + process_->out());
  }
}

bool SelvaroRun::no_signal_showing() const {
  return shows_text(screen(), font32x32, "NO SIGNAL", 16, 60, 0xffff);
}

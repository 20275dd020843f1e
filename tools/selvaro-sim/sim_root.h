// The simulator's device root: the folders and stand-ins the programs expect
// on the device, under one directory that SELVARO_ROOT points at.
//
//   dev/fb, dev/fb.geometry      black framebuffer file (fresh each start)
//   dev/ts                       touchscreen FIFO
//   dev/battery                  the battery driver's 8-byte record
//   var/run/gpsfeed              GPS feed FIFO (emptied of old files: a boot)
//   etc/rc.suspend, rc.resume, rc.boot   power-event scripts (kept)
//   mnt/sdcard/selvaro/tracks    the card; reference.svt copied when missing
//   mnt/sdcard/selvaro/start_selvarod   starts this build's daemon here
//   mnt/sdcard/selvaro/selvaro.sh, settings.sh, log.sh   the card's launcher,
//                                settings dialog and log (this build's copies)
//   mnt/sdcard/selvaro/selvaro, askbox   run this build's programs
//   log/                         what each program prints (this run only)
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct SimSetup {
  std::string root;       // absolute, no control characters
  std::string bin_dir;    // where selvarod is
  std::string reference;  // track copied to tracks/reference.svt when missing
  std::string card_scripts;  // the card's scripts (selvaro.sh, ...); empty: none
  bool portrait = false;  // a 240 x 320 panel instead of 320 x 240
  int battery_percent = 80;
  bool charging = false;
};

// Makes or repairs every piece and empties var/run and log/, as a boot
// would; the card's files (tracks, destination, bookmarks) and the
// power-event scripts are never overwritten. False with
// the reason in *error when a piece cannot be made.
bool prepare_sim_root(const SimSetup& setup, std::string* error);

// The start script: starts bin_dir/selvarod in the background with
// SELVARO_ROOT=root, unless a selvarod with that root runs already; notes
// what it did in root/log/start_selvarod.log.
std::string start_script_text(const std::string& root, const std::string& bin_dir);

// s as one word for sh, in single quotes.
std::string shell_quote(const std::string& s);

// The battery driver's record for a charge of percent (0..100).
void battery_record(int percent, bool charging, unsigned char (&out)[8]);
// Rewrites root/dev/battery in place; false when it cannot be written.
bool write_battery(const std::string& root, int percent, bool charging);

// Running selvarod processes whose SELVARO_ROOT is root.
std::vector<pid_t> daemons_on_root(const std::string& root);

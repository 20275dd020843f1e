/*
 * Keeps the daemon watchdog: each pass's fix timestamp is compared with two copies in LoopState,
 * one that is reset when the start script runs and one that never is. The start script is run
 * through the shell with its path quoted.
 */
#include "loop_state.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device_path.h"

namespace {

const char kStartScript[] = "/mnt/sdcard/selvaro/start_selvarod";
constexpr int kStallLimit = 5;  // passes after the first one that see it again

// The text in single quotes for the shell; a quote inside becomes '\''.
std::string shell_quote(const char* text) {
  // Example: ab'c becomes 'ab'\''c', which closes the quote, adds an escaped quote and reopens it.
  std::string quoted = "'";
  for (const char* p = text; *p; ++p) {
    if (*p == '\'') {
      quoted += "'\\''";
    } else {
      quoted += *p;
    }
  }
  quoted += '\'';
  return quoted;
}

}  // namespace

bool format_fix_timestamp(const FixRecord& fix, char* buf, int size) {
  const char* d = fix.date;
  const char* t = fix.utc_time;
  if (std::strlen(d) >= 6 && std::strlen(t) >= 6) {
    // The date is ddmmyy and the time hhmmss, so their characters are reordered into year, month,
    // day, then hour, minute, second.
    std::snprintf(buf, size, "20%c%c.%c%c.%c%c %c%c:%c%c:%c%cZ", d[4], d[5], d[2], d[3], d[0],
                  d[1], t[0], t[1], t[2], t[3], t[4], t[5]);
    return true;
  }
  std::snprintf(buf, size, "%s %s Z", d, t);
  return false;
}

int watchdog_check(LoopState& state, const char* date_time) {
  if (date_time == nullptr || date_time[0] == '\0') return 0;
  if (std::strncmp(date_time, state.seen_timestamp, sizeof state.seen_timestamp - 1) == 0) {
    if (state.unchanged_passes < INT_MAX) ++state.unchanged_passes;
  } else {
    std::snprintf(state.seen_timestamp, sizeof state.seen_timestamp, "%s", date_time);
    state.unchanged_passes = 0;
  }
  if (std::strncmp(date_time, state.last_timestamp, sizeof state.last_timestamp - 1) == 0) {
    // The first pass with a timestamp stores it; six more equal ones bring stall_count above
    // kStallLimit, and emptying last_timestamp makes the next timestamp count as new.
    if (++state.stall_count > kStallLimit) {
      state.stall_count = 0;
      state.last_timestamp[0] = '\0';
      run_start_script();
      return 1;
    }
    return 0;
  }
  std::snprintf(state.last_timestamp, sizeof state.last_timestamp, "%s", date_time);
  state.stall_count = 0;
  return 0;
}

bool fix_is_stale(const LoopState& state) { return state.unchanged_passes >= kStalePasses; }

int run_start_script() {
  DevicePath path = device_path(kStartScript);
  if (!path.ok()) return -1;
  // Our own lines must come before whatever the script prints.
  std::fflush(stdout);
  return std::system(shell_quote(path).c_str());
}

#include "settings.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device_path.h"
#include "fix_time.h"
#include "int_text.h"

namespace {

const char kStartScript[] = "/mnt/sdcard/selvaro/start_selvarod";
constexpr int kStallLimit = 5;  // passes after the first one that see it again

char first_char(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value[0] : '\0';
}

// The text in single quotes for the shell; a quote inside becomes '\''.
std::string shell_quote(const char* text) {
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

// At most 40 characters of a value, control bytes as "?", for a message
// that stays one line.
std::string printable(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0' && out.size() < 40; ++p) {
    out += static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f ? '?' : *p;
  }
  return out;
}

void read_utc_offset(AppSettings& s) {
  const char* value = std::getenv("UTCOFFSET");
  if (value == nullptr || value[0] == '\0') return;
  int minutes = 0;
  if (parse_utc_offset(value, &minutes)) {
    s.has_utc_offset = true;
    s.utc_offset_minutes = minutes;
    return;
  }
  std::fprintf(stderr,
               "selvaro: UTCOFFSET \"%s\" is not an offset such as +01:00 or -05:30; "
               "showing UTC\n",
               printable(value).c_str());
}

}  // namespace

AppSettings read_app_settings() {
  AppSettings s;
  s.grid_utm = first_char("COORDSYS") == 'U';
  const char* correction = std::getenv("CORRECTIONABS");
  s.altitude_correction =
      correction != nullptr
          ? std::clamp(saturating_int(correction), -kMaxAltitudeCorrection, kMaxAltitudeCorrection)
          : 0;
  if (first_char("CORRECTIONSIGN") == '-') s.altitude_correction = -s.altitude_correction;
  std::snprintf(s.units, sizeof s.units, "%s", first_char("METRICS") == 'B' ? "B" : "M");
  read_utc_offset(s);
  return s;
}

bool format_fix_timestamp(const FixRecord& fix, char* buf, int size) {
  const char* d = fix.date;
  const char* t = fix.utc_time;
  if (std::strlen(d) >= 6 && std::strlen(t) >= 6) {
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

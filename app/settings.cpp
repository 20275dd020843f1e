/*
 * Builds the AppSettings from environment variables. Single-letter switches are taken from the
 * first character of a value. The altitude correction is parsed with saturation and clamped before
 * its sign is applied. The UTC offset is parsed last; a value it cannot read is reported on
 * standard error and ignored.
 */
#include "settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fix_time.h"
#include "int_text.h"
#include "trip_stats.h"

namespace {

char first_char(const char* name) {
  const char* value = std::getenv(name);
  // An unset or empty variable gives '\0', which matches none of the switch letters.
  return value != nullptr ? value[0] : '\0';
}

// At most 40 characters of a value, control bytes as "?", for a message
// that stays one line.
std::string printable(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0' && out.size() < 40; ++p) {
    // The unsigned cast keeps bytes above 0x7f from comparing as negative, so they are kept rather
    // than taken as control bytes.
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
  // The sign is applied after clamping, so the range is the same either way.
  if (first_char("CORRECTIONSIGN") == '-') s.altitude_correction = -s.altitude_correction;
  // One letter plus the terminator fills the two-byte field.
  std::snprintf(s.units, sizeof s.units, "%s", first_char("METRICS") == 'B' ? "B" : "M");
  read_utc_offset(s);
  return s;
}

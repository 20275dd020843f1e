// The altimeter's settings: five environment variables, read once.
#pragma once

struct AppSettings {
  bool grid_utm = false;          // COORDSYS starts with "U": UTM, else DMS
  int altitude_correction = 0;    // metres added to the altitude field
  char units[2] = "M";            // "B" imperial (METRICS starts with "B"), else "M"
  bool has_utc_offset = false;    // UTCOFFSET given: local time, no "Z"
  int utc_offset_minutes = 0;     // east of Greenwich
};

// Reads COORDSYS, CORRECTIONABS, CORRECTIONSIGN and METRICS in that order.
// Only the first character of COORDSYS, CORRECTIONSIGN and METRICS counts,
// case-sensitively. CORRECTIONABS is a decimal integer (leading blanks, an
// optional sign, digits up to the first non-digit; none reads as 0), clamped
// to +-kMaxAltitudeCorrection; a CORRECTIONSIGN starting with "-" negates it.
// Then UTCOFFSET (parse_utc_offset in fix_time.h): a value it cannot read
// is ignored with one line on standard error; an empty one is no offset.
AppSettings read_app_settings();

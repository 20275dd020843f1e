// A position read from the receiver's NMEA texts (ddmm.mmmm / dddmm.mmmm
// and a hemisphere letter), as degrees, minutes and single-precision
// seconds. Written out as DMS text or signed decimal degrees.
#pragma once

#include <cstdint>

struct Position {
  int32_t lat_deg = 0;    // 0..90
  int32_t lat_min = 0;    // 0..59
  int32_t lon_deg = 0;    // 0..180
  int32_t lon_min = 0;    // 0..59
  float lat_sec = 0;
  float lon_sec = 0;
  int32_t lat_south = 0;  // 0 north, -1 south
  int32_t lon_west = 0;   // 0 east, -1 west
  int32_t valid = 0;      // 1 when both halves were read

  void clear();
  // From fix-record fields 2 to 5 (or the destination's four words).
  void set_from_fix(const char* latitude, const char* lat_hemisphere, const char* longitude,
                    const char* lon_hemisphere);
  // "045\xF830'07.4\"N" and "007\xF830'30.0\"E"; buffers of at least 14
  // bytes. -1 when not valid (lat_text emptied, lon_text untouched).
  int format_dms(char* lat_text, char* lon_text) const;
  // Signed decimal degrees, north and east positive; -1 when not valid.
  int to_degrees(double* lat, double* lon) const;
};

// Inner steps, exposed for tests.
int parse_nmea_angle(const char* angle, const char* hemisphere, int32_t* deg, int32_t* min,
                     float* sec, int32_t* sign_flag);
void format_dms_angle(char* out, int deg, int min, float sec);
double dms_to_degrees(int deg, int min, float sec, int sign_flag);

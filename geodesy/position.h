// A position read from the receiver's NMEA texts (ddmm.mmmm / dddmm.mmmm
// and a hemisphere letter), as degrees, minutes and single-precision
// seconds. Written out as DMS text or signed decimal degrees.
//
// Reading an angle text: leading white space is skipped, then digits with
// at most one point form the number; reading stops at any other character.
// A text that starts with anything else (letters, a sign) holds no number
// and reads as 0. A number of more than 31 characters, or whose integer
// part does not fit an int32 (40 digits, say), is no angle: it reads as
// zeros and the half is invalid.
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

// DMS text of one angle without the hemisphere letter: at most 12
// characters, so out needs 13 bytes. Degrees beyond 999 (only from texts
// that are no angles) are cut at 12 characters rather than overflow.
constexpr int kDmsAngleSize = 13;

// Inner steps, exposed for tests.
// 0, or -1 for an empty text or hemisphere (nothing stored), a text that is
// no angle (zeros stored), or a hemisphere byte other than N, S, E, W
// (degrees, minutes and seconds stored, the sign flag not).
int parse_nmea_angle(const char* angle, const char* hemisphere, int32_t* deg, int32_t* min,
                     float* sec, int32_t* sign_flag);
// The number part of parse_nmea_angle, for readouts that show an angle
// field without its hemisphere: 0, or -1 with zeros for a text that is no
// angle. A text without a number gives zeros and 0.
int read_nmea_angle(const char* angle, int32_t* deg, int32_t* min, float* sec);
void format_dms_angle(char* out, int deg, int min, float sec);
double dms_to_degrees(int deg, int min, float sec, int sign_flag);

#include "position.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The seconds here and the projection in utm.cpp round at every step the
// readouts were made with; x87 excess precision would change the last digit.
#if FLT_EVAL_METHOD != 0 && FLT_EVAL_METHOD != 1
#error "build with SSE (or soft-float) arithmetic: -mfpmath=sse -msse2"
#endif

namespace {

// The fix record holds at most 19 characters; anything near this long is
// no angle.
constexpr int kNumberMax = 32;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The number at the start of an angle text: its leading integer v and the
// whole of it as a float f. Only digits and one point are read, so "inf",
// "nan", hex and exponents never become numbers. False when the text is no
// angle (too long, or v beyond int32).
bool read_number(const char* text, long* v, float* f) {
  *v = 0;
  *f = 0.0f;
  const char* p = text;
  while (is_space(*p)) ++p;
  const char* start = p;
  while (is_digit(*p)) ++p;
  if (*p == '.') {
    ++p;
    while (is_digit(*p)) ++p;
  }
  const long length = p - start;
  if (length == 0) return true;  // no number: zeros
  if (length >= kNumberMax) return false;
  char number[kNumberMax];
  std::memcpy(number, start, static_cast<size_t>(length));
  number[length] = '\0';

  const int saved_errno = errno;
  errno = 0;
  // strtol saturates at LONG_MAX and sets ERANGE; either way, and any value
  // past INT32_MAX, is too large for the int32 degrees.
  const long integer = std::strtol(number, nullptr, 10);
  const bool fits = errno != ERANGE && integer <= INT32_MAX;
  errno = saved_errno;
  if (!fits) return false;
  *v = integer;
  *f = std::strtof(number, nullptr);
  return true;
}

// "%03d\xF8%02d'%04.1f\"" plus the letter, cut to the 14 bytes callers own.
void format_half(char* out, int deg, int min, float sec, char letter) {
  char angle[kDmsAngleSize];
  format_dms_angle(angle, deg, min, sec);
  std::snprintf(out, kDmsAngleSize + 1, "%s%c", angle, letter);
}

}  // namespace

int read_nmea_angle(const char* angle, int32_t* deg, int32_t* min, float* sec) {
  long v = 0;
  float f = 0.0f;
  const bool ok = read_number(angle, &v, &f);
  // f - v in single precision: the fraction of the minute keeps only the
  // float's accuracy (4530.1234 gives 7.4121 seconds, not 7.404).
  const float whole = static_cast<float>(v);
  const float fraction = f - whole;
  *sec = static_cast<float>(static_cast<double>(fraction) * 60.0);
  *min = static_cast<int32_t>(v % 100);
  *deg = static_cast<int32_t>(v / 100);
  return ok ? 0 : -1;
}

int parse_nmea_angle(const char* angle, const char* hemisphere, int32_t* deg, int32_t* min,
                     float* sec, int32_t* sign_flag) {
  if (angle[0] == '\0' || hemisphere[0] == '\0') return -1;
  if (read_nmea_angle(angle, deg, min, sec) != 0) return -1;
  // Only the first byte counts, and it is not checked against the axis.
  switch (hemisphere[0]) {
    case 'N':
    case 'E':
      *sign_flag = 0;
      return 0;
    case 'S':
    case 'W':
      *sign_flag = -1;
      return 0;
    default:
      return -1;
  }
}

void format_dms_angle(char* out, int deg, int min, float sec) {
  // The degree byte stands where a blank would: after the degrees, however
  // many digits they have. Seconds round in the formatting alone, so 59.95
  // prints as 60.0 with no carry.
  std::snprintf(out, kDmsAngleSize, "%03d\xF8%02d'%04.1f\"", deg, min, static_cast<double>(sec));
}

double dms_to_degrees(int deg, int min, float sec, int sign_flag) {
  const double degrees = (static_cast<double>(deg) + static_cast<double>(min) / 60.0) +
                         static_cast<double>(sec) / 3600.0;
  return sign_flag != 0 ? -degrees : degrees;
}

void Position::clear() { *this = Position{}; }

void Position::set_from_fix(const char* latitude, const char* lat_hemisphere,
                            const char* longitude, const char* lon_hemisphere) {
  clear();
  valid = 1;
  // Both halves are read even when the first fails.
  if (parse_nmea_angle(latitude, lat_hemisphere, &lat_deg, &lat_min, &lat_sec, &lat_south) != 0)
    valid = 0;
  if (parse_nmea_angle(longitude, lon_hemisphere, &lon_deg, &lon_min, &lon_sec, &lon_west) != 0)
    valid = 0;
}

int Position::format_dms(char* lat_text, char* lon_text) const {
  if (valid == 0) {
    lat_text[0] = '\0';
    return -1;
  }
  format_half(lat_text, lat_deg, lat_min, lat_sec, lat_south != 0 ? 'S' : 'N');
  format_half(lon_text, lon_deg, lon_min, lon_sec, lon_west != 0 ? 'W' : 'E');
  return 0;
}

int Position::to_degrees(double* lat, double* lon) const {
  if (valid == 0) return -1;
  *lat = dms_to_degrees(lat_deg, lat_min, lat_sec, lat_south);
  *lon = dms_to_degrees(lon_deg, lon_min, lon_sec, lon_west);
  return 0;
}

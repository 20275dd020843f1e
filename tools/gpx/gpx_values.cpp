/*
 * Converts numbers, times and angles between the text of fix lines and the text of GPX. Decimals
 * keep their count of digits after the point, so format_decimal can write them back at the
 * precision they were read with. Times pass through UtcTime, which keeps the fraction of a second
 * as text so it is never rounded; utc_seconds and utc_from_seconds convert to and from a count of
 * seconds since 1970 with the civil-date helpers. NMEA angles are read into signed degrees by the
 * rule degrees * 100 + minutes, and written back with one rounding in units of the last digit of
 * the minutes.
 */
#include "gpx_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "civil_date.h"

namespace {

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly n digits at p into *value.
bool take_digits(const char*& p, int n, int* value) {
  int v = 0;
  for (int i = 0; i < n; ++i) {
    if (!is_digit(p[i])) return false;
    v = v * 10 + (p[i] - '0');
  }
  p += n;
  *value = v;
  return true;
}

// A leap second (60) is refused. The limit on the day comes from days_in_month, so 29 February
// passes only in a leap year.
bool valid_utc(const UtcTime& t) {
  return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= days_in_month(t.year, t.month) && t.hour >= 0 && t.hour <= 23 &&
         t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

// The date of a day count from 1970-01-01; exact for every year we accept.
void date_of_day(long long days, UtcTime* t) {
  long long year = 0;
  civil_from_days(days, &year, &t->month, &t->day);
  t->year = static_cast<int>(year);
}

// Copies up to 9 fraction digits after a point at p; advances past all of them.
bool take_fraction(const char*& p, char* fraction) {
  fraction[0] = '\0';
  if (*p != '.') return true;
  ++p;
  if (!is_digit(*p)) return false;
  int n = 0;
  for (; is_digit(*p); ++p) {
    if (n < 9) fraction[n++] = *p;
  }
  fraction[n] = '\0';
  return true;
}

// Every power up to 1e22 is an exact double, which exact_decimal relies on.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The value of a checked decimal text with few digits, without strtod: the
// digits as an integer below 2^53 and a power of ten up to 1e22 are both
// exact, so their quotient is the correctly rounded value, as strtod's is.
bool exact_decimal(const char* begin, const char* end, int decimals, double* value) {
  if (decimals > 22) return false;
  bool negative = false;
  if (*begin == '+' || *begin == '-') negative = *begin++ == '-';
  long long digits = 0;
  for (const char* p = begin; p < end; ++p) {
    if (*p == '.') continue;
    // Stops before digits * 10 could pass 2^53, where integers are no longer exact; the caller
    // then falls back to strtod.
    if (digits >= (1LL << 53) / 10) return false;
    digits = digits * 10 + (*p - '0');
  }
  const double v = static_cast<double>(digits) / kPow10[decimals];
  *value = negative ? -v : v;
  return true;
}

}  // namespace

bool parse_decimal(const char* text, Decimal* out) {
  const char* begin = text;
  while (is_xml_space(*begin)) ++begin;
  const char* end = begin + std::strlen(begin);
  while (end > begin && is_xml_space(end[-1])) --end;

  const char* p = begin;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  int decimals = 0;
  // At least one digit is needed on either side of the point, so "5." and ".5" pass while "." and
  // "+" fail. An exponent or a blank inside the text stops p short of end.
  for (; p < end && is_digit(*p); ++p) ++digits;
  if (p < end && *p == '.') {
    for (++p; p < end && is_digit(*p); ++p) ++decimals;
  }
  if (p != end || digits + decimals == 0) return false;

  double value;
  // strtod starts at begin and must stop exactly at end. It stops at the trimmed trailing blanks,
  // and the finiteness check refuses overflow. *out is left untouched on every failure.
  if (!exact_decimal(begin, end, decimals, &value)) {
    char* stop = nullptr;
    value = std::strtod(begin, &stop);
    if (stop != end || !std::isfinite(value)) return false;
  }
  out->present = true;
  out->value = value;
  out->decimals = decimals;
  return true;
}

int format_decimal(double value, int decimals, char* buf, std::size_t size) {
  if (decimals < 0) decimals = 0;
  if (decimals > 12) decimals = 12;
  // Rounding value * 10^decimals to a whole number gives %f's digits unless
  // the product is within its own rounding error of a tie; printing that
  // number is much cheaper than %f, which stays for the near-ties.
  const double scaled = value * kPow10[decimals];
  const double whole = std::nearbyint(scaled);
  // The band around a tie is 1e-3 of a unit in the last place, and the 4e12 bound keeps whole well
  // inside long long. Example: 12.3456 with 2 decimals scales to 1234.56 and rounds to 1235, which
  // is written as "12.35". A value that rounds to zero has units 0 and gets no sign.
  if (std::fabs(std::fabs(scaled - whole) - 0.5) > 1e-3 && std::fabs(whole) < 4.0e12) {
    const long long units = static_cast<long long>(whole);
    unsigned long long mag = static_cast<unsigned long long>(units < 0 ? -units : units);
    char text[40];
    char* p = text + sizeof text;
    for (int i = 0; i < decimals; ++i, mag /= 10) *--p = static_cast<char>('0' + mag % 10);
    if (decimals > 0) *--p = '.';
    do {
      *--p = static_cast<char>('0' + mag % 10);
      mag /= 10;
    } while (mag > 0);
    if (units < 0) *--p = '-';
    const std::size_t n = static_cast<std::size_t>(text + sizeof text - p);
    // n must be below size to leave room for the terminator.
    if (n >= size) return -1;
    std::memcpy(buf, p, n);
    buf[n] = '\0';
    return static_cast<int>(n);
  }
  const int n = std::snprintf(buf, size, "%.*f", decimals, value);
  if (n < 0 || static_cast<std::size_t>(n) >= size) return -1;
  // "-0.00" is zero; the sign would only confuse the readers of the file.
  if (buf[0] == '-' && std::strspn(buf + 1, "0.") == static_cast<std::size_t>(n - 1)) {
    std::memmove(buf, buf + 1, static_cast<std::size_t>(n));
    return n - 1;
  }
  return n;
}

// The date is read as day, month and two-digit year, with the year taken as 2000 + yy, and the
// whole text must be used. Example: "150607" and "134507.25" give 2007-06-15 13:45:07 with
// fraction "25". *out is left untouched on failure.
bool utc_from_nmea(const char* date, const char* time, UtcTime* out) {
  UtcTime t;
  const char* d = date;
  int yy = 0;
  if (!take_digits(d, 2, &t.day) || !take_digits(d, 2, &t.month) || !take_digits(d, 2, &yy) ||
      *d != '\0') {
    return false;
  }
  t.year = 2000 + yy;
  const char* p = time;
  if (!take_digits(p, 2, &t.hour) || !take_digits(p, 2, &t.minute) ||
      !take_digits(p, 2, &t.second) || !take_fraction(p, t.fraction) || *p != '\0') {
    return false;
  }
  if (!valid_utc(t)) return false;
  *out = t;
  return true;
}

double utc_seconds(const UtcTime& t) {
  double fraction = 0;
  double weight = 0.1;
  // Each fraction digit is weighted by its place: "25" gives 0.2 + 0.05. The whole seconds are
  // added up in long long first, so only the final sum is rounded to double.
  for (const char* f = t.fraction; *f != '\0'; ++f, weight /= 10) fraction += (*f - '0') * weight;
  const long long whole = days_from_civil<long long>(t.year, t.month, t.day) * 86400LL +
                          t.hour * 3600 + t.minute * 60 + t.second;
  return static_cast<double>(whole) + fraction;
}

UtcTime utc_from_seconds(long long seconds) {
  UtcTime t;
  // Floor division makes negative counts land on the day before. Example: -1 gives day -1 and
  // in_day 86399, which is 1969-12-31 23:59:59.
  long long days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const int in_day = static_cast<int>(seconds - days * 86400);
  date_of_day(days, &t);
  t.hour = in_day / 3600;
  t.minute = in_day / 60 % 60;
  t.second = in_day % 60;
  return t;
}

int format_iso8601(const UtcTime& t, char* buf, std::size_t size) {
  // Written digit by digit: one per point of a long track, %d is costly.
  char text[40];
  char* p = text;
  auto put = [&p](int value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) p[i] = static_cast<char>('0' + value % 10);
    p += digits;
  };
  put(t.year, 4);
  *p++ = '-';
  put(t.month, 2);
  *p++ = '-';
  put(t.day, 2);
  *p++ = 'T';
  put(t.hour, 2);
  *p++ = ':';
  put(t.minute, 2);
  *p++ = ':';
  put(t.second, 2);
  // The fraction is written as it was stored, with at most nine digits. The longest result, about
  // 30 characters, fits text.
  if (t.fraction[0] != '\0') {
    *p++ = '.';
    for (const char* f = t.fraction; *f != '\0' && f < t.fraction + 9; ++f) *p++ = *f;
  }
  *p++ = 'Z';
  const std::size_t n = static_cast<std::size_t>(p - text);
  if (n >= size) return -1;
  std::memcpy(buf, text, n);
  buf[n] = '\0';
  return static_cast<int>(n);
}

bool parse_iso8601(const char* text, UtcTime* out) {
  const char* p = text;
  while (is_xml_space(*p)) ++p;
  UtcTime t;
  // || stops at the first failed take, so no '*p++' test runs past a mismatch or past the
  // terminator.
  if (!take_digits(p, 4, &t.year) || *p++ != '-' || !take_digits(p, 2, &t.month) ||
      *p++ != '-' || !take_digits(p, 2, &t.day) || *p++ != 'T' || !take_digits(p, 2, &t.hour) ||
      *p++ != ':' || !take_digits(p, 2, &t.minute) || *p++ != ':' ||
      !take_digits(p, 2, &t.second) || !take_fraction(p, t.fraction)) {
    return false;
  }
  int offset_minutes = 0;
  if (*p == 'Z') {
    ++p;
  } else if (*p == '+' || *p == '-') {
    const int sign = *p++ == '-' ? -1 : 1;
    int oh = 0;
    int om = 0;
    // Offsets up to 14:59 either way are accepted. The local fields are checked by valid_utc
    // before they are shifted.
    if (!take_digits(p, 2, &oh) || *p++ != ':' || !take_digits(p, 2, &om) || oh > 14 ||
        om > 59) {
      return false;
    }
    offset_minutes = sign * (oh * 60 + om);
  }
  while (is_xml_space(*p)) ++p;
  if (*p != '\0' || !valid_utc(t)) return false;

  if (offset_minutes != 0) {
    // Local time minus its offset is UTC; the date may change with it.
    long long minutes = days_from_civil<long long>(t.year, t.month, t.day) * 1440 +
                        t.hour * 60 + t.minute - offset_minutes;
    long long days = minutes >= 0 ? minutes / 1440 : (minutes - 1439) / 1440;
    const int in_day = static_cast<int>(minutes - days * 1440);
    date_of_day(days, &t);
    t.hour = in_day / 60;
    t.minute = in_day % 60;
    // The shift can move year 1 or year 9999 out of range, and this check refuses it.
    if (!valid_utc(t)) return false;
  }
  *out = t;
  return true;
}

void nmea_from_utc(const UtcTime& t, char* time, char* date) {
  // The fraction is cut, not rounded, and padded with zeros: "25" becomes ".250" and "123456"
  // becomes ".123". The year keeps only its last two digits.
  char ms[4] = "000";
  for (int i = 0; i < 3 && t.fraction[i]; ++i) ms[i] = t.fraction[i];
  std::snprintf(time, 20, "%02d%02d%02d%s%s", t.hour, t.minute, t.second,
                t.fraction[0] ? "." : "", t.fraction[0] ? ms : "");
  std::snprintf(date, 20, "%02d%02d%02d", t.day, t.month, t.year % 100);
}

bool nmea_angle_degrees(const char* angle, const char* hemisphere, double* degrees) {
  if (angle[0] == '\0' || hemisphere[0] == '\0') return false;
  double sign;
  switch (hemisphere[0]) {
    case 'N':
    case 'E':
      sign = 1;
      break;
    case 'S':
    case 'W':
      sign = -1;
      break;
    default:
      return false;
  }
  // The usual plain decimal text is read without strtod; anything else as
  // the position reader reads it.
  long whole;
  double value;
  Decimal d;
  // Below 1e9 the integer part of the double equals the leading integer of the text. Example:
  // "4807.038" N gives whole 4807 and minutes 7 + 0.038, so 48 + 7.038 / 60 degrees.
  if (parse_decimal(angle, &d) && std::fabs(d.value) < 1e9) {
    value = d.value;
    whole = static_cast<long>(value);
  } else {
    whole = std::strtol(angle, nullptr, 10);
    value = std::strtod(angle, nullptr);
  }
  const double minutes = static_cast<double>(whole % 100) + (value - static_cast<double>(whole));
  *degrees = sign * (static_cast<double>(whole / 100) + minutes / 60.0);
  return true;
}

int nmea_angle_decimals(const char* angle) {
  const char* point = std::strchr(angle, '.');
  // Only the digits straight after the first point are counted, up to the first byte that is not a
  // digit.
  if (point == nullptr) return 0;
  int n = 0;
  for (const char* p = point + 1; is_digit(*p); ++p) ++n;
  return n;
}

int format_nmea_angle(double degrees, int deg_width, int decimals, char* buf, std::size_t size) {
  if (decimals < 0) decimals = 0;
  if (decimals > 9) decimals = 9;
  long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // One rounding in whole units of the last digit, so that the minutes can
  // never show 60.
  const long long units = std::llround(std::fabs(degrees) * 60.0 * static_cast<double>(scale));
  const long long per_degree = 60 * scale;
  const long long deg = units / per_degree;
  const long long rest = units % per_degree;
  // Digits from the right: minutes' fraction, two of minutes, then degrees.
  char text[40];
  char* p = text + sizeof text;
  long long frac = rest % scale;
  for (int i = 0; i < decimals; ++i, frac /= 10) *--p = static_cast<char>('0' + frac % 10);
  if (decimals > 0) *--p = '.';
  const long long minutes = rest / scale;
  *--p = static_cast<char>('0' + minutes % 10);
  *--p = static_cast<char>('0' + minutes / 10);
  long long d = deg;
  int width = 0;
  do {
    *--p = static_cast<char>('0' + d % 10);
    d /= 10;
    ++width;
  } while ((d > 0 || width < deg_width) && p > text);
  const int n = static_cast<int>(text + sizeof text - p);
  if (d > 0 || static_cast<std::size_t>(n) >= size) return -1;
  std::memcpy(buf, p, static_cast<std::size_t>(n));
  buf[n] = '\0';
  return n;
}

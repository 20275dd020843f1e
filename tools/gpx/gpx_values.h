// The values that cross between fix lines and GPX: decimal numbers, UTC
// times and dates, and NMEA angles, with the text forms of both sides.
#pragma once

#include <cstddef>

// A decimal number as both NMEA and XML Schema (xsd:decimal) write it:
// optional sign, digits, optional point and digits; no exponent, no blanks
// inside. decimals is the number of digits after the point, kept so that a
// value is written back with the precision it was given.
struct Decimal {
  bool present = false;
  double value = 0;
  int decimals = 0;
};

// Reads the whole text (XML white space around it allowed). Returns false,
// leaving out absent, when the text is empty or not such a number.
bool parse_decimal(const char* text, Decimal* out);

// "%.*f" of value with decimals (0 to 12) into buf; returns the length or -1
// when it does not fit. A negative zero is written without its sign.
int format_decimal(double value, int decimals, char* buf, std::size_t size);

// A UTC instant to the second, with the fraction of the second kept as the
// digits that were given (up to 9, no point; empty for whole seconds).
struct UtcTime {
  int year = 0;
  int month = 0;   // 1..12
  int day = 0;     // 1..days of the month
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
  char fraction[10] = {};
};

// From the fix line's date (ddmmyy, years 2000-2099) and time (hhmmss with
// an optional fraction). False unless both are complete and in range.
bool utc_from_nmea(const char* date, const char* time, UtcTime* out);

// Seconds since 1970-01-01T00:00:00Z, the fraction included.
double utc_seconds(const UtcTime& t);

// The UTC time of seconds since 1970 (whole seconds; no fraction).
UtcTime utc_from_seconds(long long seconds);

// "2007-06-15T13:45:07.25Z" into buf (at least 32 bytes); returns the length.
int format_iso8601(const UtcTime& t, char* buf, std::size_t size);

// xsd:dateTime: YYYY-MM-DDThh:mm:ss[.f...][Z|+hh:mm|-hh:mm]. A time with an
// offset is moved to UTC; one without a zone is taken as UTC. Years 1 to
// 9999. False when the text is not such a time or a field is out of range.
bool parse_iso8601(const char* text, UtcTime* out);

// The fix line's time "hhmmss" or "hhmmss.sss" (the fraction cut to three
// digits) and date "ddmmyy" (the year modulo 100); buffers of 20 bytes.
void nmea_from_utc(const UtcTime& t, char* time, char* date);

// Signed decimal degrees of an NMEA angle text (ddmm.mmmm or dddmm.mmmm)
// and its hemisphere letter, read by the rule of the application's position
// reader (leading integer: degrees * 100 + minutes; the rest of the text:
// the fraction of a minute) but in double precision, so that the receiver's
// last digit survives. False for an empty text or a hemisphere other than
// N, E, S, W (only its first byte counts).
bool nmea_angle_degrees(const char* angle, const char* hemisphere, double* degrees);

// Digits after the point of an NMEA angle text (0 when it has none).
int nmea_angle_decimals(const char* angle);

// The NMEA text of |degrees| with deg_width digits of degrees (2 for a
// latitude, 3 for a longitude) and decimals (0 to 9) digits of minutes,
// rounded once, so 45.99999999 becomes 4600.0000 and never 4560.0000.
// Returns the length, or -1 when it does not fit in size.
int format_nmea_angle(double degrees, int deg_width, int decimals, char* buf, std::size_t size);

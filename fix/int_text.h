// Reading a decimal integer from a text that may hold anything: a fix's
// field, a script's argument, a setting, a server's reply.
#pragma once

#include <climits>

// Leading white space, one optional sign, then the digits up to the first
// other byte, as strtol reads them, but never undefined behaviour and no
// errno: a value beyond the int range sticks at INT_MIN or INT_MAX. No
// digits read as 0. With end, *end is set past the last digit, or to text
// when there was none (so that a caller can refuse an empty number).
inline int saturating_int(const char* text, const char** end = nullptr) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  const char* digits = p;
  // The magnitude stops one past INT_MAX, so that INT_MIN stays exact.
  constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
  long long magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > kLimit) magnitude = kLimit;
  }
  if (end != nullptr) *end = p == digits ? text : p;
  const long long value = negative ? -magnitude : magnitude;
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

#include "dialer.h"

#include <cstdio>
#include <cstring>

#include "int_text.h"

namespace {

long long power_of_ten(int exponent) {
  long long p = 1;
  for (int i = 0; i < exponent; ++i) p *= 10;
  return p;
}

}  // namespace

bool dialer_init(Dialer& d, const char* mask, const char* default_text, const char* min_text,
                 const char* max_text) {
  std::size_t digits = std::strlen(mask);
  if (digits > static_cast<std::size_t>(kDialerMaxDigits)) return false;
  d.digits = static_cast<int>(digits);
  if (min_text != nullptr && max_text != nullptr) {
    d.min = saturating_int(min_text);
    d.max = saturating_int(max_text);
  } else {
    d.min = 0;
    d.max = static_cast<int>(power_of_ten(d.digits) - 1);
  }
  d.value = saturating_int(default_text);
  d.cancel_status = d.value;
  std::snprintf(d.format, sizeof d.format, "%%0%dd", d.digits);
  return true;
}

void dialer_format(const Dialer& d, char (&text)[kDialerTextSize]) {
  // The sign is no column: "%0Nd" would put it in the first one, and -13
  // in two columns would show "-1" while Ok answers -13.
  const long long value = d.value;
  std::snprintf(text, sizeof text, "%s%0*lld", value < 0 ? "-" : "", d.digits,
                value < 0 ? -value : value);
}

int dialer_step(Dialer& d, int id) {
  if (id < 1 || id > 2 * d.digits) return 0;
  int column = (id - 1) / 2;
  long long step = power_of_ten(d.digits - column - 1);
  // 64-bit, so that a step beside INT_MAX or INT_MIN cannot wrap round.
  long long next = static_cast<long long>(d.value) + (id % 2 == 1 ? step : -step);
  if (next < d.min || next > d.max) return 0;
  d.value = static_cast<int>(next);
  return 1;
}

// The number dialer: one column per mask character, each raising or
// lowering the value by its decimal weight; changes that would leave
// min..max are refused.
#pragma once

#include <cstddef>

// 10^9 - 1 is the widest all-nines maximum that fits an int, and longer
// masks would overflow the power of ten.
constexpr int kDialerMaxDigits = 9;
// "%0" digits "d" and the terminator.
constexpr int kDialerFormatSize = 8;
// An int printed in full ("-2147483648") and the terminator.
constexpr int kDialerTextSize = 12;

constexpr int kDialerOk = 1000;
constexpr int kDialerCancel = 1001;

struct Dialer {
  int digits;        // columns, the mask's length
  int min, max;      // steps must land within, both included
  int value;         // what "Ok" answers
  int cancel_status; // the default, exit status of "Cancel"
  char format[kDialerFormatSize];  // printf format of the drawn value
};

// Sets up the dialer from the mask and the number texts (min_text and
// max_text null when not given: 0 and 10^digits - 1). The value starts at
// the default even when that lies outside min..max. Returns false, leaving
// d unusable, when the mask is longer than kDialerMaxDigits.
bool dialer_init(Dialer& d, const char* mask, const char* default_text, const char* min_text,
                 const char* max_text);

// The value as drawn: its digits zero-padded to the column count, after a
// minus sign for a negative value; possibly wider than the columns. The
// columns show the last `digits` characters, and what comes before them (the
// sign, digits beyond the mask) is drawn to the left of the first column.
void dialer_format(const Dialer& d, char (&text)[kDialerTextSize]);

// Arrow buttons: odd ids raise, even ids lower; column (id - 1) / 2.
// Applies the step of that arrow. Returns 1 when the value changed, 0 when
// the step was refused or id is no arrow of this dialer.
int dialer_step(Dialer& d, int id);

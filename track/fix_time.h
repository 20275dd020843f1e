// The fix's date and time as a count of seconds, local time for the screen,
// and the UTC offset setting that shifts it.
#pragma once

#include "fix_record.h"

// Seconds since 2000-01-01 00:00:00 of a ddmmyy date (read as 20yy) and an
// hhmmss[.s] time (fractions dropped); false when either is not such a text
// or holds an impossible value (31 April, 24 o'clock). A leap second (60)
// passes.
bool fix_time_seconds(const char* date, const char* utc_time, long long* seconds);

// The same for a reader going through a track, where the date changes
// once a day: the date's own work is kept from the last call. The texts
// may go on after the digits (a field read in place).
class FixClock {
 public:
  bool seconds(const char* date, const char* utc_time, long long* seconds);

 private:
  long key_ = -1;        // ddmmyy of the date below
  bool valid_ = false;
  long long day_ = 0;    // seconds from 2000-01-01 to its start
};

// "yyyy.mm.dd hh:mm:ss" of seconds since 2000-01-01 (earlier instants too);
// size of at least 20 bytes.
void format_date_time(long long seconds, char* buf, int size);

// A UTC offset as minutes east of Greenwich: an optional sign, hours of one
// or two digits and, optionally, minutes after a colon or as two more
// digits ("+01:00", "-05:30", "+2", "-0330"); from -12:00 to +14:00. False
// for anything else (blanks, "UTC+1", minutes of 60 or more).
bool parse_utc_offset(const char* text, int* minutes);

// The fix's date and time shifted by offset_minutes, as "yyyy.mm.dd
// hh:mm:ss" without a zone letter; false (buf untouched) when the date or
// time cannot be read.
bool format_local_timestamp(const FixRecord& fix, int offset_minutes, char* buf, int size);

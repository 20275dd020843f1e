#include "stress_feed.h"

#include <cstdio>
#include <cstring>

namespace {

// hhmmss.00 of a fix one second after the one before, from midnight.
std::string fix_time(long seq) {
  char t[16];
  long s = seq % 86400;
  std::snprintf(t, sizeof t, "%02ld%02ld%02ld.00", s / 3600, s / 60 % 60, s % 60);
  return t;
}

}  // namespace

std::string stress_sentences(int run, long seq) {
  const std::string t = fix_time(seq);
  char text[256];
  std::snprintf(text, sizeof text,
                "$GPRMC,%s,A,4530.1234,N,00730.5000,E,0.5,45.0,150624,1.5,E*00\r\n"
                "$GPGGA,%s,4530.1234,N,00730.5000,E,1,08,%d,%ld.5,M,47.0,M,,*00\r\n",
                t.c_str(), t.c_str(), run, seq);
  return text;
}

std::string stress_fix_line(int run, long seq) {
  char text[256];
  std::snprintf(text, sizeof text,
                "%s,4530.1234,N,00730.5000,E,1,08,%d,%ld.5,M,47.0,M,A,0.5,45.0,150624,1.5\n",
                fix_time(seq).c_str(), run, seq);
  return text;
}

bool stress_parse_line(const std::string& line, int* run, long* seq) {
  if (std::sscanf(line.c_str(), "%*[0-9.],4530.1234,N,00730.5000,E,1,08,%d,%ld.5,", run, seq) != 2) {
    return false;
  }
  return *run >= 0 && *seq >= 0 && line + "\n" == stress_fix_line(*run, *seq);
}

std::string stress_track_bytes(int run, long turns) {
  // The daemon's batching: up to four fixes of one minute; the fix that
  // closes a batch (fifth fix or new minute) is not recorded.
  std::string bytes;
  std::string minute;
  long batch[4];
  int count = 0;
  for (long seq = 0; seq < turns; ++seq) {
    const std::string t = fix_time(seq);
    if (count <= 3 && std::strncmp(t.c_str(), minute.c_str(), 4) == 0) {
      batch[count++] = seq;
      continue;
    }
    minute = t;
    for (int i = 0; i < count; ++i) bytes += stress_fix_line(run, batch[i]);
    count = 0;
  }
  return bytes;
}

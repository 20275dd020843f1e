// tstap: touches the screen of the desktop stand-in by writing samples into
// $SELVARO_ROOT/dev/ts, as the touchscreen driver would deliver them.
//
//   tstap X Y              press and release at (X, Y): a tap
//   tstap --press X Y      press only (the finger stays down)
//   tstap --release [X Y]  lift the finger (at (X, Y), else at -1, -1)
//   --wait SECONDS         how long to wait for a program to open the
//                          touchscreen (default 10)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "touch_standin.h"

namespace {

constexpr int16_t kPressed = 255;

int usage() {
  std::fprintf(stderr,
               "usage: tstap [--wait SECONDS] X Y | --press X Y | --release [X Y]\n");
  return 2;
}

bool parse_int(const char* s, long lo, long hi, long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtol(s, &end, 10);
  return errno == 0 && end != s && *end == '\0' && out >= lo && out <= hi;
}

}  // namespace

int main(int argc, char** argv) {
  long wait_s = 10;
  bool press = true, release = true;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    if (std::strcmp(argv[i], "--press") == 0) {
      release = false;
    } else if (std::strcmp(argv[i], "--release") == 0) {
      press = false;
    } else if (std::strcmp(argv[i], "--wait") == 0 && i + 1 < argc) {
      if (!parse_int(argv[++i], 0, 3600, wait_s)) return usage();
    } else {
      return usage();
    }
  }
  if (!press && !release) return usage();
  const int rest = argc - i;
  long x = -1, y = -1;
  if (rest == 2) {
    if (!parse_int(argv[i], -32768, 32767, x) || !parse_int(argv[i + 1], -32768, 32767, y)) {
      return usage();
    }
  } else if (!(rest == 0 && !press)) {
    return usage();
  }
  TouchSample samples[2];
  int n = 0;
  if (press) samples[n++] = {kPressed, static_cast<int16_t>(x), static_cast<int16_t>(y), 0};
  if (release) samples[n++] = {0, static_cast<int16_t>(x), static_cast<int16_t>(y), 0};
  return ts_standin_send(samples, n, static_cast<int>(wait_s * 1000)) == 0 ? 0 : 1;
}

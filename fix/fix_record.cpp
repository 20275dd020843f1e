#include "fix_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "device_path.h"

namespace {

const char kFixFilePath[] = "/var/run/selvarod.actual";
constexpr int kLineBufferSize = 1000;  // 999 characters and the terminator
constexpr int kReadAttempts = 10;

bool ends_text(char c) {
  return c == '\0' || c == '\r' || c == '\n' || c == '*';
}

}  // namespace

const FixField kFixFields[kFixFieldCount] = {
    &FixRecord::utc_time,         &FixRecord::latitude,
    &FixRecord::lat_hemisphere,   &FixRecord::longitude,
    &FixRecord::lon_hemisphere,   &FixRecord::fix_quality,
    &FixRecord::satellites_used,  &FixRecord::hdop,
    &FixRecord::altitude,         &FixRecord::altitude_unit,
    &FixRecord::geoid_separation, &FixRecord::geoid_unit,
    &FixRecord::status,           &FixRecord::speed_knots,
    &FixRecord::course,           &FixRecord::date,
    &FixRecord::magnetic_variation,
};

void fix_record_clear(FixRecord& record) { std::memset(&record, 0, sizeof record); }

void take_field(char* slot, const char*& cursor, int limit) {
  if (cursor == nullptr || ends_text(*cursor)) {
    slot[0] = '\0';
    return;
  }
  if (*cursor == ',') {
    ++cursor;
    return;
  }
  int n = 0;
  while (*cursor != ',' && !ends_text(*cursor)) {
    if (n < limit - 1) slot[n++] = *cursor;
    ++cursor;
  }
  slot[n] = '\0';
  if (*cursor == ',') ++cursor;
}

int fix_line_text(const FixRecord& r, char* buf, std::size_t size) {
  // The text of "%s,%s,...,%s\n" without the format interpreter: this runs
  // every daemon turn on a slow, battery-powered CPU. Returns the line's
  // length and writes what fits, terminated, as snprintf would.
  std::size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 < size) buf[n] = c;
    ++n;
  };
  for (int i = 0; i < kFixFieldCount; ++i) {
    const char* field = r.*kFixFields[i];
    for (int k = 0; k < kFieldSize - 1 && field[k] != '\0'; ++k) put(field[k]);
    put(i + 1 < kFixFieldCount ? ',' : '\n');
  }
  if (size > 0) buf[n < size ? n : size - 1] = '\0';
  return static_cast<int>(n);
}

int format_fix_line(std::FILE* stream, const FixRecord& record) {
  char line[kFixLineMax + 2];
  int n = fix_line_text(record, line, sizeof line);
  return std::fwrite(line, 1, n, stream) == static_cast<std::size_t>(n) ? 0 : -1;
}

namespace {

// Reads and splits one line; returns its number of separators before the
// end of its text, or -1 when no line could be read. With recorded, also
// whether the line has the daemon's record shape.
int read_line_fields(std::FILE* stream, FixRecord& record, bool* recorded = nullptr) {
  fix_record_clear(record);
  char line[kLineBufferSize];
  // fgets writes the last byte only when it filled the buffer; a zero byte
  // inside the line (a card's torn write) must not hide where it ended.
  line[sizeof line - 1] = '\n';
  if (std::fgets(line, sizeof line, stream) == nullptr) return -1;
  // A line too long for the buffer is garbage: its tail must not be taken
  // for a line of its own.
  if (line[sizeof line - 1] == '\0' && line[sizeof line - 2] != '\n') {
    int c;
    while ((c = std::fgetc(stream)) != EOF && c != '\n') {
    }
  }
  if (recorded != nullptr) *recorded = fix_text_is_recorded(line);
  return split_fix_text(line, record);
}

}  // namespace

int split_fix_text(const char* text, FixRecord& record) {
  fix_record_clear(record);
  int commas = 0;
  for (const char* p = text; !ends_text(*p); ++p) commas += *p == ',';
  const char* cursor = text;
  for (FixField f : kFixFields) take_field(record.*f, cursor, kFieldSize);
  return commas;
}

namespace {

inline bool digit_at(const char* p) { return static_cast<unsigned>(*p - '0') <= 9; }

}  // namespace

bool fix_text_is_recorded(const char* text) {
  // One pass over the text: loaded tracks run every line of current.svt
  // through it.
  enum Kind : unsigned char { kAny, kTime, kLatitude, kLongitude, kNorthSouth, kEastWest,
                              kAltitude, kMetres };
  static const Kind kKinds[kFixFieldCount] = {kTime, kLatitude, kNorthSouth, kLongitude, kEastWest,
                                              kAny,  kAny,      kAny,        kAltitude,  kMetres,
                                              kAny,  kAny,      kAny,        kAny,       kAny,
                                              kAny,  kAny};
  const char* p = text;
  bool no_altitude = false;
  for (int index = 0;; ++index) {
    const char* field = p;
    int digits = 0;  // ahead of an optional fraction
    switch (kKinds[index]) {
      case kAny:
        while (!kFixFieldEnds(*p)) ++p;
        break;
      case kTime: digits = 6; break;
      case kLatitude: digits = 4; break;
      case kLongitude: digits = 5; break;
      case kNorthSouth:
        if (*p != 'N' && *p != 'S') return false;
        ++p;
        break;
      case kEastWest:
        if (*p != 'E' && *p != 'W') return false;
        ++p;
        break;
      case kAltitude:  // receivers write "-29.8" below sea level
        no_altitude = *p == ',';  // a 2D fix: the receiver gave no altitude
        if (no_altitude) break;
        if (*p == '-' || *p == '+') ++p;
        if (!digit_at(p)) return false;
        while (digit_at(p)) ++p;
        if (*p == '.') {
          ++p;
          while (digit_at(p)) ++p;
        }
        break;
      case kMetres:  // may be empty beside an empty altitude
        if (*p == 'M') {
          ++p;
        } else if (!no_altitude) {
          return false;
        }
        break;
    }
    if (digits > 0) {
      // n digits, then optionally a point and at least one more digit.
      for (; digits > 0; --digits, ++p) {
        if (!digit_at(p)) return false;
      }
      if (*p == '.') {
        if (!digit_at(++p)) return false;
        while (digit_at(p)) ++p;
      }
    }
    if (p - field > kFieldSize - 1) return false;
    // Sixteen separators, and the text ends after the seventeenth field.
    if (index + 1 == kFixFieldCount) return *p != ',' && kFixFieldEnds(*p);
    if (*p != ',') return false;
    ++p;
  }
}

int read_fix_line(std::FILE* stream, FixRecord& record) {
  return read_line_fields(stream, record) < 0 ? -1 : 0;
}

int read_track_line(std::FILE* stream, FixRecord& record) {
  int commas = read_line_fields(stream, record);
  if (commas < 0) return -1;
  return commas >= kFixFieldCount - 1 ? 1 : 0;
}

int read_recorded_line(std::FILE* stream, FixRecord& record) {
  bool recorded = false;
  if (read_line_fields(stream, record, &recorded) < 0) return -1;
  return recorded ? 1 : 0;
}

int write_fix_file(const FixRecord& record) {
  char line[kFixLineMax + 2];
  int n = fix_line_text(record, line, sizeof line);
  // Written as root at a fixed name: a link planted there is not followed.
  int fd = open(device_path(kFixFilePath), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                0666);
  if (fd < 0) {
    std::printf("Problems in writing to /var/run\n");
    std::fflush(stdout);
    return -1;
  }
  ssize_t w;
  do {
    w = write(fd, line, n);
  } while (w < 0 && errno == EINTR);
  if (w != n) {
    // A short write (card full) must not leave part of a line behind:
    // readers take an empty file for "not yet" and retry.
    if (ftruncate(fd, 0) != 0) {
    }
    close(fd);
    std::printf("Problems in writing to /var/run\n");
    std::fflush(stdout);
    return -1;
  }
  close(fd);
  return 0;
}

void read_fix_file(FixRecord& record) {
  fix_record_clear(record);
  DevicePath path = device_path(kFixFilePath);
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) continue;
    int r = read_fix_line(f, record);
    std::fclose(f);
    if (r == 0) return;
  }
}

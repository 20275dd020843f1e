#include "nmea.h"

#include <cstring>

#include "device_path.h"

namespace {

const char kFeedPath[] = "/var/run/gpsfeed";
const char kDataDevicePath[] = "/dev/gpsdata";
const char kRmcPrefix[] = "$GPRMC,";
const char kGgaPrefix[] = "$GPGGA,";
constexpr std::size_t kPrefixLength = sizeof kRmcPrefix - 1;

// Record fields filled by each sentence, in the sentence's field order.
const FixField kRmcFields[] = {
    &FixRecord::utc_time,       &FixRecord::status,     &FixRecord::latitude,
    &FixRecord::lat_hemisphere, &FixRecord::longitude,  &FixRecord::lon_hemisphere,
    &FixRecord::speed_knots,    &FixRecord::course,     &FixRecord::date,
    &FixRecord::magnetic_variation,
};
const FixField kGgaFields[] = {
    &FixRecord::utc_time,        &FixRecord::latitude,      &FixRecord::lat_hemisphere,
    &FixRecord::longitude,       &FixRecord::lon_hemisphere, &FixRecord::fix_quality,
    &FixRecord::satellites_used, &FixRecord::hdop,          &FixRecord::altitude,
    &FixRecord::altitude_unit,   &FixRecord::geoid_separation, &FixRecord::geoid_unit,
};

// SiRF binary messages start with A0 A2; only the text before the first NUL
// counts, as binary payloads are full of zero bytes.
bool has_sirf_start(const char* line) {
  std::size_t len = std::strlen(line);
  const char* p = line;
  const char* end = line + len;
  while ((p = static_cast<const char*>(std::memchr(p, '\xA0', end - p))) != nullptr) {
    if (p + 1 < end && p[1] == '\xA2') return true;
    ++p;
  }
  return false;
}

template <std::size_t N>
void take_fields(FixRecord& record, const char* line, const FixField (&fields)[N]) {
  const char* cursor = line + kPrefixLength;
  for (FixField f : fields) take_field(record.*f, cursor, kFieldSize);
}

}  // namespace

bool read_feed_line(char (&buffer)[kFeedLineSize], std::FILE* feed) {
  // fgets terminates the text, so the buffer needs no clearing beforehand:
  // nothing reads past the first NUL.
  if (std::fgets(buffer, kFeedLineMax + 1, feed) == nullptr) {
    buffer[0] = '\0';
    return false;
  }
  if (has_sirf_start(buffer)) {
    buffer[0] = '\0';
    std::printf("While in NMEA mode, got A0 A2 -> please use the SIRF version\n");
    std::fflush(stdout);
    return false;
  }
  return true;
}

void parse_nmea_stream(std::FILE* feed, FixRecord& record) {
  fix_record_clear(record);
  bool rmc_seen = false;
  bool gga_seen = false;
  char line[kFeedLineSize];
  while (!(rmc_seen && gga_seen) && read_feed_line(line, feed)) {
    if (std::strncmp(line, kRmcPrefix, kPrefixLength) == 0) {
      take_fields(record, line, kRmcFields);
      rmc_seen = true;
    }
    if (std::strncmp(line, kGgaPrefix, kPrefixLength) == 0) {
      take_fields(record, line, kGgaFields);
      gga_seen = true;
    }
  }
}

int read_gps_fix(FixRecord& record) {
  // Opened afresh every cycle: the feed may have been restarted meanwhile.
  std::FILE* feed = std::fopen(device_path(kFeedPath), "rbe");
  if (feed == nullptr) {
    std::printf("Unable to open /var/run/gpsfeed, will try /dev/gpsdata\n");
    std::fflush(stdout);
    feed = std::fopen(device_path(kDataDevicePath), "rbe");
  }
  if (feed == nullptr) {
    fix_record_clear(record);
    std::printf("Unable to open /dev/gpsdata\n");
    std::fflush(stdout);
    return -1;
  }
  parse_nmea_stream(feed, record);
  std::fclose(feed);
  return 0;
}

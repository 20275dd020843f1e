// The GPS feed: any bytes a receiver, a wrong baud rate or a loose cable can
// deliver, read as one daemon cycle.
#include <cstring>

#include "fuzz_support.h"
#include "nmea.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_stdout();  // the binary-data message
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;  // fmemopen needs a buffer
  void* buf = const_cast<uint8_t*>(data);

  std::FILE* feed = fmemopen(buf, size, "rb");
  FUZZ_CHECK(feed != nullptr);
  FixRecord record;
  std::memset(&record, 'x', sizeof record);  // the cycle must clear it
  parse_nmea_stream(feed, record);
  std::fclose(feed);
  check_fix_fields(record);
  check_fix_line_round_trip(record);

  // Line by line: the text always ends inside the buffer.
  feed = fmemopen(buf, size, "rb");
  FUZZ_CHECK(feed != nullptr);
  char line[kFeedLineSize];
  for (std::size_t lines = 0; lines <= size && read_feed_line(line, feed); ++lines) {
    FUZZ_CHECK(std::memchr(line, '\0', kFeedLineMax + 1) != nullptr);
  }
  std::fclose(feed);
  return 0;
}

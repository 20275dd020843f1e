// The destination file on the memory card, which any editor or a torn write
// may have left in any state; and set_destination with any four texts.
#include <cstring>

#include "destination_store.h"
#include "fuzz_support.h"

namespace {

const char kPath[] = "/mnt/sdcard/selvaro/destination";

void check_word(const char* slot) {
  FUZZ_CHECK(std::memchr(slot, '\0', kFieldSize) != nullptr);
  for (const char* c = slot; *c != '\0'; ++c) {
    FUZZ_CHECK(*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r' && *c != '\v' && *c != '\f');
  }
}

void check_loaded() {
  const Destination& d = destination();
  for (const char* slot : {d.latitude, d.lat_hemisphere, d.longitude, d.lon_hemisphere}) {
    check_word(slot);
  }
  FUZZ_CHECK(destination_is_set() == (d.latitude[0] != '\0' && d.longitude[0] != '\0'));
}

// What set_destination stored reads back the same at the next start.
void check_set_reads_back(const char* a, const char* b, const char* c, const char* d) {
  set_destination(a, b, c, d);
  Destination stored = destination();
  load_destination();
  const Destination& back = destination();
  FUZZ_CHECK(std::strcmp(stored.latitude, back.latitude) == 0 &&
             std::strcmp(stored.lat_hemisphere, back.lat_hemisphere) == 0 &&
             std::strcmp(stored.longitude, back.longitude) == 0 &&
             std::strcmp(stored.lon_hemisphere, back.lon_hemisphere) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_write(kPath, data, size);
  load_destination();
  check_loaded();
  Destination loaded = destination();
  check_set_reads_back(loaded.latitude, loaded.lat_hemisphere, loaded.longitude,
                       loaded.lon_hemisphere);

  std::string texts[4];
  fuzz_split(data, size, '\n', texts, 4);
  check_set_reads_back(texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str());

  clear_destination();
  FUZZ_CHECK(!fuzz_exists(kPath) && !destination_is_set());
  return 0;
}

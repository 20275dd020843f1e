/*
 * Holds the application's single destination in a file-scope record and mirrors it in one line of
 * a file on the card. set_destination cuts each text to one word before writing, so
 * load_destination, which splits the line on white space, reads back the same four words.
 * clear_destination empties the record and removes the file, and an empty word passed to
 * set_destination empties all four texts.
 */
#include "destination_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "device_path.h"

namespace {

const char kDestinationPath[] = "/mnt/sdcard/selvaro/destination";

Destination current{};

// Stops at the closing zero, a space, any control character (tab and newline included) and DEL.
bool ends_word(char c) {
  return c == '\0' || c == ' ' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads the next white-space separated word into slot, cut to 19
// characters; false at the end of the file.
bool read_word(std::FILE* f, char* slot) {
  int c;
  while ((c = std::fgetc(f)) != EOF && is_blank(c)) {
  }
  if (c == EOF) return false;
  int n = 0;
  // Characters beyond kFieldSize - 1 are still read and dropped, so the next call starts at the
  // following word.
  for (; c != EOF && !is_blank(c); c = std::fgetc(f)) {
    if (n < kFieldSize - 1) slot[n++] = static_cast<char>(c);
  }
  slot[n] = '\0';
  return true;
}

}  // namespace

void copy_word(char* slot, const char* text) {
  int n = 0;
  while (n < kFieldSize - 1 && !ends_word(text[n])) {
    slot[n] = text[n];
    ++n;
  }
  slot[n] = '\0';
}

const Destination& destination() { return current; }

bool destination_is_set() { return current.latitude[0] != '\0' && current.longitude[0] != '\0'; }

void destination_reset() { current = Destination{}; }

int set_destination(const char* latitude, const char* lat_hemisphere, const char* longitude,
                    const char* lon_hemisphere) {
  copy_word(current.latitude, latitude);
  copy_word(current.lat_hemisphere, lat_hemisphere);
  copy_word(current.longitude, longitude);
  copy_word(current.lon_hemisphere, lon_hemisphere);
  // An empty word would shift the ones after it when the line is read back.
  if (!current.latitude[0] || !current.lat_hemisphere[0] || !current.longitude[0] ||
      !current.lon_hemisphere[0]) {
    destination_reset();
  }
  // Written as root: a link at the destination's name is not followed.
  const int fd = open(device_path(kDestinationPath), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW |
                      O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  std::FILE* f = fdopen(fd, "w");
  if (f == nullptr) {
    close(fd);
    return -1;
  }
  int written = std::fprintf(f, "%s %s %s %s\n", current.latitude, current.lat_hemisphere,
                             current.longitude, current.lon_hemisphere);
  int closed = std::fclose(f);
  // fclose flushes the buffer, so a write that fails only at that point still gives -1.
  return written > 0 && closed == 0 ? 0 : -1;
}

void load_destination() {
  destination_reset();
  std::FILE* f = std::fopen(device_path(kDestinationPath), "r");
  if (f == nullptr) return;
  char* slots[] = {current.latitude, current.lat_hemisphere, current.longitude,
                   current.lon_hemisphere};
  for (char* slot : slots) {
    // Stops at the end of the file; slots not reached keep the empty text from destination_reset,
    // so with two words or fewer destination_is_set is false.
    if (!read_word(f, slot)) break;
  }
  std::fclose(f);
}

void clear_destination() {
  destination_reset();
  unlink(device_path(kDestinationPath));
}

// The one destination of the application and its file
// "/mnt/sdcard/selvaro/destination": one line "lat N/S lon E/W\n" with the
// texts in the fix line's form (ddmm.mmmm, dddmm.mmmm, hemisphere letters).
#pragma once

#include "fix_record.h"

struct Destination {
  char latitude[kFieldSize];
  char lat_hemisphere[kFieldSize];
  char longitude[kFieldSize];
  char lon_hemisphere[kFieldSize];
};

// Copies text into slot (kFieldSize bytes) up to its first blank or
// control character and at most kFieldSize - 1 characters: the form in which
// a text is written as one word of a line.
void copy_word(char* slot, const char* text);

// The destination as it stands (empty at start-up).
const Destination& destination();
// True when latitude and longitude are both non-empty.
bool destination_is_set();
// Empties the four texts; the file is left alone (start-up).
void destination_reset();

// Stores the four texts and rewrites the file with them. Each text is taken
// up to its first blank or control character and at most 19 characters, so
// the line always reads back as the same four words; when any of the four is
// then empty, all four are stored empty (a line of three blanks: no
// destination). Returns 0, or -1 when the file could not be written (the
// destination is still set for this run).
int set_destination(const char* latitude, const char* lat_hemisphere, const char* longitude,
                    const char* lon_hemisphere);
// Empties the destination, then reads up to four white-space separated
// words from the file into the four texts; missing words leave texts empty, a word longer than 19
// characters is cut to 19. An absent file leaves the destination empty.
void load_destination();
// Empties the four texts and deletes the file (a missing file is fine).
void clear_destination();

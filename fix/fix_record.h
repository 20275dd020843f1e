// One GPS fix as the receiver sent it, and the line form shared by the fix
// file "/var/run/selvarod.actual" and every track file (*.svt).
//
// Nothing is converted: each field is the receiver's own text (leading zeros,
// decimals and case kept), at most 19 characters. Readers judge validity.
#pragma once

#include <cstddef>
#include <cstdio>

constexpr int kFixFieldCount = 17;
constexpr int kFieldSize = 20;  // 19 characters and the terminator
// 17 fields of 19 characters and 16 commas, before the newline.
constexpr int kFixLineMax = kFixFieldCount * (kFieldSize - 1) + kFixFieldCount - 1;

struct FixRecord {
  char utc_time[kFieldSize];            //  1 hhmmss[.sss]      GGA 1, RMC 1
  char latitude[kFieldSize];            //  2 ddmm.mmmm         GGA 2, RMC 3
  char lat_hemisphere[kFieldSize];      //  3 N or S            GGA 3, RMC 4
  char longitude[kFieldSize];           //  4 dddmm.mmmm        GGA 4, RMC 5
  char lon_hemisphere[kFieldSize];      //  5 E or W            GGA 5, RMC 6
  char fix_quality[kFieldSize];         //  6 0 none, 1 GPS, 2 DGPS   GGA 6
  char satellites_used[kFieldSize];     //  7 as sent, e.g. 08  GGA 7
  char hdop[kFieldSize];                //  8                   GGA 8
  char altitude[kFieldSize];            //  9 above mean sea level    GGA 9
  char altitude_unit[kFieldSize];       // 10 M for metres      GGA 10
  char geoid_separation[kFieldSize];    // 11                   GGA 11
  char geoid_unit[kFieldSize];          // 12                   GGA 12
  char status[kFieldSize];              // 13 A valid, V warning      RMC 2
  char speed_knots[kFieldSize];         // 14                   RMC 7
  char course[kFieldSize];              // 15 degrees true      RMC 8
  char date[kFieldSize];                // 16 ddmmyy            RMC 9
  char magnetic_variation[kFieldSize];  // 17 degrees           RMC 10
};

// The slots in line order, so that code can walk the fields by number:
// record.*kFixFields[0] is utc_time.
using FixField = char (FixRecord::*)[kFieldSize];
extern const FixField kFixFields[kFixFieldCount];

// Sets all seventeen fields to the empty text.
void fix_record_clear(FixRecord& record);

// Copies one field of a comma-separated text into slot (of limit bytes,
// terminator included) and advances cursor:
//  - at the end of the text the slot is emptied and the cursor stays;
//  - at a comma (empty field) the slot keeps what it held, cursor skips it;
//  - otherwise the field is copied, cut to limit - 1 characters (the rest of
//    the field is skipped), and the cursor moves past its comma.
// The text ends at a NUL, CR, LF or "*" (an NMEA checksum): line endings and
// checksums never become field text. A null cursor counts as the end.
void take_field(char* slot, const char*& cursor, int limit);

// Writes the record's line into buf (size bytes), newline included, and
// returns its length; the line always fits when size > kFixLineMax + 1.
int fix_line_text(const FixRecord& record, char* buf, std::size_t size);

// Writes the record's line, newline included, to an open stream in one
// formatted write. Returns 0, or -1 when the stream reported an error.
int format_fix_line(std::FILE* stream, const FixRecord& record);

// Reads one line (up to 999 characters; the rest of a longer line is
// skipped) and splits it into the record, which is cleared first.
// Returns -1 at end of file or on a read error, else 0.
int read_fix_line(std::FILE* stream, FixRecord& record);

// Like read_fix_line, for track files: returns 1 for a whole record (all
// seventeen fields, that is sixteen commas before the text ends), 0 for a
// line cut short (the record holds what it had), -1 at end of file or on a
// read error. Power lost in the middle of an append leaves such a line, and
// its last field (an altitude, say) may be cut to a wrong value: track
// readers skip it.
int read_track_line(std::FILE* stream, FixRecord& record);

// Like read_track_line, for the recorded track (current.svt): 1 only for a
// line of exactly the daemon's record shape (fix_text_is_recorded), else 0;
// -1 at end of file or on a read error.
int read_recorded_line(std::FILE* stream, FixRecord& record);

// The bytes that end a field of a line's text: the separator and those
// that end the text (NUL, CR, LF, and "*" before an NMEA checksum).
struct FixFieldEnds {
  bool at[256] = {};
  constexpr FixFieldEnds() {
    at[static_cast<unsigned char>(',')] = at[0] = at[static_cast<unsigned char>('\r')] =
        at[static_cast<unsigned char>('\n')] = at[static_cast<unsigned char>('*')] = true;
  }
  bool operator()(char c) const { return at[static_cast<unsigned char>(c)]; }
};
inline constexpr FixFieldEnds kFixFieldEnds;

// Whether a line's text (up to a NUL, CR, LF or "*") has exactly the shape
// of the records the daemon writes from a receiver's fix: seventeen fields
// of at most 19 characters; time hhmmss with an optional fraction; latitude
// ddmm and longitude dddmm, each with an optional fraction and a hemisphere
// field of N or S, E or W; an altitude (digits, an optional sign and
// fraction) in unit M, or none at all (a 2D fix: an empty altitude, its
// unit M or empty). Power lost during an append can glue a torn record
// to the stale bytes of an older track: a line of another shape is no
// point, however many commas it has.
bool fix_text_is_recorded(const char* text);

// Splits one line's text into the record, which is cleared first, as the
// line readers do; returns the number of separators before the text ends.
int split_fix_text(const char* text, FixRecord& record);

// Daemon side: replaces the fix file with the record's line. The line
// reaches the file in one write, so a reader sees the old line, an empty
// file or the new line. On failure prints "Problems in writing to /var/run".
// Returns 0, or -1 when the file could not be written.
int write_fix_file(const FixRecord& record);

// Application side: up to ten attempts, back to back, to read the fix file
// (it is empty for a moment while the daemon rewrites it). After ten failed
// attempts the record is all empty.
void read_fix_file(FixRecord& record);

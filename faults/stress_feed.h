// The fixes of the recording stress tests. Fix seq of run `run` carries
// both numbers (seq in the time and the altitude, run in the HDOP field), so
// every line in a track file tells which fix it was and can be compared
// with the line the daemon must have written for it.
#pragma once

#include <string>

// The receiver's $GPRMC and $GPGGA lines for the fix.
std::string stress_sentences(int run, long seq);
// The fix line the daemon records for it, newline included.
std::string stress_fix_line(int run, long seq);
// Run and seq of a line made by stress_fix_line (without its newline);
// false when the text is no such line.
bool stress_parse_line(const std::string& line, int* run, long* seq);

// What the daemon appends to the track file in a run of `turns` turns from
// seq 0 while recording: its batches, in order (batches that were still
// open after the last turn are not included).
std::string stress_track_bytes(int run, long turns);

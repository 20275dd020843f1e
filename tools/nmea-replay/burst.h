// Splits an NMEA text into the receiver's bursts: everything it sends for
// one second. A new burst starts where a $--RMC or $--GGA sentence appears
// that the current burst already holds, so the sentences that follow a
// fix (GSA, GSV, ...) stay with it. Any talker counts ($GP, $GN, ...).
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

class BurstReader {
 public:
  // A burst is cut at this size: a file of text without RMC or GGA lines
  // must not become one huge write.
  static constexpr std::size_t kMaxBurst = 4096;

  // False when the file cannot be opened.
  bool open(const std::string& path);
  // The next burst, each line ending in "\n" (a missing last newline is
  // added). False at the end of the file; rewind() starts over.
  bool next(std::string& burst);
  void rewind();
  // Whether the pass so far met an RMC or GGA sentence.
  bool saw_fix_sentence() const { return saw_fix_sentence_; }

 private:
  bool read_line(std::string& line);

  std::ifstream in_;
  std::string pending_;  // first line of the next burst, read ahead
  bool have_pending_ = false;
  bool saw_fix_sentence_ = false;
};

// 'R' for an RMC, 'G' for a GGA sentence of any talker, else 0.
char fix_sentence_kind(const std::string& line);

// The moment of a burst's RMC sentence as one comparable number,
// yymmddhhmmss.sss (years 20yy), from its date (field 9) and time (field 1);
// -1 when the burst has no RMC sentence with both.
double burst_moment(const std::string& burst);
// The same moment from a fix line of a track (time field 1, date field 16);
// -1 when it lacks either.
double fix_line_moment(const std::string& line);

/*
 * Splits a stream of NMEA lines into bursts, each holding at most one RMC and one GGA sentence,
 * and gives bursts and fix lines a sortable time. BurstReader::next pulls lines through read_line.
 * It ends a burst at a repeated RMC or GGA, or when the burst would pass kMaxBurst, and parks that
 * line in pending_ so the next call starts with it. open and rewind drop any parked line and reset
 * saw_fix_sentence_. burst_moment and fix_line_moment map dates and times to yymmddhhmmss.sss
 * numbers that compare in time order.
 */
#include "burst.h"

// The talker letters are not checked, so "$GNRMC," and "$GPRMC," both give 'R'. Lines shorter than
// seven characters give 0.
char fix_sentence_kind(const std::string& line) {
  // "$" + two talker letters + sentence type + ",".
  if (line.size() < 7 || line[0] != '$' || line[6] != ',') return 0;
  if (line.compare(3, 3, "RMC") == 0) return 'R';
  if (line.compare(3, 3, "GGA") == 0) return 'G';
  return 0;
}

bool BurstReader::open(const std::string& path) {
  in_.open(path, std::ios::binary);
  have_pending_ = false;
  saw_fix_sentence_ = false;
  return in_.is_open();
}

void BurstReader::rewind() {
  // The EOF and fail flags must be cleared, or the seek has no effect after a full read.
  in_.clear();
  in_.seekg(0);
  have_pending_ = false;
  saw_fix_sentence_ = false;
}

bool BurstReader::read_line(std::string& line) {
  if (have_pending_) {
    line.swap(pending_);
    have_pending_ = false;
    return true;
  }
  if (!std::getline(in_, line)) return false;
  // getline strips the newline; adding it back keeps bursts as the original text, and a final line
  // without one gains it.
  line += '\n';
  return true;
}

bool BurstReader::next(std::string& burst) {
  burst.clear();
  bool rmc = false, gga = false;
  std::string line;
  while (read_line(line)) {
    char kind = fix_sentence_kind(line);
    bool repeats = (kind == 'R' && rmc) || (kind == 'G' && gga);
    // The !burst.empty() test lets a single overlong line, or a lone repeat, form its own burst
    // instead of being parked again forever.
    if ((repeats || burst.size() + line.size() > kMaxBurst) && !burst.empty()) {
      pending_.swap(line);
      have_pending_ = true;
      return true;
    }
    rmc = rmc || kind == 'R';
    gga = gga || kind == 'G';
    saw_fix_sentence_ = saw_fix_sentence_ || kind != 0;
    burst += line;
  }
  return !burst.empty();
}

namespace {

// Field n (from 0) of a comma-separated text, up to a "*" checksum.
std::string comma_field(const std::string& text, int n) {
  // Returns "" when the text has fewer than n commas; "GPRMC,123519,A" with n=1 gives "123519".
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) {
    start = text.find(',', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  std::size_t end = text.find_first_of(",*\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool all_digits(const std::string& s, std::size_t from, std::size_t count) {
  if (s.size() < from + count) return false;
  for (std::size_t i = from; i < from + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// ddmmyy and hhmmss[.sss] as yymmddhhmmss.sss.
double moment(const std::string& date, const std::string& time) {
  if (date.size() != 6 || !all_digits(date, 0, 6) || !all_digits(time, 0, 6)) return -1;
  // Reorders ddmmyy to yymmdd so that the number sorts by date: "230394" becomes 940323.
  const double day = std::stod(date.substr(4, 2) + date.substr(2, 2) + date.substr(0, 2));
  double seconds = std::stod(time.substr(0, 6));
  // A fractional part counts only if it is all digits: "123519.50" adds 0.50.
  if (time.size() > 7 && time[6] == '.' && all_digits(time, 7, time.size() - 7)) {
    seconds += std::stod("0" + time.substr(6));
  }
  // "230394" at "123519" gives 940323123519. The time part is hhmmss read as a number, so
  // differences between moments are not durations.
  return day * 1e6 + seconds;
}

}  // namespace

double burst_moment(const std::string& burst) {
  std::size_t start = 0;
  while (start < burst.size()) {
    std::size_t end = burst.find('\n', start);
    if (end == std::string::npos) end = burst.size();
    const std::string line = burst.substr(start, end - start);
    // Only the first RMC line counts, since GGA carries no date. A burst without an RMC line gives
    // -1.
    if (fix_sentence_kind(line) == 'R') return moment(comma_field(line, 9), comma_field(line, 1));
    start = end + 1;
  }
  return -1;
}

double fix_line_moment(const std::string& line) {
  return moment(comma_field(line, 15), comma_field(line, 0));
}

#include "burst.h"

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

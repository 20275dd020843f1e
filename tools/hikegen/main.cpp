// hikegen: writes the simulator's sample hike (hike.nmea) and its reference
// track (reference.svt) into a folder. Usage: hikegen OUT_DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "hike.h"

namespace {

// Written beside the target and renamed over it, so a build that stops
// half-way never leaves a truncated sample that looks up to date.
bool commit(const std::string& tmp, const std::string& path) {
  if (std::rename(tmp.c_str(), path.c_str()) == 0) return true;
  std::perror(("hikegen: " + path).c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hikegen OUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::string nmea_path = dir + "/hike.nmea", ref_path = dir + "/reference.svt";
  std::ofstream nmea(nmea_path + ".tmp", std::ios::binary | std::ios::trunc);
  std::ofstream ref(ref_path + ".tmp", std::ios::binary | std::ios::trunc);
  if (!nmea || !ref) {
    std::fprintf(stderr, "hikegen: cannot write into %s\n", dir.c_str());
    return 1;
  }
  HikeSummary s = generate_hike(HikeOptions(), nmea, ref);
  nmea.close();
  ref.close();
  if (!nmea || !ref) {
    std::fprintf(stderr, "hikegen: writing into %s failed\n", dir.c_str());
    return 1;
  }
  if (!commit(nmea_path + ".tmp", nmea_path) || !commit(ref_path + ".tmp", ref_path)) return 1;
  std::printf("hikegen: %d s (%d without fix), %.0f m walked, %.0f m to %.0f m; "
              "%d reference fixes\n",
              s.seconds, s.no_fix_seconds, s.distance_m, s.lowest_m, s.highest_m,
              s.reference_lines);
  return 0;
}

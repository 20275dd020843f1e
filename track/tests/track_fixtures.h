// Track lists built from fix lines for the track and map tests: a point is
// added as the daemon's record of it, north and east of the given degrees.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "fix_record.h"
#include "track.h"

namespace {

// A fix line at latitude/longitude given as NMEA texts.
std::string line(const char* lat, const char* ns, const char* lon, const char* ew,
                 const char* altitude = "1234.5") {
  char buf[200];
  std::snprintf(buf, sizeof buf, "134507.000,%s,%s,%s,%s,1,07,1.2,%s,M,48.0,M,A,1.0,2.0,150607,\n",
                lat, ns, lon, ew, altitude);
  return buf;
}

FixRecord fix_of(const std::string& text) {
  FixRecord fix{};
  std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  read_fix_line(f, fix);
  std::fclose(f);
  return fix;
}

struct ListDeleter {
  void operator()(TrackList* l) const { track_list_destroy(l); }
};
using ListPtr = std::unique_ptr<TrackList, ListDeleter>;
ListPtr new_list() { return ListPtr(track_list_create()); }

// Degrees as a ddmm.mmmm / dddmm.mmmm text.
std::string nmea(double deg, bool lon) {
  char buf[32];
  int d = static_cast<int>(deg);
  std::snprintf(buf, sizeof buf, lon ? "%03d%07.4f" : "%02d%07.4f", d, (deg - d) * 60);
  return buf;
}

[[maybe_unused]] void add(TrackList* list, double lat, double lon) {
  std::string la = nmea(lat, false);
  std::string lo = nmea(lon, true);
  track_list_add_fix(list, fix_of(line(la.c_str(), "N", lo.c_str(), "E")));
}

}  // namespace

// The sample hike must look like a receiver to the daemon and like a hike on
// the screen: valid sentences, one pair per second, a real climb and
// descent, walking pace, a gap without fix, and a reference on the same hill.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fix_record.h"
#include "hike.h"

namespace {

// Keeps empty fields and always returns at least one element, so "a,,b" gives {"a","","b"} and
// text ending in the separator, such as "x\n", gives {"x",""}, whose empty tail callers drop.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string::size_type start = 0, at;
  while ((at = text.find(sep, start)) != std::string::npos) {
    out.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  out.push_back(text.substr(start));
  return out;
}

// Reads only the first six characters, so a ".00" suffix is ignored: "064500.00" gives 6*3600 +
// 45*60 = 24300.
int seconds_of_day(const std::string& hhmmss) {
  return std::atoi(hhmmss.substr(0, 2).c_str()) * 3600 +
         std::atoi(hhmmss.substr(2, 2).c_str()) * 60 + std::atoi(hhmmss.substr(4, 2).c_str());
}

// Decimal degrees of ddmm.mmmm / dddmm.mmmm.
double degrees(const std::string& text, int degree_digits) {
  // The first degree_digits characters are whole degrees and the rest are minutes: "4807.038" with
  // 2 gives 48 + 7.038/60, about 48.1173.
  return std::atof(text.substr(0, degree_digits).c_str()) +
         std::atof(text.substr(degree_digits).c_str()) / 60;
}

// A flat-earth approximation scaled by the cosine of the first latitude, close enough for the few
// kilometres these tests measure.
double metres_between(double lat1, double lon1, double lat2, double lon2) {
  double dn = (lat2 - lat1) * 111133;
  double de = (lon2 - lon1) * 111320 * std::cos(lat1 * 3.14159265 / 180);
  return std::hypot(dn, de);
}

struct Pair {
  std::vector<std::string> rmc, gga;
};

struct Generated {
  std::string nmea, reference;
  HikeSummary summary;
  std::vector<Pair> pairs;
};

// Generated once, on first use, and shared by every test, so the hike is built a single time per
// run. Each pair takes lines i and i+1 cut at '*', which drops the checksum and the CR. The loop
// stops before the empty piece after the last newline.
const Generated& hike() {
  static const Generated g = [] {
    Generated out;
    std::ostringstream nmea, ref;
    out.summary = generate_hike(HikeOptions(), nmea, ref);
    out.nmea = nmea.str();
    out.reference = ref.str();
    std::vector<std::string> lines = split(out.nmea, '\n');
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
      out.pairs.push_back({split(lines[i].substr(0, lines[i].find('*')), ','),
                           split(lines[i + 1].substr(0, lines[i + 1].find('*')), ',')});
    }
    return out;
  }();
  return g;
}

TEST(NmeaChecksum, KnownSentences) {
  // From receiver captures and the NMEA examples everyone quotes.
  EXPECT_EQ(nmea_checksum("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), "47");
  EXPECT_EQ(nmea_checksum("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"),
            "6A");
  // XOR over no bytes is zero.
  EXPECT_EQ(nmea_checksum(""), "00");
}

TEST(Hike, EveryLineIsAChecksummedRmcOrGgaEndingInCrLf) {
  const std::string& text = hike().nmea;
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(text.back(), '\n');
  std::vector<std::string> lines = split(text, '\n');
  // The ASSERT_EQ on text.back() above guarantees this last piece is empty.
  lines.pop_back();  // after the last newline
  ASSERT_EQ(lines.size() % 2, 0u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    SCOPED_TRACE(l);
    ASSERT_GE(l.size(), 10u);
    ASSERT_EQ(l.compare(0, 7, i % 2 == 0 ? "$GPRMC," : "$GPGGA,"), 0);
    ASSERT_EQ(l.back(), '\r');
    std::string::size_type star = l.find('*');
    // '*' followed by two hex digits and the CR.
    ASSERT_EQ(star, l.size() - 4);
    ASSERT_EQ(l.substr(star + 1, 2), nmea_checksum(l.substr(1, star - 1)));
    ASSERT_LT(l.size(), 83u);  // NMEA's limit, "$" to LF
  }
}

TEST(Hike, OnePairPerSecondForOverAnHour) {
  const Generated& g = hike();
  ASSERT_EQ(static_cast<int>(g.pairs.size()), g.summary.seconds);
  ASSERT_GE(g.pairs.size(), 3600u);
  int first = seconds_of_day(g.pairs[0].rmc[1]);
  for (std::size_t i = 0; i < g.pairs.size(); ++i) {
    const Pair& p = g.pairs[i];
    // 13 RMC fields and 15 GGA fields, including the trailing empty ones, both with and without a
    // fix.
    ASSERT_EQ(p.rmc.size(), 13u) << i;
    ASSERT_EQ(p.gga.size(), 15u) << i;
    ASSERT_EQ(p.rmc[1], p.gga[1]) << "RMC and GGA of one second differ at " << i;
    // Taken modulo a day, so a hike that runs past midnight still counts as consecutive seconds.
    ASSERT_EQ(seconds_of_day(p.rmc[1]), (first + static_cast<int>(i)) % 86400) << i;
    // The ddmmyy of the default HikeOptions date.
    ASSERT_EQ(p.rmc[9], "140724") << i;
  }
}

TEST(Hike, ClimbsAndDescendsSeveralHundredMetresAtWalkingPace) {
  const Generated& g = hike();
  double lowest = 1e9, highest = -1e9, first_alt = 0, last_alt = 0;
  bool have_last = false;
  double last_lat = 0, last_lon = 0;
  int last_i = 0;
  for (std::size_t i = 0; i < g.pairs.size(); ++i) {
    const Pair& p = g.pairs[i];
    // Only fixed seconds carry a position, altitude and speed.
    if (p.rmc[2] != "A") continue;
    double alt = std::atof(p.gga[9].c_str());
    if (!have_last) first_alt = alt;
    lowest = std::min(lowest, alt);
    highest = std::max(highest, alt);
    last_alt = alt;
    // Field 7 is in knots; 6 knots is about 3.1 m/s.
    ASSERT_LT(std::atof(p.rmc[7].c_str()), 6.0) << "faster than a hiker (knots) at " << i;
    double lat = degrees(p.gga[2], 2), lon = degrees(p.gga[4], 3);
    if (have_last) {
      double m = metres_between(last_lat, last_lon, lat, lon);
      // Divides by the seconds since the previous fix, so the distance covered across the no-fix
      // stretch is averaged rather than counted as a jump.
      ASSERT_LT(m / (static_cast<int>(i) - last_i), 3.5) << "jump at " << i;
    }
    have_last = true;
    last_lat = lat;
    last_lon = lon;
    last_i = static_cast<int>(i);
  }
  EXPECT_GT(highest - first_alt, 500);
  EXPECT_GT(highest - last_alt, 500);
  // The first and last fixes are both at the trailhead, about 1182 m up.
  EXPECT_NEAR(first_alt, last_alt, 30) << "the loop ends where it began";
}

// A gap is counted only when a fix follows it, so a run of no-fix seconds at the very end would
// not count. The equality with no_fix_seconds also needs every no-fix second to fall in that one
// run.
TEST(Hike, SatelliteCountsChangeAndTheFixIsLostForAWhile) {
  const Generated& g = hike();
  std::set<std::string> counts;
  int longest_gap = 0, gap = 0, gaps = 0;
  for (const Pair& p : g.pairs) {
    bool fix = p.rmc[2] == "A";
    if (fix) {
      counts.insert(p.gga[7]);
      ASSERT_EQ(p.gga[6], "1");
      if (gap > 0) ++gaps;
      gap = 0;
      continue;
    }
    // No fix: no position anywhere, but the clock and the satellite count.
    ASSERT_EQ(p.rmc[2], "V");
    ASSERT_EQ(p.gga[6], "0");
    ASSERT_TRUE(p.rmc[3].empty() && p.gga[2].empty() && p.gga[9].empty());
    ASSERT_FALSE(p.gga[7].empty());
    longest_gap = std::max(longest_gap, ++gap);
  }
  // Distinct satellite counts, gathered from fixed seconds only.
  EXPECT_GE(counts.size(), 4u);
  EXPECT_EQ(gaps, 1) << "one gap, followed by fixes again";
  EXPECT_GE(longest_gap, 60);
  EXPECT_EQ(longest_gap, g.summary.no_fix_seconds);
}

TEST(Hike, ReferenceTrackIsFixLinesOnTheSameHill) {
  const Generated& g = hike();
  std::vector<std::string> lines = split(g.reference, '\n');
  lines.pop_back();
  ASSERT_GE(lines.size(), 500u);
  // Each surviving split piece is one written fix line, because the trailing empty piece was
  // popped.
  ASSERT_EQ(static_cast<int>(lines.size()), g.summary.reference_lines);
  const Pair& start = g.pairs.front();
  double start_lat = degrees(start.gga[2], 2), start_lon = degrees(start.gga[4], 3);
  double farthest = 0;
  for (const std::string& line : lines) {
    std::vector<std::string> f = split(line, ',');
    ASSERT_EQ(f.size(), static_cast<std::size_t>(kFixFieldCount)) << line;
    ASSERT_EQ(f[12], "A") << line;
    // The reference walk is dated 20 August of the year before the hike's year, 2024.
    ASSERT_EQ(f[15], "200823") << line;
    farthest = std::max(farthest, metres_between(start_lat, start_lon, degrees(f[1], 2),
                                                 degrees(f[3], 3)));
  }
  std::vector<std::string> first = split(lines.front(), ',');
  // The first line written is the fourth second of that walk, because turn 0 is skipped, so the
  // walker is only a few metres from the trailhead.
  EXPECT_LT(metres_between(start_lat, start_lon, degrees(first[1], 2), degrees(first[3], 3)), 50);
  EXPECT_GT(farthest, 2000);
  EXPECT_LT(farthest, 4000);
}

// A fresh generation in the same process must match the cached one byte for byte.
TEST(Hike, SameSeedSameBytes) {
  std::ostringstream nmea, ref;
  generate_hike(HikeOptions(), nmea, ref);
  EXPECT_TRUE(nmea.str() == hike().nmea);
  EXPECT_TRUE(ref.str() == hike().reference);
}

}  // namespace

#include "hike.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "civil_date.h"
#include "fix_record.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kKnotsPerMps = 3600.0 / 1852.0;
// Trailhead in a high valley; metres north and east of it make the route.
constexpr double kOriginLat = 46.4871;
constexpr double kOriginLon = 7.6124;
constexpr double kMetresPerDegLat = 111132.954;
constexpr double kGeoidSeparation = 48.3;

// splitmix64: the same sequence on every platform and library.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  double uniform() {  // [0, 1)
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
  }
  double gauss() {  // Box-Muller, one value per call
    double u1 = uniform(), u2 = uniform();
    if (u1 < 1e-12) u1 = 1e-12;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
  }

 private:
  uint64_t state_;
};

// A first-order random process: GPS errors and pace drift slowly.
struct Drift {
  double value = 0, keep, sigma;
  Drift(double keep_, double sigma_) : keep(keep_), sigma(sigma_) {}
  double step(Rng& rng) {
    value = keep * value + std::sqrt(1 - keep * keep) * sigma * rng.gauss();
    return value;
  }
};

struct Waypoint {
  double east, north, alt;
};

// The loop: switchbacks up a ridge to the summit, down the far side and back
// through a gorge where the sky is too narrow for a fix.
const std::vector<Waypoint> kClimb = {
    {0, 0, 1182},       {260, 210, 1228},   {140, 520, 1305},   {480, 700, 1384},
    {310, 1010, 1465},  {700, 1190, 1548},  {560, 1500, 1632},  {950, 1720, 1712},
    {1130, 2060, 1790}, {1320, 2330, 1858}, {1480, 2590, 1934},
};
const std::vector<Waypoint> kDescent = {
    {1480, 2590, 1934}, {1830, 2380, 1842}, {2010, 2020, 1716}, {1930, 1660, 1603},
    {2180, 1300, 1497}, {1990, 960, 1412},  {1760, 700, 1350},  {1400, 450, 1283},
    {930, 230, 1228},   {430, 40, 1192},    {0, 0, 1182},
};
// The gorge, as distance along the descent (metres).
constexpr double kGorgeFrom = 2950, kGorgeTo = 3250;

struct Epoch {
  bool fix = false;
  double lat = 0, lon = 0, alt = 0;  // as reported (with the receiver's error)
  double speed_mps = 0, course = 0;
  int sats = 0;
  double hdop = 0;
};

class Path {
 public:
  explicit Path(const std::vector<Waypoint>& points) : points_(points) {
    cumulative_.push_back(0);
    for (std::size_t i = 1; i < points_.size(); ++i)
      cumulative_.push_back(cumulative_.back() + std::hypot(points_[i].east - points_[i - 1].east,
                                                          points_[i].north - points_[i - 1].north));
  }
  double length() const { return cumulative_.back(); }
  // Position at distance d along the path, and the slope and heading there.
  Waypoint at(double d, double* slope, double* heading) const {
    std::size_t i = 1;
    while (i + 1 < points_.size() && cumulative_[i] < d) ++i;
    const Waypoint& a = points_[i - 1];
    const Waypoint& b = points_[i];
    double len = cumulative_[i] - cumulative_[i - 1];
    double t = len > 0 ? (d - cumulative_[i - 1]) / len : 0;
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    if (slope) *slope = len > 0 ? (b.alt - a.alt) / len : 0;
    if (heading) *heading = std::atan2(b.east - a.east, b.north - a.north) * 180 / kPi;
    return {a.east + t * (b.east - a.east), a.north + t * (b.north - a.north),
            a.alt + t * (b.alt - a.alt)};
  }

 private:
  std::vector<Waypoint> points_;
  std::vector<double> cumulative_;
};

std::vector<Waypoint> reversed(std::vector<Waypoint> points) {
  return {points.rbegin(), points.rend()};
}

// Small ups and downs of a real trail, so the profile is not a ruler.
double trail_relief(double d) { return 4.0 * std::sin(d / 37.0) + 2.5 * std::sin(d / 113.0 + 1); }

// One walker: follows the legs second by second and reports what a receiver
// would: position and altitude with slowly drifting errors, the satellites in
// view, and no fix inside the gorge.
class Walk {
 public:
  Walk(uint64_t seed, double fitness) : rng_(seed), fitness_(fitness) {}

  void walk(const Path& path, std::vector<Epoch>& out, bool gorge, HikeSummary& summary,
            double rest_at = -1, int rest_s = 0) {
    double d = 0;
    bool rested = false;
    while (d < path.length()) {
      double slope = 0, heading = 0;
      Waypoint p = path.at(d, &slope, &heading);
      double v = 0;
      if (rest_at >= 0 && !rested && d >= rest_at) {
        rested = true;
        stand(p, out, summary, rest_s);
        continue;
      }
      // Tobler's hiking function, and no faster than a brisk walk downhill.
      v = std::min(fitness_ * 6.0 * std::exp(-3.5 * std::fabs(slope + 0.05)) / 3.6, 1.45);
      v *= 1.0 + pace_.step(rng_);
      bool in_gorge = gorge && d >= kGorgeFrom && d < kGorgeTo;
      out.push_back(report(p, d, v, heading, in_gorge, summary));
      d += v;
      summary.distance_m += v;
    }
    Waypoint end = path.at(path.length(), nullptr, nullptr);
    out.push_back(report(end, path.length(), 0, last_course_, false, summary));
  }

  void stand(const Waypoint& p, std::vector<Epoch>& out, HikeSummary& summary, int seconds) {
    for (int i = 0; i < seconds; ++i) out.push_back(report(p, -1, 0, last_course_, false, summary));
  }

 private:
  Epoch report(const Waypoint& p, double d, double v, double heading, bool no_fix,
               HikeSummary& summary) {
    double alt = p.alt + (d >= 0 ? trail_relief(d) : trail_relief(last_d_));
    if (d >= 0) last_d_ = d;
    if (!summary_started_ || alt < summary.lowest_m) summary.lowest_m = alt;
    if (!summary_started_ || alt > summary.highest_m) summary.highest_m = alt;
    summary_started_ = true;

    step_satellites(no_fix);
    Epoch e;
    double err_e = east_err_.step(rng_), err_n = north_err_.step(rng_);
    double err_alt = alt_err_.step(rng_);
    e.sats = sats_;
    e.fix = !no_fix && since_gorge_ >= 0;
    if (!e.fix) return e;
    e.hdop = 0.6 + 5.0 / sats_ + 0.05 * std::fabs(rng_.gauss());
    if (since_gorge_ < 15) e.hdop += 1.5;  // just reacquired: poor geometry
    // Errors grow with poor geometry, but never jump from one second to the next.
    double scale = 1.0 + 0.25 * (e.hdop - 1.2);
    double east = p.east + err_e * scale, north = p.north + err_n * scale;
    e.lat = kOriginLat + north / kMetresPerDegLat;
    e.lon = kOriginLon + east / (kMetresPerDegLat * std::cos(kOriginLat * kPi / 180));
    e.alt = alt + err_alt * scale;
    e.speed_mps = v > 0 ? std::fabs(v + 0.08 * rng_.gauss()) : std::fabs(0.05 * rng_.gauss());
    if (v > 0) last_course_ = std::fmod(heading + 3 * rng_.gauss() + 360.0, 360.0);
    e.course = last_course_;
    return e;
  }

  void step_satellites(bool no_fix) {
    if (no_fix) {
      // Losing the sky one satellite after the other.
      if (sats_ > 0 && rng_.uniform() < 0.08) --sats_;
      if (sats_ > 3) sats_ = 3;
      since_gorge_ = -1;
      return;
    }
    if (since_gorge_ < 0) {
      sats_ = 4;
      since_gorge_ = 0;
    }
    ++since_gorge_;
    // Satellites rise and set: a change now and then, between 5 and 11.
    if (rng_.uniform() < 1.0 / 45) sats_ += rng_.uniform() < 0.5 ? -1 : 1;
    if (since_gorge_ > 20 && sats_ < 5) sats_ = 5;
    if (sats_ > 11) sats_ = 11;
  }

  Rng rng_;
  double fitness_;
  Drift pace_{0.995, 0.08};
  Drift east_err_{0.985, 1.6}, north_err_{0.985, 1.6}, alt_err_{0.995, 3.5};
  int sats_ = 8;
  int since_gorge_ = 100;
  double last_course_ = 0;
  double last_d_ = 0;
  bool summary_started_ = false;
};

struct Clock {
  long start;  // seconds since 1970
  void texts(int offset, char (&time)[16], char (&date)[16]) const {
    long t = start + offset;
    long days = t / 86400, s = t % 86400;
    long y;
    int m, d;
    civil_from_days(days, &y, &m, &d);
    std::snprintf(time, sizeof time, "%02ld%02ld%02ld.00", s / 3600, s / 60 % 60, s % 60);
    std::snprintf(date, sizeof date, "%02d%02d%02ld", d, m, y % 100);
  }
};

// ddmm.mmmm / dddmm.mmmm from whole ten-thousandths of a minute, so that a
// value never rounds up to 60 minutes.
void angle_text(double degrees, int degree_digits, char (&out)[16]) {
  unsigned long total = static_cast<unsigned long>(std::lround(std::fabs(degrees) * 600000)) %
                        (180UL * 600000);
  std::snprintf(out, sizeof out, "%0*lu%02lu.%04lu", degree_digits, total / 600000,
                total / 10000 % 60, total % 10000);
}

struct EpochTexts {
  char time[16], date[16], lat[16], lon[16], speed[16], course[16], sats[16], hdop[16], alt[16];
  char ns, ew;
};

EpochTexts epoch_texts(const Epoch& e, const Clock& clock, int offset) {
  EpochTexts t{};
  clock.texts(offset, t.time, t.date);
  std::snprintf(t.sats, sizeof t.sats, "%02d", e.sats);
  if (!e.fix) return t;
  angle_text(e.lat, 2, t.lat);
  angle_text(e.lon, 3, t.lon);
  t.ns = e.lat >= 0 ? 'N' : 'S';
  t.ew = e.lon >= 0 ? 'E' : 'W';
  std::snprintf(t.speed, sizeof t.speed, "%.2f", e.speed_mps * kKnotsPerMps);
  std::snprintf(t.course, sizeof t.course, "%.1f", e.course);
  std::snprintf(t.hdop, sizeof t.hdop, "%.1f", e.hdop);
  std::snprintf(t.alt, sizeof t.alt, "%.1f", e.alt);
  return t;
}

void write_sentence(std::ostream& out, const std::string& body) {
  out << '$' << body << '*' << nmea_checksum(body) << "\r\n";
}

void write_epoch(std::ostream& out, const Epoch& e, const Clock& clock, int offset) {
  EpochTexts t = epoch_texts(e, clock, offset);
  char rmc[160], gga[160];
  if (e.fix) {
    std::snprintf(rmc, sizeof rmc, "GPRMC,%s,A,%s,%c,%s,%c,%s,%s,%s,,,A", t.time, t.lat, t.ns,
                  t.lon, t.ew, t.speed, t.course, t.date);
    std::snprintf(gga, sizeof gga, "GPGGA,%s,%s,%c,%s,%c,1,%s,%s,%s,M,%.1f,M,,", t.time, t.lat,
                  t.ns, t.lon, t.ew, t.sats, t.hdop, t.alt, kGeoidSeparation);
  } else {
    // What receivers send without a fix: the clock and the satellites seen.
    std::snprintf(rmc, sizeof rmc, "GPRMC,%s,V,,,,,,,%s,,,N", t.time, t.date);
    std::snprintf(gga, sizeof gga, "GPGGA,%s,,,,,0,%s,,,M,,M,,", t.time, t.sats);
  }
  write_sentence(out, rmc);
  write_sentence(out, gga);
}

void set_field(char (&slot)[kFieldSize], const char* text) {
  std::snprintf(slot, sizeof slot, "%s", text);
}

void write_fix_line(std::ostream& out, const Epoch& e, const Clock& clock, int offset) {
  EpochTexts t = epoch_texts(e, clock, offset);
  FixRecord r;
  fix_record_clear(r);
  char ns[2] = {t.ns, 0}, ew[2] = {t.ew, 0}, geoid[16];
  std::snprintf(geoid, sizeof geoid, "%.1f", kGeoidSeparation);
  set_field(r.utc_time, t.time);
  set_field(r.latitude, t.lat);
  set_field(r.lat_hemisphere, ns);
  set_field(r.longitude, t.lon);
  set_field(r.lon_hemisphere, ew);
  set_field(r.fix_quality, "1");
  set_field(r.satellites_used, t.sats);
  set_field(r.hdop, t.hdop);
  set_field(r.altitude, t.alt);
  set_field(r.altitude_unit, "M");
  set_field(r.geoid_separation, geoid);
  set_field(r.geoid_unit, "M");
  set_field(r.status, "A");
  set_field(r.speed_knots, t.speed);
  set_field(r.course, t.course);
  set_field(r.date, t.date);
  char line[kFixLineMax + 2];
  fix_line_text(r, line, sizeof line);
  out << line;
}

Clock clock_at(int y, int m, int d, int hh, int mm, int ss) {
  return {days_from_civil<long>(y, m, d) * 86400L + hh * 3600L + mm * 60L + ss};
}

}  // namespace

HikePlace hike_trailhead() { return {kOriginLat, kOriginLon}; }

HikePlace hike_summit() {
  const Waypoint& top = kClimb.back();
  return {kOriginLat + top.north / kMetresPerDegLat,
          kOriginLon + top.east / (kMetresPerDegLat * std::cos(kOriginLat * kPi / 180))};
}

std::string nmea_checksum(const std::string& body) {
  unsigned sum = 0;
  for (unsigned char c : body) sum ^= c;
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", sum & 0xff);
  return hex;
}

HikeSummary generate_hike(const HikeOptions& o, std::ostream& nmea, std::ostream& reference) {
  HikeSummary summary;
  const Path climb(kClimb), descent(kDescent);

  // Today's loop: a drink halfway up, a rest on the summit, the gorge.
  std::vector<Epoch> hike;
  Walk today(o.seed, 1.45);
  today.walk(climb, hike, false, summary, climb.length() / 2, 75);
  today.stand({kClimb.back().east, kClimb.back().north, kClimb.back().alt}, hike, summary, 240);
  today.walk(descent, hike, true, summary);
  const Clock clock = clock_at(o.year, o.month, o.day, o.hour, o.minute, o.second);
  for (std::size_t i = 0; i < hike.size(); ++i) {
    write_epoch(nmea, hike[i], clock, static_cast<int>(i));
    if (!hike[i].fix) ++summary.no_fix_seconds;
  }
  summary.seconds = static_cast<int>(hike.size());

  // Last summer's walk, up and back down the same way; recorded as the
  // daemon records, four fixes of every five turns of about three seconds.
  std::vector<Epoch> before;
  HikeSummary ignored;
  Walk last_year(o.seed ^ 0x5eed, 1.3);
  last_year.walk(climb, before, false, ignored);
  last_year.stand({kClimb.back().east, kClimb.back().north, kClimb.back().alt}, before, ignored,
                  120);
  last_year.walk(Path(reversed(kClimb)), before, false, ignored);
  const Clock earlier = clock_at(o.year - 1, 8, 20, 8, 10, 0);
  for (std::size_t i = 0, turn = 0; i < before.size(); i += 3, ++turn) {
    if (turn % 5 == 0 || !before[i].fix) continue;
    write_fix_line(reference, before[i], earlier, static_cast<int>(i));
    ++summary.reference_lines;
  }
  return summary;
}

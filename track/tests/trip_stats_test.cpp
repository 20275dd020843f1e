#include "trip_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include <random>
#include <sstream>

#include "ascent_filter.h"
#include "hike.h"

#include "nmea.h"
#include "temp_root.h"
#include "track.h"
#include "same_figures.h"

namespace {

FixRecord fix_of(const std::string& text) {
  FixRecord fix{};
  std::string line = text + "\n";
  std::FILE* f = fmemopen(const_cast<char*>(line.data()), line.size(), "r");
  read_fix_line(f, fix);
  std::fclose(f);
  return fix;
}

// A fix line north of the equator at 7.5 E: latitude as minutes past 45
// degrees, so 0.001 minute is about 1.85 m.
FixRecord fix_at(double lat_minutes, const char* altitude, const char* time = "120000",
                 const char* date = "150626", const char* knots = "2.0") {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s,45%07.4f,N,00730.0000,E,1,08,1.0,%s,M,48.0,M,A,%s,0.0,%s,",
                time, lat_minutes, altitude, knots, date);
  return fix_of(buf);
}

TripStats stats_of_altitudes(const std::vector<float>& altitudes) {
  TripStats s;
  for (float a : altitudes) {
    TripSample p;
    p.altitude = a;
    p.has_altitude = true;
    trip_stats_add(s, p);
  }
  return s;
}

// Uniform noise in [-amplitude, amplitude] from a fixed seed.
struct Noise {
  unsigned state = 12345;
  float next(float amplitude) {
    state = state * 1103515245u + 12345u;
    return (static_cast<float>((state >> 8) & 0xffff) / 65535.0f * 2 - 1) * amplitude;
  }
};

}  // namespace

TEST(TripStats, ClimbHysteresis) {
  struct Case {
    const char* what;
    std::vector<float> altitudes;
    float ascent;
    float descent;
  };
  const Case cases[] = {
      {"wander below the band", {100, 106.9f, 100, 100.2f, 100.1f, 102}, 0, 0},
      {"a rise of exactly the band", {100, 107}, 7, 0},
      {"up and back down", {100, 107, 100}, 7, 7},
      {"counted from the last low point", {100, 95, 103}, 8, 0},
      {"a descent first", {100, 101, 94, 92}, 0, 9},
      {"a dip within the band on the way up", {100, 110, 104, 120}, 20, 0},
      {"a dip of the band on the way up", {100, 110, 103, 120}, 27, 7},
      {"small bumps on the way down", {200, 190, 196, 180, 186, 170}, 0, 30},
      {"one point", {500}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TripStats s = stats_of_altitudes(c.altitudes);
    EXPECT_EQ(trip_ascent_m(s), c.ascent);
    EXPECT_EQ(trip_descent_m(s), c.descent);
  }
}

TEST(TripStats, NoisyClimbGivesTheTrueGain) {
  // 300 m up, then 200 m down, each over 1000 points, with +-2 m of noise
  // on every point: the noise must not add to either sum.
  Noise noise;
  std::vector<float> altitudes;
  for (int i = 0; i <= 1000; ++i) altitudes.push_back(1000 + 0.3f * i + noise.next(2));
  for (int i = 1; i <= 1000; ++i) altitudes.push_back(1300 - 0.2f * i + noise.next(2));
  const TripStats s = stats_of_altitudes(altitudes);
  EXPECT_NEAR(trip_ascent_m(s), 300, 4);
  EXPECT_NEAR(trip_descent_m(s), 200, 4);
  EXPECT_NEAR(s.highest_m, 1300, 2);
  EXPECT_NEAR(s.lowest_m, 1000, 2);

  // Standing still for an hour of fixes adds nothing.
  std::vector<float> still;
  for (int i = 0; i < 1800; ++i) still.push_back(800 + noise.next(2.4f));
  const TripStats t = stats_of_altitudes(still);
  EXPECT_EQ(t.ascent, 0);
  EXPECT_EQ(t.descent, 0);
}

TEST(TripStats, TimeAcrossMidnightAndDates) {
  struct Case {
    const char* date1;
    const char* time1;
    const char* date2;
    const char* time2;
    long long elapsed;
  };
  const Case cases[] = {
      {"150626", "120000", "150626", "120130.500", 90},
      {"150626", "235950", "160626", "000010", 20},     // midnight
      {"300626", "235959", "010726", "000001", 2},      // end of a month
      {"311226", "235950", "010127", "000010", 20},     // end of a year
      {"280224", "230000", "010324", "010000", 26 * 3600},  // leap year: 29 Feb between
      {"280225", "230000", "010325", "010000", 2 * 3600},
      {"311299", "120000", "010100", "120000", 0},      // clock back 99 years: never negative
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date1) + " " + c.time1 + " -> " + c.date2 + " " + c.time2);
    TripStats s;
    trip_stats_add_fix(s, fix_at(0, "100", c.time1, c.date1));
    trip_stats_add_fix(s, fix_at(0, "100", c.time2, c.date2));
    EXPECT_TRUE(s.has_time);
    EXPECT_EQ(trip_elapsed_s(s), c.elapsed);
  }

  long long t = 0;
  const char* bad[][2] = {{"", "120000"},       {"150626", ""},       {"15062", "120000"},
                          {"320126", "120000"}, {"290225", "120000"}, {"151326", "120000"},
                          {"150626", "246000"}, {"150626", "12a000"}, {"000626", "120000"}};
  for (const auto& b : bad) {
    EXPECT_FALSE(trip_time_of(b[0], b[1], &t)) << b[0] << " " << b[1];
  }
  ASSERT_TRUE(trip_time_of("010100", "000000", &t));
  EXPECT_EQ(t, 0);
  ASSERT_TRUE(trip_time_of("290224", "000000", &t));
  EXPECT_EQ(t, (24 * 365 + 6 + 31 + 28) * 86400LL);
}

TEST(TripStats, Distances) {
  struct Case {
    const char* what;
    double lat1, lon1, lat2, lon2;
    double metres;  // great circle on the mean radius
  };
  const Case cases[] = {
      {"0.01 degree along the equator", 0, 10, 0, 10.01, 1111.95},
      {"0.01 degree of longitude at 60 N", 60, 10, 60, 10.01, 555.97},
      {"one minute of latitude", -33.5, 151, -33.5 + 1 / 60.0, 151, 1853.25},
      {"across the date line", 10, 179.999, 10, -179.999, 219.01},
      {"a long step, 2 degrees north-east", 45, 7, 47, 9, 270761.12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TripStats s;
    TripSample a;
    a.lat = trip_nano_minutes(c.lat1);
    a.lon = trip_nano_minutes(c.lon1);
    TripSample b = a;
    b.lat = trip_nano_minutes(c.lat2);
    b.lon = trip_nano_minutes(c.lon2);
    trip_stats_add(s, a);
    trip_stats_add(s, b);
    EXPECT_NEAR(trip_distance_m(s), c.metres, c.metres * 2e-4);
    EXPECT_EQ(s.points, 2);
    EXPECT_FALSE(s.has_time);
    EXPECT_FALSE(s.has_altitude);
  }
}

TEST(TripStats, MovingTime) {
  // Walking north 0.03 minutes (55.6 m) per 30 s; then standing with the
  // position wandering by 3.7 m per 2 s fix (6.7 km/h) while the receiver
  // says 0.1 kn; then one more step through points without a time.
  TripStats s;
  char time[16];
  int clock = 0;
  auto stamp = [&](int seconds) {
    std::snprintf(time, sizeof time, "12%02d%02d", seconds / 60, seconds % 60);
    return time;
  };
  for (int i = 0; i < 5; ++i, clock += 30) trip_stats_add_fix(s, fix_at(0.03 * i, "100", stamp(clock)));
  const double walked = trip_distance_m(s);
  EXPECT_NEAR(walked, 4 * 0.03 * 1853.25, 0.1);
  EXPECT_EQ(s.moving_s, 120);
  for (int i = 0; i <= 20; ++i, clock += 2) {
    trip_stats_add_fix(s, fix_at(0.12 + (i % 2) * 0.002, "100", stamp(clock), "150626", "0.1"));
  }
  EXPECT_EQ(s.moving_s, 120);
  // Points filled in between timed points add their distance to the stretch.
  trip_stats_add_fix(s, fix_at(0.13, "100", "", ""));
  trip_stats_add_fix(s, fix_at(0.14, "100", "", ""));
  clock += 28;
  trip_stats_add_fix(s, fix_at(0.15, "100", stamp(clock), "150626", "3.0"));
  EXPECT_EQ(s.moving_s, 150);
  EXPECT_EQ(s.points, 29);
  EXPECT_EQ(trip_elapsed_s(s), clock);
  EXPECT_NEAR(trip_moving_distance_m(s), walked + 0.03 * 1853.25, 0.1);
  EXPECT_NEAR(trip_average_moving_kmh(s), trip_moving_distance_m(s) / 150 * 3.6, 1e-9);

  // Without a receiver speed the stretch's own speed decides.
  TripStats t;
  trip_stats_add_fix(t, fix_at(0, "100", "120000", "150626", ""));
  trip_stats_add_fix(t, fix_at(0.0001, "100", "120100", "150626", ""));  // 0.19 m in a minute
  trip_stats_add_fix(t, fix_at(0.0301, "100", "120200", "150626", ""));  // 55.6 m in a minute
  EXPECT_EQ(t.moving_s, 60);
  EXPECT_EQ(trip_average_moving_kmh(TripStats{}), -1);
}

TEST(TripStats, PointsFollowTheMapRule) {
  // Only lines whose position parses become points (as on the map); an
  // empty altitude is no altitude, not 0 m.
  TempRoot root;
  const char* file = "/mnt/sdcard/selvaro/tracks/current.svt";
  root.mkdirs("/mnt/sdcard/selvaro/tracks");
  root.write_file(file,
                  "120000,4530.0000,N,00730.0000,E,1,08,1.0,500.0,M,48.0,M,A,0.0,0.0,150626,\n"
                  ",,,,,,,,,,,,,,,,\n"
                  "120002,4530.0000,X,00730.0000,E,1,08,1.0,900.0,M,48.0,M,A,0.0,0.0,150626,\n"
                  "120004,4530.0100,N,00730.0000,E,1,08,1.0,,M,48.0,M,A,0.0,0.0,150626,\n"
                  "120006,4530.0200,N,00730.0000,E,1,08,1.0,480.0,M,48.0,M,A,0.0,0.0,150626,\n");
  TripStats s;
  std::FILE* f = std::fopen(root.path(file).c_str(), "r");
  ASSERT_NE(f, nullptr);
  FixRecord fix;
  while (read_track_line(f, fix) != -1) trip_stats_add_fix(s, fix);
  std::fclose(f);
  // The statistics a list keeps as its points are added are the same.
  TripStats kept;
  TrackList* list = track_list_create();
  list->trip = &kept;
  track_list_load(list, root.path(file).c_str());
  EXPECT_EQ(s.points, track_list_count(list));
  track_list_destroy(list);
  expect_same_figures(kept, s);
  EXPECT_EQ(s.points, 3);
  EXPECT_EQ(s.lowest_m, 480);
  EXPECT_EQ(s.highest_m, 500);
  EXPECT_EQ(trip_descent_m(s), 20);
  EXPECT_EQ(trip_elapsed_s(s), 6);
}

// Fields are read as the C library reads them, also where a faster path
// is taken for plain decimals.
TEST(TripStats, FieldsReadAsTheLibraryReadsThem) {
  std::vector<std::string> altitudes = {"0",    "-0.0", ".5",      "5.",    "064.19", "1234.5678",
                                        "99999999", "0.1", "-249.9", " 12",   "+3",     "1e3",
                                        "12abc", "1.2.3", "-",      "."};
  for (int i = -5000; i <= 90000; i += 7) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", i / 10.0);
    altitudes.push_back(text);
    std::snprintf(text, sizeof text, "%.2f", i / 100.0);
    altitudes.push_back(text);
  }
  // Around the speed that counts as moving (0.54 knots), to the fourth
  // decimal, with and without signs and zeros.
  for (int i = 5300; i <= 5500; ++i) {
    char text[24];
    std::snprintf(text, sizeof text, "%.4f", i / 10000.0);
    altitudes.push_back(text);
    std::snprintf(text, sizeof text, "+0%.3f", i / 10000.0);
    altitudes.push_back(text);
  }
  for (const char* odd : {"0.54", "0.5399", "0.53999", "0.5399999", "00000000000000000.54",
                          "000000000000000000000.54", "99999.9999", "999999", "-0", "-0.54",
                          ".54", "0.540000000"}) {
    altitudes.push_back(odd);
  }
  for (const std::string& a : altitudes) {
    FixRecord fix = fix_at(0, a.c_str(), "120000", "150626", a.c_str());
    TripSample p;
    ASSERT_TRUE(trip_sample_of_fix(fix, &p));
    // A record's fields are cut at 19 characters.
    const std::string field = a.substr(0, kFieldSize - 1);
    char* end = nullptr;
    const float want = std::strtof(field.c_str(), &end);
    ASSERT_EQ(p.has_altitude, end != field.c_str()) << a;
    if (p.has_altitude) {
      ASSERT_EQ(p.altitude, want) << a;
    }
    ASSERT_EQ(p.has_speed, p.has_altitude) << a;
    ASSERT_EQ(p.slow, p.has_speed && want * 1.852f < 1.0f) << a;
  }

  // Positions to the receiver's last digit, sign by the hemisphere.
  struct Case {
    const char* lat;
    const char* ns;
    const char* lon;
    const char* ew;
    long long want_lat, want_lon;  // nano-minutes
  };
  const Case cases[] = {
      {"3645.861835", "N", "03125.404417", "E", 36 * 60000000000LL + 45861835000LL,
       31 * 60000000000LL + 25404417000LL},
      {"3340.8472", "S", "15117.3205", "E", -(33 * 60000000000LL + 40847200000LL),
       151 * 60000000000LL + 17320500000LL},
      {"4029.1234", "N", "00339.1630", "W", 40 * 60000000000LL + 29123400000LL,
       -(3 * 60000000000LL + 39163000000LL)},
      {"0000.0000", "N", "18000.0000", "W", 0, -180 * 60000000000LL},
      {"45", "N", "7", "E", 45000000000LL, 7000000000LL},        // minutes only
      {"4530.1234567891", "N", "00730.5", "E", 45 * 60000000000LL + 30123456789LL,
       7 * 60000000000LL + 30500000000LL},                        // nine decimals kept
  };
  for (const Case& c : cases) {
    char line[256];
    std::snprintf(line, sizeof line, "120000,%s,%s,%s,%s,1,08,1.0,500,M,48.0,M,A,2.0,0.0,150626,",
                  c.lat, c.ns, c.lon, c.ew);
    TripSample p;
    ASSERT_TRUE(trip_sample_of_fix(fix_of(line), &p)) << line;
    EXPECT_EQ(p.lat, c.want_lat) << line;
    EXPECT_EQ(p.lon, c.want_lon) << line;
  }
}

TEST(TripStats, RealCaptures) {
  // Expected figures worked out independently from the NMEA text
  // (haversine on the mean radius, the same hysteresis and moving rule,
  // invalid fixes and standing steps left out).
  struct Case {
    const char* capture;
    long points;
    double distance_m;
    float ascent_m, descent_m, highest_m, lowest_m;
    long long elapsed_s, moving_s;
  };
  const Case cases[] = {
      // Its seven status-V fixes count for nothing, and its receiver says
      // 0.1-0.3 knots after the first valid seconds: standing, no distance.
      {"telit-sl869_sydney-southern-hemisphere_nofix-then-moving.log", 8, 4.23, 19.36f, 0,
       83.12f, 63.76f, 6, 1},
      {"quectel-eg25-g_multi-gnss_nofix-then-moving_negative-altitude.log", 23, 686.74, 518.7f,
       592.3f, 42.2f, -249.9f, 30, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capture);
    std::FILE* f = std::fopen(test_data(std::string("nmea/") + c.capture).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    TripStats s;
    std::string svt;
    while (!std::feof(f)) {
      FixRecord r;
      parse_nmea_stream(f, r);
      trip_stats_add_fix(s, r);
      char line[kFixLineMax + 2];
      fix_line_text(r, line, sizeof line);
      svt += std::string(line) + "\n";
    }
    std::fclose(f);
    // The loader's own reading of the records feeds the same figures.
    TempRoot root;
    root.write_file("/current.svt", svt);
    TripStats loaded;
    TrackList* list = track_list_create();
    list->trip = &loaded;
    track_list_load(list, root.path("/current.svt").c_str(), TrackLines::kWholeOnly);
    track_list_destroy(list);
    expect_same_figures(loaded, s);
    EXPECT_EQ(s.points, c.points);
    EXPECT_NEAR(trip_distance_m(s), c.distance_m, 0.05);
    EXPECT_NEAR(trip_ascent_m(s), c.ascent_m, 0.01);
    EXPECT_NEAR(trip_descent_m(s), c.descent_m, 0.01);
    EXPECT_FLOAT_EQ(s.highest_m, c.highest_m);
    EXPECT_FLOAT_EQ(s.lowest_m, c.lowest_m);
    EXPECT_EQ(trip_elapsed_s(s), c.elapsed_s);
    EXPECT_EQ(s.moving_s, c.moving_s);
  }
}

TEST(TripStats, Lines) {
  TripStats s;
  trip_stats_add_fix(s, fix_at(0, "1000.4", "235930", "311226", "2.0"));
  trip_stats_add_fix(s, fix_at(0.5, "1100.4", "000020", "010127", "2.0"));    // 926.6 m in 50 s
  trip_stats_add_fix(s, fix_at(0.5, "1040.4", "000120", "010127", "0.0"));    // standing
  struct Case {
    TripUnits units;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {{false, 0},
       {"0.93 Km", "100 m", "60 m", "0:01:50", "0:00:50", "66.7 Km/h", "1100 m", "1000 m", "3"}},
      {{true, -100},
       {"0.58 mil", "328 ft", "197 ft", "0:01:50", "0:00:50", "41.5 mph", "3282 ft", "2954 ft",
        "3"}},
  };
  for (const Case& c : cases) {
    TripLine lines[kTripLineCount];
    trip_stats_lines(s, c.units, lines);
    for (int i = 0; i < kTripLineCount; ++i) EXPECT_EQ(lines[i].value, c.values[i]) << lines[i].label;
  }

  // Nothing known yet.
  TripLine lines[kTripLineCount];
  trip_stats_lines(TripStats{}, TripUnits{}, lines);
  const char* empty[kTripLineCount] = {"0.00 Km", "--", "--", "--", "--", "--", "--", "--", "0"};
  for (int i = 0; i < kTripLineCount; ++i) EXPECT_STREQ(lines[i].value, empty[i]) << lines[i].label;
  EXPECT_STREQ(lines[5].label, "Avg moving");
}

// The integer steps against exact or double arithmetic.
TEST(TripStats, IntegerArithmetic) {
  // Square roots: exact floors, at squares, beside them and at the ends.
  std::vector<uint64_t> values = {0, 1, 2, 3, 4, 15, 16, 17, 1ULL << 32, (1ULL << 62) - 1,
                                  1ULL << 62, ~0ULL, 0xfffffffe00000001ULL, 0xfffffffe00000000ULL};
  unsigned long long seed = 7;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const uint64_t r = seed >> (i % 40);
    values.push_back(r);
    const uint64_t root = seed >> (32 + i % 32);
    values.push_back(root * root);
    if (root > 0) values.push_back(root * root - 1);
  }
  for (uint64_t v : values) {
    const uint64_t r = trip_isqrt(v);
    ASSERT_LE(r * r, v) << v;
    ASSERT_TRUE(r == 0xffffffffULL || (r + 1) * (r + 1) > v) << v;
  }

  // Altitudes in 1/1024 m, to the nearest, held at 2^19 m.
  const struct {
    float metres;
    int units;
  } altitudes[] = {{0, 0},          {-0.0f, 0},       {1.5f, 1536},         {-249.9f, -255898},
                   {8848.86f, 9061233}, {1e-6f, 0},  {0.0005f, 1},         {-0.0004f, 0},
                   {524288, 536870912}, {1e30f, 536870912}, {-1e30f, -536870912}};
  for (const auto& a : altitudes) EXPECT_EQ(trip_altitude_units(a.metres), a.units) << a.metres;
  // The same against the plain form: every exponent and sign with edge and
  // random mantissas, each half unit and its neighbours, infinities, NaN.
  const auto plain_units = [](float m) {
    constexpr double kLimit = 536870912;
    if (std::isnan(m)) return std::signbit(m) ? -536870912 : 536870912;
    return static_cast<int>(std::clamp(std::round(static_cast<double>(m) * 1024), -kLimit, kLimit));
  };
  std::vector<float> floats = {std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(),
                               -std::numeric_limits<float>::quiet_NaN()};
  uint32_t bits_seed = 11;
  for (uint32_t exponent = 0; exponent < 255; ++exponent) {
    for (int i = 0; i < 40; ++i) {
      bits_seed = bits_seed * 1664525u + 1013904223u;
      const uint32_t edges[] = {0, 1, 0x400000, 0x7fffff, 0x7ffffe};
      const uint32_t mantissa = i < 5 ? edges[i] : bits_seed >> 9;
      for (uint32_t sign : {0u, 1u}) {
        const uint32_t bits = sign << 31 | exponent << 23 | mantissa;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        floats.push_back(f);
      }
    }
  }
  for (int k = 0; k < 4096; ++k) {
    const float half = static_cast<float>(2 * k + 1) / 2048;
    for (float f : {half, -half}) {
      floats.push_back(f);
      floats.push_back(std::nextafter(f, 0.0f));
      floats.push_back(std::nextafter(f, 2 * f));
    }
  }
  for (float f : floats) ASSERT_EQ(trip_altitude_units(f), plain_units(f)) << f;

  // Steps up to a few kilometres, in every direction and at every latitude
  // up to 80 degrees, against the great circle. The flat earth takes the
  // cosine of the latitude again every 0.01 degree: east-west legs are off
  // by up to 1.75e-4 * tan(latitude) of themselves.
  const double kPi = 3.14159265358979323846;
  for (int i = 0; i < 5000; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const double lat1 = static_cast<double>(seed >> 40) / (1 << 24) * 160 - 80;
    const double lon1 = static_cast<double>(seed >> 8 & 0xffffff) / (1 << 24) * 360 - 180;
    const double metres = (i % 2 ? 4000.0 : 40.0) * static_cast<double>(seed & 0xff) / 255;
    const double bearing = static_cast<double>(seed >> 20 & 0xfff) / 4096 * 2 * kPi;
    const double lat2 = lat1 + metres * std::cos(bearing) / 111195.08;
    double lon2 = lon1 + metres * std::sin(bearing) / (111195.08 * std::cos(lat1 * kPi / 180));
    if (lon2 > 180) lon2 -= 360;
    if (lon2 < -180) lon2 += 360;
    TripStats s;
    TripSample a;
    a.lat = trip_nano_minutes(lat1);
    a.lon = trip_nano_minutes(lon1);
    TripSample b = a;
    b.lat = trip_nano_minutes(lat2);
    b.lon = trip_nano_minutes(lon2);
    trip_stats_add(s, a);
    trip_stats_add(s, b);
    const double p1 = lat1 * kPi / 180, p2 = lat2 * kPi / 180;
    const double h = std::pow(std::sin((p2 - p1) / 2), 2) +
                     std::cos(p1) * std::cos(p2) * std::pow(std::sin((lon2 - lon1) * kPi / 360), 2);
    const double want = 2 * 6371008.8 * std::asin(std::sqrt(h));
    const double tolerance = 2e-4 * std::max(1.0, std::tan(std::fabs(p1))) * want + 2e-6;
    ASSERT_NEAR(trip_distance_m(s), want, tolerance)
        << lat1 << " " << lon1 << " -> " << lat2 << " " << lon2;
  }
}

// The loader reads the fields in place; odd but readable lines give the
// figures of the same lines taken as records one by one.
TEST(TripStats, LoaderReadsOddLinesAsRecords) {
  const char* lines[] = {
      "120000,4530.0000,N,00730.0000,E,1,08,1.0,500.0,M,48.0,M,A,0.0,0.0,150626,",
      "120001,4530.0010,N,00730.0,E,1,08,1.0,500.5,M,48.0,M,A,2.5,0.0,150626,",
      "120002,4530.001234567,N,00730.00001,E,1,08,1.0,,M,48.0,M,A,0.5399,0.0,150626,",
      "120003,4530.0030,N,00730.,E,1,08,1.0,506,M,48.0,M,A,0.5400,0.0,150626,",
      "120004.75,4530,N,00730.0030,E,1,08,1.0,499.9,M,48.0,M,A,00000000000000000000012,0.0,150626",
      "120005,4530.0050,N,00730.0040,E,1,08,1.0,480.0,M,48.0,M,A,1e1,0.0,150626,",
      "120006,4530.0060,N,00730.0050,E,1,08,1.0,480.0,M,48.0,M,A",
      "120007,4530.0070,N,00730.0060,E,1,08,1.0,470.0,M,48.0,M,A,3.0,0.0,15062",
      "120008,4530.0080,N,00730.0070,E,1,08,1.0,470.0,M,48.0,M,A,3.0,0.0,310626,",
      "120009,4530.0090,N,00730.0080,E,1,08,1.0,470.0,M,48.0,M,A,3.0,0.0,160626,",
      "235959,4530.0100,S,00730.0090,W,1,08,1.0,470.0,M,48.0,M,A,-3.0,0.0,160626,*5E",
      "000001,4530.0110,N,00730.0100,E,1,08,1.0,475.0,M,48.0,M,A, 3.0,0.0,170626,\r",
      "0000 2,4530.0120,N,00730.0110,E,1,08,1.0,475.0,M,48.0,M,A,3.0,0.0,170626,",
  };
  std::string text;
  for (const char* l : lines) text += std::string(l) + "\n";
  TempRoot root;
  root.write_file("/odd.svt", text);
  TripStats s;
  for (const char* l : lines) trip_stats_add_fix(s, fix_of(l));
  TripStats loaded;
  TrackList* list = track_list_create();
  list->trip = &loaded;
  track_list_load(list, root.path("/odd.svt").c_str(), TrackLines::kAny);
  track_list_destroy(list);
  EXPECT_EQ(s.points, 13);
  expect_same_figures(loaded, s);
  EXPECT_GT(s.moving_s, 0);
  EXPECT_GT(s.distance_um, 0);
}

namespace {

// "hhmmss" and "ddmmyy" of seconds after 2026-06-15 00:00:00 (same day).
std::string clock_text(long long s) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02lld%02lld%02lld", s / 3600 % 24, s / 60 % 60, s % 60);
  return buf;
}

struct WalkFix {
  double lat_minutes;  // north of 45 degrees
  long long time;      // seconds of the day
  const char* knots;
  const char* status = "A";
  const char* quality = "1";
  const char* date = "150626";
};

TripStats stats_of_walk(const std::vector<WalkFix>& fixes) {
  TripStats s;
  for (const WalkFix& w : fixes) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s,%s,N,00730.0000,E,%s,08,1.0,100.0,M,48.0,M,%s,%s,0.0,%s,",
                  clock_text(w.time).c_str(),
                  (w.lat_minutes >= 6000 ? "8959.9999"
                                         : [&] {
                                             static char lat[32];
                                             std::snprintf(lat, sizeof lat, "45%07.4f", w.lat_minutes);
                                             return lat;
                                           }()),
                  w.quality, w.status, w.knots, w.date);
    trip_stats_add_fix(s, fix_of(buf));
  }
  return s;
}

// A walk north at 1.2 m/s, a fix every 3 s from `from` seconds: n fixes.
void walk_on(std::vector<WalkFix>* fixes, int n, long long from) {
  const double step = 3.6 / 1852.0;  // minutes of latitude in 3 s
  double lat = fixes->empty() ? 10 : fixes->back().lat_minutes;
  for (int i = 0; i < n; ++i) fixes->push_back({lat += step, from + 3LL * i, "2.3"});
}

}  // namespace

// A receiver's junk and the steps nobody walks count in no figure: each
// track is a 1,000-point walk (3,600 m, 0:49:57) with something added.
TEST(TripStats, JunkAndBreaksCountForNothing) {
  struct Case {
    const char* what;
    std::vector<WalkFix> fixes;
    double km;
    long long moving_s, elapsed_s;
  };
  std::vector<Case> cases;
  std::vector<WalkFix> plain;
  walk_on(&plain, 1000, 36000);
  cases.push_back({"the plain walk", plain, 3.6, 2997, 2997});
  {
    // Cold-start placeholders among the fixes: 89 deg 60' N, a 2080 date.
    std::vector<WalkFix> f = plain;
    const std::vector<WalkFix> junk = {{6000, 37498, "0.0", "V", "0", "060180"},
                                       {6000, 37499, "0.0", "V", "1"},
                                       {6000, 37499, "0.0", "A", "0"}};
    f.insert(f.begin() + 500, junk.begin(), junk.end());
    cases.push_back({"fixes marked invalid", f, 3.6, 2997, 2997});
  }
  {
    // 100 km north in 5 s, and the walk goes on there.
    std::vector<WalkFix> f;
    walk_on(&f, 500, 36000);
    f.push_back({f.back().lat_minutes + 54, 37502, "2.3"});
    walk_on(&f, 499, 37505);
    cases.push_back({"a 100 km jump in 5 s", f, 3.6, 2994, 3002});
  }
  {
    // One fix 100 km off the path.
    std::vector<WalkFix> f;
    walk_on(&f, 500, 36000);
    f.push_back({f.back().lat_minutes + 54, 37500, "2.3"});
    walk_on(&f, 500, 37503);
    cases.push_back({"one fix 100 km off", f, 3.6, 2994, 3000});
  }
  {
    // The receiver off for an hour while driving 100 km.
    std::vector<WalkFix> f;
    walk_on(&f, 500, 36000);
    const double lat = f.back().lat_minutes + 54;
    std::vector<WalkFix> rest;
    walk_on(&rest, 500, 37500 + 3600);
    for (WalkFix& w : rest) w.lat_minutes += lat - 10;
    f.insert(f.end(), rest.begin(), rest.end());
    cases.push_back({"a one-hour gap", f, 3.6 - 0.0036, 2994, 2994 + 3603});
  }
  {
    // A replay started again: time jumps back 10 minutes, at the same place.
    std::vector<WalkFix> f;
    walk_on(&f, 500, 36000);
    walk_on(&f, 500, 36000 + 1497 - 600);
    cases.push_back({"time running back", f, 3.6 - 0.0036, 2994, 2994});
  }
  {
    // A 10-minute stop with 2 m of wander, the receiver saying 0.0 knots.
    std::vector<WalkFix> f;
    walk_on(&f, 500, 36000);
    const double stop = f.back().lat_minutes;
    for (int i = 1; i <= 200; ++i) {
      f.push_back({stop + (i % 2 ? 2.0 : 0.0) / 1852, 37497 + 3LL * i, "0.0"});
    }
    std::vector<WalkFix> rest;
    walk_on(&rest, 500, 37497 + 603);
    for (WalkFix& w : rest) w.lat_minutes += stop - 10;
    f.insert(f.end(), rest.begin(), rest.end());
    cases.push_back({"standing still", f, 3.6, 2997, 2997 + 603});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TripStats s = stats_of_walk(c.fixes);
    EXPECT_NEAR(trip_distance_m(s) / 1000, c.km, 0.005);
    EXPECT_NEAR(static_cast<double>(s.moving_s), static_cast<double>(c.moving_s), 3);
    EXPECT_NEAR(static_cast<double>(trip_elapsed_s(s)), static_cast<double>(c.elapsed_s), 3);
    EXPECT_GE(trip_elapsed_s(s), s.moving_s);
    EXPECT_LT(trip_average_moving_kmh(s), 5);
    EXPECT_EQ(trip_ascent_m(s), 0);
    EXPECT_EQ(trip_descent_m(s), 0);
  }
}

namespace {

double ascent_of(const std::vector<double>& altitudes) {
  AscentFilter f;
  for (double a : altitudes) f.add(trip_altitude_units(static_cast<float>(a)));
  return f.ascent_m();
}

}  // namespace

// The ascent filter against GPS altitude noise of up to +-3 m, one fix
// every 2.5 s: an hour standing still adds at most 10 m, a steady 600 m
// climb is counted within 2 %, and the sample hike's ascent stays within
// 2 % of 770 m. The figures are printed for the hiker's guide.
TEST(AscentFilter, NoiseModels) {
  constexpr int kHour = 1440;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> uniform(-3, 3);
  std::uniform_real_distribution<double> drift_step(-0.3, 0.3);
  struct Model {
    const char* name;
    std::vector<double> noise;
  };
  std::vector<Model> models = {{"independent +-3 m a fix", {}},
                               {"a +-3 m swing over 5 minutes", {}},
                               {"a drift within +-3 m", {}}};
  double drift = 0;
  for (int i = 0; i < kHour; ++i) {
    models[0].noise.push_back(uniform(rng));
    models[1].noise.push_back(3 * std::sin(2 * M_PI * i * 2.5 / 300));
    drift = std::clamp(drift + drift_step(rng), -3.0, 3.0);
    models[2].noise.push_back(drift);
  }
  for (const Model& m : models) {
    std::vector<double> standing, climbing;
    for (int i = 0; i < kHour; ++i) {
      standing.push_back(1200 + m.noise[i]);
      climbing.push_back(1200 + 600.0 * i / (kHour - 1) + m.noise[i]);
    }
    const double still = ascent_of(standing);
    const double climb = ascent_of(climbing);
    std::printf("%-30s standing an hour %5.1f m, a 600 m climb %6.1f m\n", m.name, still, climb);
    EXPECT_LE(still, 10) << m.name;
    EXPECT_NEAR(climb, 600, 12) << m.name;
  }

  // The sample hike as the daemon records it: every 2 or 3 s.
  std::ostringstream nmea, reference;
  generate_hike(HikeOptions{}, nmea, reference);
  std::istringstream in(nmea.str());
  std::vector<double> hike;
  std::string line;
  for (int n = 0; std::getline(in, line);) {
    if (line.compare(0, 7, "$GPGGA,") != 0) continue;
    FixRecord r = fix_of("");
    const char* cursor = line.c_str() + 7;
    for (FixField f : {&FixRecord::utc_time, &FixRecord::latitude, &FixRecord::lat_hemisphere,
                       &FixRecord::longitude, &FixRecord::lon_hemisphere, &FixRecord::fix_quality,
                       &FixRecord::satellites_used, &FixRecord::hdop, &FixRecord::altitude}) {
      take_field(r.*f, cursor, kFieldSize);
    }
    if (std::strcmp(r.fix_quality, "0") == 0 || r.altitude[0] == '\0') continue;
    if (n++ % 5 < 2) continue;
    hike.push_back(std::strtod(r.altitude, nullptr));
  }
  const double hike_ascent = ascent_of(hike);
  std::printf("%-30s %5.1f m (%zu fixes)\n", "the sample hike", hike_ascent, hike.size());
  EXPECT_NEAR(hike_ascent, 770, 770 * 0.02);
}

// Walks whose statistics carry their state across many points (the kept
// cosine of the latitude above all): long legs north or south, then east
// or west, in every quadrant and across the equator and the date line,
// against the great circle of each step summed in double.
TEST(TripStats, LongWalksCarryTheirStateAlong) {
  const double kPi = 3.14159265358979323846;
  struct Walk {
    const char* what;
    double lat, lon;         // start, degrees
    double dlat, dlon;       // one step of each leg, degrees
  };
  const Walk walks[] = {
      {"north then east", 45.0, 7.0, 0.0004, 0.0005},
      {"south then west, southern hemisphere", -40.0, -70.0, -0.0004, -0.0005},
      {"north across the equator, then west", -1.0, 100.0, 0.0004, -0.0005},
      {"south, then east across the date line", 61.0, 179.0, -0.0004, 0.0005},
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.what);
    TripStats s;
    double want = 0;
    double lat = w.lat, lon = w.lon;
    auto add = [&](double to_lat, double to_lon) {
      if (to_lon > 180) to_lon -= 360;
      if (to_lon < -180) to_lon += 360;
      TripSample p;
      p.lat = trip_nano_minutes(to_lat);
      p.lon = trip_nano_minutes(to_lon);
      if (s.points > 0) {
        const double p1 = lat * kPi / 180, p2 = to_lat * kPi / 180;
        const double h = std::pow(std::sin((p2 - p1) / 2), 2) +
                         std::cos(p1) * std::cos(p2) *
                             std::pow(std::sin(std::remainder(to_lon - lon, 360) * kPi / 360), 2);
        want += 2 * 6371008.8 * std::asin(std::sqrt(h));
      }
      trip_stats_add(s, p);
      lat = to_lat;
      lon = to_lon;
    };
    add(lat, lon);
    for (int i = 0; i < 5000; ++i) add(lat + w.dlat, lon);   // 2 degrees, 44 m a step
    for (int i = 0; i < 5000; ++i) add(lat, lon + w.dlon);   // 2.5 degrees of longitude
    // The flat earth's cosine is within 0.01 degree of the latitude:
    // 1.75e-4 * tan(latitude) of an east-west leg, under 2 here.
    EXPECT_NEAR(trip_distance_m(s), want, want * 4e-4);
  }
}

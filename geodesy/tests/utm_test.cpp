#include "utm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "temp_root.h"

namespace {

struct Grid {
  double easting = -1, northing = -1;
  int zone = -1;
  char letter = '?';
};

Grid grid_of(const char* lat, const char* ns, const char* lon, const char* ew) {
  Position p;
  p.set_from_fix(lat, ns, lon, ew);
  EXPECT_EQ(p.valid, 1);
  Grid g;
  to_utm(p, &g.easting, &g.northing, &g.zone, &g.letter);
  return g;
}

// Splits signed decimal degrees into the fields a parsed text would give.
void set_half(double v, int32_t* deg, int32_t* min, float* sec, int32_t* flag) {
  *flag = v < 0 ? -1 : 0;
  v = std::fabs(v);
  *deg = static_cast<int32_t>(v);
  const double minutes = (v - *deg) * 60.0;
  *min = static_cast<int32_t>(minutes);
  *sec = static_cast<float>((minutes - *min) * 60.0);
}

Position from_degrees(double lat, double lon) {
  Position p;
  set_half(lat, &p.lat_deg, &p.lat_min, &p.lat_sec, &p.lat_south);
  set_half(lon, &p.lon_deg, &p.lon_min, &p.lon_sec, &p.lon_west);
  p.valid = 1;
  return p;
}

}  // namespace

TEST(ToUtm, AcceptanceValues) {
  struct Case {
    const char *lat, *ns, *lon, *ew;
    double easting, northing;
    int zone;
    char letter;
  };
  const Case cases[] = {
      // On zone 32's central meridian the float meridian costs 2 cm.
      {"4500.0000", "N", "00900.0000", "E", 499999.98, 4982950.40, 32, 'N'},
      {"4500.0000", "N", "00700.0000", "E", 342369.34, 4984896.17, 32, 'N'},
      {"3354.0000", "S", "01824.0000", "E", 259583.17, 6245888.04, 34, 'S'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lat) + c.ns + " " + c.lon + c.ew);
    const Grid g = grid_of(c.lat, c.ns, c.lon, c.ew);
    EXPECT_NEAR(g.easting, c.easting, 0.005);
    EXPECT_NEAR(g.northing, c.northing, 0.005);
    EXPECT_EQ(g.zone, c.zone);
    EXPECT_EQ(g.letter, c.letter);
  }
}

TEST(ToUtm, ZoneBorders) {
  struct Case {
    const char *lon, *ew;
    int zone;
  };
  const Case cases[] = {
      {"00600.0000", "E", 32},   // on a border: the zone east of it
      {"00559.9999", "E", 31},
      {"00000.0000", "E", 31},
      {"00000.0000", "W", 31},   // -0 is still Greenwich
      {"00000.0001", "W", 30},
      {"18000.0000", "W", 1},
      {"18000.0000", "E", 61},   // no wrap to zone 1
      {"17959.9990", "E", 60},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grid_of("4500.0000", "N", c.lon, c.ew).zone, c.zone) << c.lon << c.ew;
  }
}

TEST(ToUtm, EquatorHasNoFalseNorthing) {
  for (const char* ns : {"N", "S"}) {
    const Grid g = grid_of("0000.0000", ns, "00700.0000", "E");
    EXPECT_EQ(g.northing, 0.0) << ns;
    EXPECT_FALSE(std::signbit(g.northing)) << ns;  // never printed as "-0"
    EXPECT_EQ(g.letter, ns[0]);
  }
  // Just south of it the false northing applies.
  const Grid g = grid_of("0000.0010", "S", "00700.0000", "E");
  EXPECT_NEAR(g.northing, 10000000.0 - 1.84, 0.01);
}

TEST(ToUtm, InvalidPositionStoresNothing) {
  Position p;
  p.set_from_fix("", "N", "00900.0000", "E");
  Grid g;
  to_utm(p, &g.easting, &g.northing, &g.zone, &g.letter);
  EXPECT_EQ(g.easting, -1);
  EXPECT_EQ(g.northing, -1);
  EXPECT_EQ(g.zone, -1);
  EXPECT_EQ(g.letter, '?');
}

TEST(UtmPieces, ConstantsAndConventions) {
  EXPECT_EQ(degrees_to_radians(180.0), 3.141592653589793);
  EXPECT_EQ(degrees_to_radians(-90.0), -3.141592653589793 / 2);
  EXPECT_EQ(utm_zone_meridian(32), static_cast<float>(9.0 / 180.0 * 3.141592653589793));
  EXPECT_EQ(utm_zone_meridian(61), static_cast<float>(183.0 / 180.0 * 3.141592653589793));
  EXPECT_EQ(meridian_distance(0.0), 0.0);
  EXPECT_NEAR(meridian_distance(3.141592653589793 / 2), 10001965.73, 0.01);  // quarter meridian
  EXPECT_EQ(meridian_distance(-0.5), -meridian_distance(0.5));
}

// Agreement with an exact projection (Krüger series of order 6) over the
// reference points. The easting is off by up to 0.75 m in zones far from
// Greenwich because the central meridian is a float; the series itself
// stays within a centimetre or two, even at zone edges and 80-84 degrees.
// These bounds are what the README's accuracy table states.
TEST(ToUtm, AgreesWithReferenceProjection) {
  struct Bound {
    double easting, northing;
  };
  const std::map<std::string, Bound> bounds = {
      {"central_meridian", {0.60, 0.01}}, {"zone_edge", {0.20, 0.01}},
      {"equator", {0.15, 0.01}},          {"high_latitude", {0.15, 0.01}},
      {"zone_rule", {0.01, 0.01}},        {"southern", {0.60, 0.02}},
      {"near_180", {0.60, 0.01}},         {"random", {0.60, 0.01}},
      {"equator_far", {0.75, 0.01}},
  };
  std::ifstream in(test_data("utm-reference.tsv"));
  ASSERT_TRUE(in) << "missing " << test_data("utm-reference.tsv");
  std::string line;
  std::getline(in, line);  // header
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  // The equator in zones 11 and 50, where the float central meridian is
  // furthest off: GeographicLib 2.1.2, "GeoConvert -u -p 2 -z <zone><n|s>".
  const char* const far_from_greenwich[] = {
      "0 -117 11 N 500000.00 0.00 11n equator_far",
      "0 -115.5 11 N 666931.64 0.00 11n equator_far",
      "0 -119.9 11 N 177163.81 0.00 11n equator_far",
      "-0.00001 -117 11 S 500000.00 9999998.89 11s equator_far",
      "0 117 50 N 500000.00 0.00 50n equator_far",
      "0 115 50 N 277404.56 0.00 50n equator_far",
      "0 119.5 50 N 778276.32 0.00 50n equator_far",
      "-0.00001 117 50 S 500000.00 9999998.89 50s equator_far",
  };
  lines.insert(lines.end(), std::begin(far_from_greenwich), std::end(far_from_greenwich));
  std::map<std::string, int> rows;
  for (const std::string& row : lines) {
    std::istringstream fields(row);
    double lat, lon, easting, northing;
    int zone;
    char letter;
    std::string std_zone, category;
    fields >> lat >> lon >> zone >> letter >> easting >> northing >> std_zone >> category;
    ASSERT_TRUE(fields) << row;
    ASSERT_TRUE(bounds.count(category)) << "no bound for " << category;
    SCOPED_TRACE(row);
    Grid g;
    to_utm(from_degrees(lat, lon), &g.easting, &g.northing, &g.zone, &g.letter);
    EXPECT_EQ(g.zone, zone);
    EXPECT_EQ(g.letter, letter);
    const Bound& b = bounds.at(category);
    EXPECT_NEAR(g.easting, easting, b.easting);
    EXPECT_NEAR(g.northing, northing, b.northing);
    ++rows[category];
  }
  EXPECT_EQ(rows.size(), bounds.size());  // every category was exercised
}

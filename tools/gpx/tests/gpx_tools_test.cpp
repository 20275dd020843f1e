// The two programs end to end, on real receiver captures, checked against
// the GPX 1.1 rules (xmllint) and against Debian's gpsbabel as a peer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fix_record.h"
#include "gpx_values.h"
#include "gpx_write.h"
#include "nmea.h"
#include "process.h"
#include "temp_root.h"

namespace {

const char* const kCaptures[] = {
    "telit-sl869_sydney-southern-hemisphere_nofix-then-moving.log",
    "quectel-eg25-g_multi-gnss_nofix-then-moving_negative-altitude.log",
    "garmin-geko201_demo-mode_rmc-V_gga-quality-8_moving.log",
    "mtk-3301_powerup_89deg60min-placeholder_1980-dates.log",
    "ashtech-ac12_binary-payload-in-pashr-lines.log",
};

std::string line_of(const FixRecord& r) {
  char buf[kFixLineMax + 2];
  fix_line_text(r, buf, sizeof buf);
  return buf;
}

// The track file the daemon records from a capture: one line per cycle.
std::vector<FixRecord> records_of_capture(const std::string& name) {
  std::FILE* f = std::fopen(test_data("nmea/" + name).c_str(), "rb");
  EXPECT_NE(f, nullptr) << name;
  std::vector<FixRecord> out;
  while (f != nullptr && !std::feof(f)) {
    FixRecord r;
    parse_nmea_stream(f, r);
    if (line_of(r) != ",,,,,,,,,,,,,,,,\n") out.push_back(r);
  }
  if (f != nullptr) std::fclose(f);
  return out;
}

std::vector<FixRecord> records_of_text(const std::string& text) {
  std::vector<FixRecord> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line += '\n';
    std::FILE* f = fmemopen(const_cast<char*>(line.data()), line.size(), "r");
    FixRecord r;
    read_fix_line(f, r);
    std::fclose(f);
    out.push_back(r);
  }
  return out;
}

std::string svt_text(const std::vector<FixRecord>& records) {
  std::string s;
  for (const FixRecord& r : records) s += line_of(r);
  return s;
}

// The same angle to the precision of the original NMEA text: its last digit
// of minutes, rounded.
void expect_same_angle(const char* want, const char* want_hemisphere, const char* got,
                       const char* got_hemisphere, const std::string& where) {
  double a = 0;
  double b = 0;
  ASSERT_TRUE(nmea_angle_degrees(want, want_hemisphere, &a)) << where;
  ASSERT_TRUE(nmea_angle_degrees(got, got_hemisphere, &b)) << where << " got " << got;
  const double half_digit = 0.5 * std::pow(10.0, -nmea_angle_decimals(want));
  EXPECT_LE(std::fabs(a - b) * 60, half_digit + 1e-9)
      << where << ": " << want << want_hemisphere << " came back as " << got << got_hemisphere;
}

void expect_same_number(const char* want, const char* got, const std::string& where) {
  Decimal a;
  Decimal b;
  if (!parse_decimal(want, &a)) return;
  ASSERT_TRUE(parse_decimal(got, &b)) << where << ": " << want << " came back as " << got;
  EXPECT_NEAR(a.value, b.value, 0.5 * std::pow(10.0, -a.decimals) + 1e-9) << where;
}

// Every usable line of want comes back in got, in order, to its precision.
void expect_same_points(const std::vector<FixRecord>& want, const std::vector<FixRecord>& got,
                        const std::string& what) {
  std::vector<const FixRecord*> points;
  for (const FixRecord& r : want) {
    if (is_track_point(r)) points.push_back(&r);
  }
  ASSERT_EQ(got.size(), points.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const FixRecord& w = *points[i];
    const FixRecord& g = got[i];
    const std::string where = what + " point " + std::to_string(i) + " " + line_of(w);
    expect_same_angle(w.latitude, w.lat_hemisphere, g.latitude, g.lat_hemisphere, where);
    expect_same_angle(w.longitude, w.lon_hemisphere, g.longitude, g.lon_hemisphere, where);
    expect_same_number(w.altitude, g.altitude, where);
    UtcTime t;
    if (utc_from_nmea(w.date, w.utc_time, &t)) {
      expect_same_number(w.utc_time, g.utc_time, where);
      EXPECT_STREQ(w.date, g.date) << where;
    } else {
      EXPECT_STREQ(g.date, "") << where;
    }
  }
}

// Rows of a CSV file with a header line, as name -> value maps.
std::vector<std::map<std::string, std::string>> csv_rows(const std::string& text) {
  std::vector<std::map<std::string, std::string>> rows;
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> header;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream ls(line);
    while (std::getline(ls, cell, ',')) {
      if (cell.size() >= 2 && cell.front() == '"') cell = cell.substr(1, cell.size() - 2);
      cells.push_back(cell);
    }
    if (header.empty()) {
      header = cells;
      continue;
    }
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < header.size() && i < cells.size(); ++i) row[header[i]] = cells[i];
    rows.push_back(row);
  }
  return rows;
}

RunResult run(const std::vector<std::string>& argv) {
  const bool ours = argv[0] == "svt2gpx" || argv[0] == "gpx2svt";
  return run_program(ours ? program_path(argv[0]) : argv[0], argv);
}

}  // namespace

namespace {

// Lines a receiver writes that are easy to get wrong on the way back.
const char* const kTrickyLines[] = {
    "081003.00,4629.2283,N,00736.7468,E,1,08,1.3,1185.3,M,48.3,M,A,2.35,52.6,200823,",
    // Fractions of a second and of minutes beyond GPX's habits, south-west,
    // a negative geoid separation, the last day of 2099, a variation.
    "134507.5,3345.123456,S,07030.5,W,2,12,0.8,-29.8,M,-2.1,M,A,0.00,359.9,311299,1.2",
    // Feet, eight decimals of minutes, no time.
    ",4530.12345678,N,00339.16300000,W,1,05,,1000,F,,,,,,,",
    // Simulated, and an altitude unit that is neither metres nor feet.
    ",4006.0000,N,00339.1630,W,8,09,,695.7,Q,,,A,,,,",
    // A position without a fix; RTK quality; leading zeros everywhere.
    "224012.000,3340.8472,S,15117.3205,E,0,00,99.0,064.19,M,022.4,M,V,,,120312,",
    "101010,0101.0000,N,00101.0000,E,4,007,00.9,0001.0,M,,,A,000.1,005.0,010120,",
    // The meridian at 180 degrees, which GPX writes as -180.
    "000000,0000.0000,S,18000.0000,E,,,,,,,,A,,,010100,",
};

std::vector<std::string> file_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The track points of a file as svt2gpx takes them, as their lines.
std::string point_lines(const std::vector<FixRecord>& records) {
  std::string out;
  for (const FixRecord& r : records) {
    GpxPoint p;
    if (gpx_point_from_fix(r, &p) == FixPoint::point) out += line_of(r);
  }
  return out;
}

// Sizes of the segments of each track, as "3,1|2" (tracks split by "|").
std::string segment_sizes(const std::string& gpx) {
  std::string out;
  int in_segment = -1;
  for (std::size_t at = gpx.find('<'); at != std::string::npos; at = gpx.find('<', at + 1)) {
    auto tag = [&](const char* t) { return gpx.compare(at, std::strlen(t), t) == 0; };
    if (tag("<trk>")) {
      if (!out.empty()) out += "|";
    } else if (tag("<trkseg/>")) {
      out += out.empty() || out.back() == '|' ? "0" : ",0";
    } else if (tag("<trkseg>")) {
      in_segment = 0;
    } else if (tag("<trkpt ")) {
      ++in_segment;
    } else if (tag("</trkseg>")) {
      if (!out.empty() && out.back() != '|') out += ",";
      out += std::to_string(in_segment);
    }
  }
  return out;
}

}  // namespace

// Every line that becomes a point comes back byte for byte: what the
// receiver wrote travels in our extension and is taken back when the
// standard values still say the same.
TEST(GpxTools, RoundTripGivesBackEveryLineByteForByte) {
  TempRoot root;
  std::vector<std::string> args = {"svt2gpx", "-o", root.path("/all.gpx")};
  std::string want;
  std::string tricky;
  for (const char* line : kTrickyLines) tricky += std::string(line) + "\n";
  root.write_file("/tricky.svt", tricky);
  args.push_back(root.path("/tricky.svt"));
  want += point_lines(records_of_text(tricky));
  for (const char* capture : kCaptures) {
    const std::vector<FixRecord> records = records_of_capture(capture);
    const std::string file = "/" + std::string(capture).substr(0, 6) + ".svt";
    root.write_file(file, svt_text(records));
    args.push_back(root.path(file));
    want += point_lines(records);
  }
  RunResult r = run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  r = run({"xmllint", "--noout", "--nonet", "--schema",
           std::string(GPX_TEST_DATA_DIR) + "/gpx11-subset.xsd", root.path("/all.gpx")});
  EXPECT_EQ(r.status, 0) << "xmllint (Debian libxml2-utils): " << r.err;
  EXPECT_NE(root.read_file("/all.gpx").find("<name>telit-</name>"), std::string::npos);

  r = run({"gpx2svt", root.path("/all.gpx")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> got = file_lines(r.out);
  const std::vector<std::string> expected = file_lines(want);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "line " << i;
  for (const char* line : kTrickyLines) EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

// Without our extension (another program dropped it) or with a line that
// no longer matches the point (another program moved it), the standard
// values make the line: the receiver's digits where the GPX value is theirs.
TEST(GpxTools, WithoutTheReceiversLineTheValuesComeBack) {
  TempRoot root;
  struct Case {
    const char* line;
    const char* back;
  } cases[] = {
      {"081003.00,4629.2283,N,00736.7468,E,1,08,1.3,1185.3,M,48.3,M,A,2.35,52.6,200823,",
       "081003.000,4629.2283,N,00736.7468,E,1,08,1.3,1185.3,M,48.3,M,A,2.35,52.6,200823,"},
      {"134507.5,3345.123456,S,07030.5,W,2,12,0.8,-29.8,M,-2.1,M,A,0.00,359.9,311299,1.2",
       "134507.500,3345.123456,S,07030.5000,W,2,12,0.8,-29.8,M,-2.1,M,A,0.00,359.9,311299,"},
      // Feet become metres; RTK is a 3d fix; the receiver's zeros go.
      {",4530.12345678,N,00339.16300000,W,4,5,,1000,F,,,,,,,",
       ",4530.12345678,N,00339.1630,W,1,05,,304.8,M,,,A,,,,"},
      {"224012.000,3340.8472,S,15117.3205,E,0,00,99.0,064.19,M,022.4,M,V,,,120312,",
       "224012.000,3340.8472,S,15117.3205,E,0,00,99.0,64.19,M,22.4,M,V,,,120312,"},
  };
  for (const Case& c : cases) {
    root.write_file("/in.svt", std::string(c.line) + "\n");
    RunResult r = run({"svt2gpx", "-o", root.path("/out.gpx"), root.path("/in.svt")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string gpx = root.read_file("/out.gpx");
    const std::size_t at = gpx.find("<selvaro:line>");
    ASSERT_NE(at, std::string::npos);
    gpx.erase(at, gpx.find("</selvaro:line>") + 15 - at);
    root.write_file("/stripped.gpx", gpx);
    r = run({"gpx2svt", root.path("/stripped.gpx")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.back) + "\n") << c.line;
  }

  // Moved 0.0001 degrees north elsewhere: the new place wins over the line.
  root.write_file("/in.svt", std::string(kTrickyLines[0]) + "\n");
  RunResult r = run({"svt2gpx", "-o", root.path("/out.gpx"), root.path("/in.svt")});
  ASSERT_EQ(r.status, 0);
  std::string gpx = root.read_file("/out.gpx");
  const std::string was = "<trkpt lat=\"46.487138333\"";
  const std::size_t at = gpx.find(was);
  ASSERT_NE(at, std::string::npos) << gpx;
  gpx.replace(at, was.size(), "<trkpt lat=\"46.487238333\"");
  root.write_file("/moved.gpx", gpx);
  r = run({"gpx2svt", root.path("/moved.gpx")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "081003.000,4629.2343,N,00736.7468,E,1,08,1.3,1185.3,M,48.3,M,A,2.35,52.6,200823,\n");
}

TEST(GpxTools, GpsbabelReadsOurGpxAsWeMeantIt) {
  TempRoot root;
  for (const char* capture : kCaptures) {
    const std::vector<FixRecord> records = records_of_capture(capture);
    root.write_file("/in.svt", svt_text(records));
    RunResult r = run({"svt2gpx", "-o", root.path("/ours.gpx"), root.path("/in.svt")});
    ASSERT_EQ(r.status, 0) << r.err;

    // Field by field, as gpsbabel's table shows them (6 decimals of degrees).
    r = run({"gpsbabel", "-t", "-i", "gpx", "-f", root.path("/ours.gpx"), "-o", "unicsv,utc=0",
             "-F", "-"});
    ASSERT_EQ(r.status, 0) << "gpsbabel: " << r.err;
    EXPECT_EQ(r.err, "") << capture;
    const auto rows = csv_rows(r.out);
    std::size_t i = 0;
    for (const FixRecord& rec : records) {
      GpxPoint p;
      if (gpx_point_from_fix(rec, &p) != FixPoint::point) continue;
      ASSERT_LT(i, rows.size()) << capture;
      const auto& cells = rows[i++];
      auto row = [&cells](const char* column) {
        auto it = cells.find(column);
        return it == cells.end() ? std::string() : it->second;
      };
      const std::string where = std::string(capture) + " " + line_of(rec);
      EXPECT_NEAR(std::atof(row("Latitude").c_str()), p.lat, 5.1e-7) << where;
      EXPECT_NEAR(std::atof(row("Longitude").c_str()), p.lon, 5.1e-7) << where;
      if (p.ele.present) {
        EXPECT_NEAR(std::atof(row("Altitude").c_str()), p.ele.value, 0.051) << where;
      }
      if (p.has_time) {
        char want[16];
        std::snprintf(want, sizeof want, "%02d:%02d:%02d", p.time.hour, p.time.minute,
                      p.time.second);
        EXPECT_EQ(row("Time").substr(0, 8), want) << where;
      }
      const char* fix_names[] = {"", "none", "2d", "3d", "dgps", "pps"};
      EXPECT_EQ(row("FIX"), fix_names[static_cast<int>(p.fix)]) << where;
      // gpsbabel drops a count of 0 satellites.
      EXPECT_EQ(std::atoi(row("Satellites").c_str()), p.sat < 0 ? 0 : p.sat) << where;
    }
    EXPECT_EQ(i, rows.size()) << capture;

    // Full precision: gpsbabel's own GPX of what it read, back through gpx2svt.
    r = run({"gpsbabel", "-i", "gpx", "-f", root.path("/ours.gpx"), "-o", "gpx,gpxver=1.1", "-F",
             root.path("/theirs.gpx")});
    ASSERT_EQ(r.status, 0) << "gpsbabel: " << r.err;
    EXPECT_EQ(segment_sizes(root.read_file("/theirs.gpx")),
              segment_sizes(root.read_file("/ours.gpx")))
        << capture;
    r = run({"gpx2svt", "--spacing", "0", root.path("/theirs.gpx")});
    ASSERT_EQ(r.status, 0) << r.err;
    expect_same_points(records, records_of_text(r.out), std::string("gpsbabel ") + capture);
  }
}

TEST(GpxTools, GpsbabelGpxOfACaptureReadsBackToTheReceiversPositions) {
  TempRoot root;
  long long compared = 0;
  for (const char* capture : kCaptures) {
    // Every position text of the capture's RMC and GGA sentences.
    std::vector<std::vector<std::string>> positions;
    std::FILE* f = std::fopen(test_data(std::string("nmea/") + capture).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char line[1024];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      const bool rmc = std::strncmp(line, "$GPRMC,", 7) == 0;
      if (!rmc && std::strncmp(line, "$GPGGA,", 7) != 0) continue;
      std::vector<std::string> fields;
      std::istringstream ls(line);
      std::string field;
      while (std::getline(ls, field, ',')) fields.push_back(field);
      const std::size_t at = rmc ? 3 : 2;
      if (fields.size() > at + 3) positions.push_back({fields.begin() + at, fields.begin() + at + 4});
    }
    std::fclose(f);

    RunResult r = run({"gpsbabel", "-i", "nmea", "-f", test_data(std::string("nmea/") + capture),
                       "-o", "gpx,gpxver=1.1", "-F", root.path("/theirs.gpx")});
    ASSERT_EQ(r.status, 0) << "gpsbabel: " << r.err;
    r = run({"gpx2svt", "--spacing", "0", root.path("/theirs.gpx")});
    if (r.status != 0) {
      // gpsbabel keeps no point of a receiver without a fix (demo mode).
      EXPECT_NE(r.err.find("no track points"), std::string::npos) << capture << r.err;
      continue;
    }
    for (const FixRecord& g : records_of_text(r.out)) {
      double lat = 0;
      double lon = 0;
      ASSERT_TRUE(nmea_angle_degrees(g.latitude, g.lat_hemisphere, &lat));
      ASSERT_TRUE(nmea_angle_degrees(g.longitude, g.lon_hemisphere, &lon));
      bool found = false;
      for (const auto& p : positions) {
        double a = 0;
        double b = 0;
        if (!nmea_angle_degrees(p[0].c_str(), p[1].c_str(), &a) ||
            !nmea_angle_degrees(p[2].c_str(), p[3].c_str(), &b)) {
          continue;
        }
        const double half_digit = 0.5 * std::pow(10.0, -nmea_angle_decimals(p[0].c_str()));
        if (std::fabs(a - lat) * 60 <= half_digit && std::fabs(b - lon) * 60 <= half_digit) {
          found = true;
          break;
        }
      }
      EXPECT_TRUE(found) << capture << ": " << line_of(g) << " is no position of the capture";
      ++compared;
    }
  }
  EXPECT_GT(compared, 30);
}

// The segments where the fix was lost and the bookmarks as waypoints, as
// gpsbabel reads them from a card folder's export.
TEST(GpxTools, GpsbabelReadsOurSegmentsAndWaypoints) {
  TempRoot root;
  const std::string tracks = "/card/selvaro/tracks/";
  root.mkdirs(tracks);
  auto fix = [](const char* time, const char* lat) {
    return std::string(time) + "," + lat + ",N,00730.0000,E,1,08,1.0,1000.0,M,,,A,,,150607,\n";
  };
  // Two minutes without a fix; then a 10 km jump within 2 s.
  root.write_file(tracks + "past-1.svt", fix("120000", "4600.0000") + fix("120002", "4600.0010") +
                                             fix("120203", "4600.0020"));
  root.write_file(tracks + "current.svt", fix("130000", "4600.0000") + fix("130002", "4605.4000") +
                                              fix("130004", "4605.4010"));
  root.write_file("/card/selvaro/bookmarks",
                  "4600.0000 N 00730.0000 E uncommented\n    uncommented\n"
                  "4601.0000 N 00731.0000 E uncommented\n");
  RunResult r = run({"svt2gpx", "-o", root.path("/ours.gpx"), root.path("/card")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string ours = root.read_file("/ours.gpx");
  EXPECT_EQ(segment_sizes(ours), "2,1|1,2");
  r = run({"gpsbabel", "-i", "gpx", "-f", root.path("/ours.gpx"), "-o", "gpx,gpxver=1.1", "-F",
           root.path("/theirs.gpx")});
  ASSERT_EQ(r.status, 0) << "gpsbabel: " << r.err;
  const std::string theirs = root.read_file("/theirs.gpx");
  EXPECT_EQ(segment_sizes(theirs), "2,1|1,2") << theirs;
  for (const char* name : {"<name>Bookmark 1</name>", "<name>Bookmark 3</name>"}) {
    EXPECT_NE(theirs.find(name), std::string::npos) << name;
  }
  r = run({"xmllint", "--noout", "--nonet", "--schema",
           std::string(GPX_TEST_DATA_DIR) + "/gpx11-subset.xsd", root.path("/ours.gpx")});
  EXPECT_EQ(r.status, 0) << "xmllint: " << r.err;
}

// A receiver's free field may hold any byte but the separators: the
// daemon records it as it came, and the round trip gives such a line back
// byte for byte (course 045.5 stays 045.5), escaped in our extension while
// the standard elements stay what they are for any line.
TEST(GpxTools, LinesWithAnyBytesComeBackByteForByte) {
  const char* const variations[] = {
      "3.1",              // plain ASCII, for comparison
      "3.1\xB0",          // a Latin-1 degree sign
      "3.1\xC2\xB0",      // a UTF-8 degree sign
      "\x01\x7F\x1B[0m",  // control bytes
      "\xC0\x80\xFF\xFE", // bytes that are never UTF-8
      "50%41\t",          // a percent sign and a tab
  };
  std::string nmea;
  int second = 0;
  for (const char* v : variations) {
    char time[16];
    std::snprintf(time, sizeof time, "0810%02d.00", second++);
    nmea += std::string("$GPGGA,") + time +
            ",4629.2283,N,00736.7468,E,1,08,1.3,1185.3,M,48.3,M,,*47\r\n" + "$GPRMC," + time + ",A,4629.2283,N,00736.7468,E,2.35,045.5,200823," + v + ",E*00\r\n";
  }
  // The daemon's own parser makes the records, one a cycle.
  std::FILE* feed = fmemopen(const_cast<char*>(nmea.data()), nmea.size(), "r");
  ASSERT_NE(feed, nullptr);
  std::vector<FixRecord> records;
  for (std::size_t i = 0; i < std::size(variations); ++i) {
    FixRecord r;
    parse_nmea_stream(feed, r);
    EXPECT_EQ(std::string(r.magnetic_variation), variations[i]);
    records.push_back(r);
  }
  std::fclose(feed);
  const std::string svt = svt_text(records);

  TempRoot root;
  root.write_file("/current.svt", svt);
  RunResult r = run({"svt2gpx", "-o", root.path("/all.gpx"), root.path("/current.svt")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string gpx = root.read_file("/all.gpx");
  EXPECT_NE(gpx.find("<selvaro:line>081000.00,4629.2283,N,00736.7468,E,1,08,1.3,1185.3,M,48.3,M,"
                     "A,2.35,045.5,200823,3.1</selvaro:line>"),
            std::string::npos)
      << gpx;
  EXPECT_NE(gpx.find("<selvaro:escapedline>081001.00,4629.2283,N,00736.7468,E,1,08,1.3,1185.3,M,"
                     "48.3,M,A,2.35,045.5,200823,3.1%B0</selvaro:escapedline>"),
            std::string::npos)
      << gpx;
  // Every point has the same standard elements as a plain line gives.
  std::size_t points = 0;
  for (std::size_t at = gpx.find("<trkpt"); at != std::string::npos;
       at = gpx.find("<trkpt", at + 1)) {
    ++points;
    const std::string point = gpx.substr(at, gpx.find("<extensions>", at) - at);
    EXPECT_EQ(point.substr(point.find(">")),
              ">\n        <ele>1185.3</ele>\n        <time>2023-08-20T08:10:0" +
                  std::to_string(points - 1) +
                  ".00Z</time>\n        <geoidheight>48.3</geoidheight>\n        <fix>3d</fix>\n"
                  "        <sat>8</sat>\n        <hdop>1.3</hdop>\n        ")
        << point;
  }
  EXPECT_EQ(points, std::size(variations));
  r = run({"xmllint", "--noout", "--nonet", "--schema",
           std::string(GPX_TEST_DATA_DIR) + "/gpx11-subset.xsd", root.path("/all.gpx")});
  EXPECT_EQ(r.status, 0) << "xmllint (Debian libxml2-utils): " << r.err;

  r = run({"gpx2svt", root.path("/all.gpx")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, svt);
}

// A pipe cannot be read twice: svt2gpx keeps its bytes for the second pass
// and writes the same track as from the file.
TEST(GpxTools, Svt2gpxReadsAPipe) {
  TempRoot root;
  std::string tricky;
  for (const char* line : kTrickyLines) tricky += std::string(line) + "\n";
  root.write_file("/tricky.svt", tricky);
  RunResult from_file = run({"svt2gpx", root.path("/tricky.svt")});
  ASSERT_EQ(from_file.status, 0) << from_file.err;
  RunResult from_pipe =
      run({"sh", "-c", "cat \"$1\" | \"$2\" /dev/stdin", "sh", root.path("/tricky.svt"),
           program_path("svt2gpx")});
  ASSERT_EQ(from_pipe.status, 0) << from_pipe.err;
  auto after = [](const std::string& gpx, const char* from) {
    const std::size_t at = gpx.find(from);
    return at == std::string::npos ? std::string() : gpx.substr(at);
  };
  EXPECT_NE(after(from_file.out, "<trkseg>"), "");
  EXPECT_EQ(after(from_pipe.out, "<trkseg>"), after(from_file.out, "<trkseg>"));
  EXPECT_EQ(after(from_pipe.out, "<bounds").substr(0, 120),
            after(from_file.out, "<bounds").substr(0, 120));
}

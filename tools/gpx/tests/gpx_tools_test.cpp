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
  std::FILE* f = std::fopen(shared_data("nmea/" + name).c_str(), "rb");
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

TEST(GpxTools, RoundTripKeepsEveryPointToItsPrecision) {
  TempRoot root;
  std::vector<std::string> args = {"svt2gpx"};
  std::vector<FixRecord> all;
  for (const char* capture : kCaptures) {
    const std::vector<FixRecord> records = records_of_capture(capture);
    const std::string file = root.path("/" + std::string(capture).substr(0, 6) + ".svt");
    root.write_file(file.substr(root.dir().size()), svt_text(records));
    args.push_back(file);
    all.insert(all.end(), records.begin(), records.end());
  }
  args.insert(args.begin() + 1, {"-o", root.path("/all.gpx")});
  RunResult r = run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  r = run({"xmllint", "--noout", "--nonet", "--schema",
           std::string(GPX_TEST_DATA_DIR) + "/gpx11-subset.xsd", root.path("/all.gpx")});
  EXPECT_EQ(r.status, 0) << "xmllint (Debian libxml2-utils): " << r.err;

  // One track per file, named after it; the segments follow each other.
  const std::string gpx = root.read_file("/all.gpx");
  EXPECT_NE(gpx.find("<name>telit-</name>"), std::string::npos);
  r = run({"gpx2svt", root.path("/all.gpx")});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_same_points(all, records_of_text(r.out), "svt -> gpx -> svt");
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
    std::FILE* f = std::fopen(shared_data(std::string("nmea/") + capture).c_str(), "rb");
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

    RunResult r = run({"gpsbabel", "-i", "nmea", "-f", shared_data(std::string("nmea/") + capture),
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

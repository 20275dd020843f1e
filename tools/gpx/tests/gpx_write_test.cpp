#include "gpx_write.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "nmea.h"
#include "process.h"
#include "temp_root.h"
#include "track.h"

namespace {

FixRecord record_of(const std::string& line) {
  std::FILE* f = fmemopen(const_cast<char*>(line.data()), line.size(), "r");
  FixRecord r;
  read_fix_line(f, r);
  std::fclose(f);
  return r;
}

// The GPX text of one track holding the given lines.
std::string gpx_of(const std::vector<std::string>& lines, const std::string& name = "t") {
  std::vector<GpxTrack> tracks(1);
  tracks[0].name = name;
  for (const std::string& l : lines) {
    GpxPoint p;
    if (gpx_point_from_fix(record_of(l), &p) == FixPoint::point) tracks[0].points.push_back(p);
  }
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&text, &size);
  std::string error;
  EXPECT_EQ(write_gpx(f, tracks, &error), 0) << error;
  std::fclose(f);
  std::string out(text, size);
  std::free(text);
  return out;
}

// The <trkpt> element of a one-point document.
std::string trkpt_of(const std::string& line) {
  const std::string doc = gpx_of({line});
  const std::size_t begin = doc.find("<trkpt");
  const std::size_t end = doc.find("</trkpt>");
  if (begin == std::string::npos) return "";
  if (end == std::string::npos) return doc.substr(begin, doc.find("/>", begin) + 2 - begin);
  return doc.substr(begin, end + 8 - begin);
}

}  // namespace

TEST(GpxExport, PointFromFixLine) {
  struct Case {
    const char* line;
    const char* trkpt;
  };
  const Case cases[] = {
      {"134507.000,4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,48.0,M,A,12.0,045.5,150607,2.5",
       "<trkpt lat=\"45.502056667\" lon=\"7.508333333\">\n"
       "        <ele>1234.6</ele>\n"
       "        <time>2007-06-15T13:45:07.000Z</time>\n"
       "        <geoidheight>48.0</geoidheight>\n"
       "        <fix>3d</fix>\n"
       "        <sat>7</sat>\n"
       "        <hdop>1.2</hdop>\n"
       "        <extensions>\n"
       "          <selvaro:speed>6.173</selvaro:speed>\n"
       "          <selvaro:course>45.5</selvaro:course>\n"
       "        </extensions>\n"
       "      </trkpt>"},
      // No fix, but a position: a point, as on the map, marked as no fix.
      {"224012.000,3340.8472,S,15117.3205,E,0,00,99.0,064.19,M,022.4,M,V,,,120312,",
       "<trkpt lat=\"-33.680786667\" lon=\"151.288675000\">\n"
       "        <ele>64.19</ele>\n"
       "        <time>2012-03-12T22:40:12.000Z</time>\n"
       "        <geoidheight>22.4</geoidheight>\n"
       "        <fix>none</fix>\n"
       "        <sat>0</sat>\n"
       "        <hdop>99.0</hdop>\n"
       "      </trkpt>"},
      // Six decimals of minutes and a negative altitude; DGPS.
      {"103424.00,3645.861835,N,03124.155620,E,2,12,0.8,-29.8,M,,,A,,,,",
       "<trkpt lat=\"36.764363917\" lon=\"31.402593667\">\n"
       "        <ele>-29.8</ele>\n"
       "        <fix>dgps</fix>\n"
       "        <sat>12</sat>\n"
       "        <hdop>0.8</hdop>\n"
       "      </trkpt>"},
      // Eight decimals need ten decimals of degrees; an altitude in feet.
      {",4530.12345678,N,00339.16300000,W,1,05,,1000,F,,,,,,,",
       "<trkpt lat=\"45.5020576130\" lon=\"-3.6527166667\">\n"
       "        <ele>304.8</ele>\n"
       "        <fix>3d</fix>\n"
       "        <sat>5</sat>\n"
       "      </trkpt>"},
      // 180 E is the meridian GPX writes as -180; RMC only: a 2d fix.
      {"000000,0000.0000,S,18000.0000,E,,,,,,,,A,,,010100,",
       "<trkpt lat=\"0.000000000\" lon=\"-180.000000000\">\n"
       "        <time>2000-01-01T00:00:00Z</time>\n"
       "        <fix>2d</fix>\n"
       "      </trkpt>"},
      // Simulation (quality 8) has no GPX fix type; an altitude unit that is
      // neither metres nor feet gives no elevation.
      {",4006.0000,N,00339.1630,W,8,09,,695.7,Q,,,A,,,,",
       "<trkpt lat=\"40.100000000\" lon=\"-3.652716667\">\n"
       "        <sat>9</sat>\n"
       "      </trkpt>"},
  };
  for (const Case& c : cases) EXPECT_EQ(trkpt_of(c.line), c.trkpt) << c.line;
}

TEST(GpxExport, SkipsWhatTheMapSkips) {
  const char* lines[] = {
      "",
      ",,,,,,,,,,,,,,,,",
      "134507.000,,,,,0,,,,,,,V,,,150607,",  // no fix, no position
      "134507.000,4530.1234,N,,,,,,,,,,,,,,",  // half a position
      "134507.000,4530.1234,X,00730.5000,E,1,07,1.2,1234.6,M,,,A,,,,",
      "134507.000,4530.1234,n,00730.5000,E,1,07,1.2,1234.6,M,,,A,,,,",
  };
  for (const char* l : lines) {
    GpxPoint p;
    EXPECT_EQ(gpx_point_from_fix(record_of(l), &p), FixPoint::skipped) << l;
  }
  GpxPoint p;
  EXPECT_EQ(gpx_point_from_fix(record_of(",9130.0000,N,00730.5000,E,,,,,,,,,,,,"), &p),
            FixPoint::out_of_range);
  EXPECT_EQ(gpx_point_from_fix(record_of(",4530.0000,N,18100.0000,W,,,,,,,,,,,,"), &p),
            FixPoint::out_of_range);
}

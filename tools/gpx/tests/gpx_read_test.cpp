/*
 * Tests of the GPX reader and of the gpx2svt program built on it. fix_from_gpx_point turns one
 * point's attribute and element texts into a FixRecord, checked as fix-line text. gpx_import reads
 * a whole file into a GpxImport holding the kind it used, the point count and the fix lines. The
 * program tests run the built binary and check its stdout, stderr and exit status: 0 for a
 * conversion, 1 for a bad input or output, 2 for a usage error.
 */
#include "gpx_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"
#include "temp_root.h"

namespace {

// The expected texts show that fix_line_text ends the line with a newline, which the returned
// string keeps; the two bytes past kFixLineMax leave room for it and the terminator.
std::string line_of(const FixRecord& r) {
  char buf[kFixLineMax + 2];
  fix_line_text(r, buf, sizeof buf);
  return buf;
}

std::string gpx11(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
         body + "</gpx>\n";
}

// Converts a document through a file, as the program does.
int import_text(const std::string& doc, GpxSource source, GpxImport* out, std::string* error) {
  // One static TempRoot serves every call, and each call rewrites /in.gpx, so a call's file is
  // only good until the next call.
  static TempRoot root;
  root.write_file("/in.gpx", doc);
  return gpx_import(root.path("/in.gpx"), source, out, error, nullptr);
}

}  // namespace

TEST(GpxPoint, ToFixLine) {
  struct Case {
    const char* lat;
    const char* lon;
    const char* ele;
    const char* time;
    const char* line;
  };
  // Traced: 45.502056667 degrees is 45 degrees and 0.502056667 × 60 = 30.1234 minutes, so
  // "4530.1234". 23:45:07.25 at -02:00 is 01:45:07.25 UTC on the next day, so the time is
  // "014507.250" and the date "160607". The minute decimals follow the digits given (four for
  // "40.1", nine for the twelve-digit latitude). The edges 90 and ±180 are accepted.
  const Case cases[] = {
      {"45.502056667", "7.508333333", "1234.6", "2007-06-15T13:45:07Z",
       "134507,4530.1234,N,00730.5000,E,,,,1234.6,M,,,,,,150607,\n"},
      {"-33.68078", "151.288675", "", "", ",3340.8468,S,15117.3205,E,,,,,,,,,,,,\n"},
      {"40.1", "-3.652717", "-29.8", "2007-06-15T23:45:07.25-02:00",
       "014507.250,4006.0000,N,00339.1630,W,,,,-29.8,M,,,,,,160607,\n"},
      {"-0.000000000001", "-0.0", "695.7049", nullptr,  // rounds to zero: N and E
       ",0000.000000000,N,00000.0000,E,,,,695.705,M,,,,,,,\n"},
      {"90", "-180", nullptr, nullptr, ",9000.0000,N,18000.0000,W,,,,,,,,,,,,\n"},
      {"12", "180", nullptr, nullptr, ",1200.0000,N,18000.0000,E,,,,,,,,,,,,\n"},
  };
  for (const Case& c : cases) {
    FixRecord r;
    std::string error;
    ASSERT_TRUE(fix_from_gpx_point(c.lat, c.lon, c.ele, c.time, &r, &error)) << error;
    EXPECT_EQ(line_of(r), c.line) << c.lat << " " << c.lon;
  }
}

// Each expected error is matched as a substring of the message, so the cases only fix its key
// words.
TEST(GpxPoint, BadValuesAreErrors) {
  struct Case {
    const char* lat;
    const char* lon;
    const char* ele;
    const char* time;
    const char* error;
  };
  // A missing attribute (null) and an empty one give different errors. "1e400" overflows a double
  // and counts as no number, while 1e20 is a finite number outside the range allowed for ele.
  // February 30 is rejected as a date.
  const Case cases[] = {
      {nullptr, "7", nullptr, nullptr, "no lat attribute"},
      {"45", nullptr, nullptr, nullptr, "no lon attribute"},
      {"", "7", nullptr, nullptr, "lat \"\" is not a number"},
      {"45,5", "7", nullptr, nullptr, "lat \"45,5\" is not a number"},
      {"90.0001", "7", nullptr, nullptr, "lat 90.0001 is out of range"},
      {"45", "-180.5", nullptr, nullptr, "lon -180.5 is out of range"},
      {"45", "7", "high", nullptr, "ele \"high\" is not a number"},
      {"45", "7", "1e400", nullptr, "ele \"1e400\" is not a number"},
      {"45", "7", "100000000000000000000", nullptr, "ele 100000000000000000000 is out of range"},
      {"45", "7", nullptr, "yesterday", "time \"yesterday\" is not a valid date and time"},
      {"45", "7", nullptr, "2007-02-30T00:00:00Z", "is not a valid date and time"},
  };
  for (const Case& c : cases) {
    FixRecord r;
    std::string error;
    EXPECT_FALSE(fix_from_gpx_point(c.lat, c.lon, c.ele, c.time, &r, &error)) << c.error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Automatic choice takes tracks when there are any, else routes, else waypoints; an explicit
// source takes that kind even when tracks exist.
TEST(GpxImport, PrefersTrackThenRouteThenWaypoints) {
  const std::string wpt = "<wpt lat=\"1\" lon=\"2\"><name>w</name></wpt>\n";
  const std::string rte = "<rte><rtept lat=\"3\" lon=\"4\"/><rtept lat=\"5\" lon=\"6\"/></rte>\n";
  const std::string trk =
      "<trk><name>a</name><trkseg><trkpt lat=\"7\" lon=\"8\"><ele>10</ele></trkpt></trkseg>"
      "<trkseg><trkpt lat=\"9\" lon=\"10\"/></trkseg></trk>\n"
      "<trk><trkseg><trkpt lat=\"11\" lon=\"12\"/></trkseg></trk>\n";
  struct Case {
    std::string body;
    GpxSource source;
    GpxSource used;
    std::string first_lat;  // latitude text of the first line
    long long points;
  };
  // points counts fixes across all tracks and segments: the trk text has three trkpt in two
  // tracks.
  const Case cases[] = {
      {wpt + rte + trk, GpxSource::automatic, GpxSource::trk, "0700.0000", 3},
      {wpt + rte, GpxSource::automatic, GpxSource::rte, "0300.0000", 2},
      {wpt, GpxSource::automatic, GpxSource::wpt, "0100.0000", 1},
      {wpt + rte + trk, GpxSource::rte, GpxSource::rte, "0300.0000", 2},
      {wpt + rte + trk, GpxSource::wpt, GpxSource::wpt, "0100.0000", 1},
  };
  for (const Case& c : cases) {
    GpxImport out;
    std::string error;
    ASSERT_EQ(import_text(gpx11(c.body), c.source, &out, &error), 0) << error;
    EXPECT_EQ(out.used, c.used);
    EXPECT_EQ(out.points, c.points);
    // The 1 skips the leading comma of the empty time field, so the compared text starts at the
    // latitude.
    EXPECT_EQ(out.lines.substr(1, c.first_lat.size()), c.first_lat) << out.lines;
  }
  // Segments and tracks follow each other in document order.
  GpxImport out;
  std::string error;
  ASSERT_EQ(import_text(gpx11(trk), GpxSource::automatic, &out, &error), 0);
  EXPECT_EQ(out.lines,
            ",0700.0000,N,00800.0000,E,,,,10,M,,,,,,,\n"
            ",0900.0000,N,01000.0000,E,,,,,,,,,,,,\n"
            ",1100.0000,N,01200.0000,E,,,,,,,,,,,,\n");
}

// Elements are matched by namespace, not by prefix: the o:ele and o:trkpt inside the extensions
// are ignored although their local names are GPX's. A document with no namespace at all is read as
// GPX.
TEST(GpxImport, ReadsGpx10PrefixesAndSkipsForeignElements) {
  const std::string gpx10 =
      "<gpx version=\"1.0\" creator=\"x\" xmlns=\"http://www.topografix.com/GPX/1/0\">"
      "<trk><trkseg><trkpt lat=\"45.5\" lon=\"7.5\"><ele>1.0</ele><speed>2.5</speed>"
      "<course>90</course></trkpt></trkseg></trk></gpx>";
  const std::string prefixed =
      "<g:gpx version=\"1.1\" creator=\"x\" xmlns:g=\"http://www.topografix.com/GPX/1/1\" "
      "xmlns:o=\"urn:other\"><g:trk><g:trkseg><g:trkpt lat=\"45.5\" lon=\"7.5\">"
      "<g:extensions><o:ele>99</o:ele><o:trkpt lat=\"1\" lon=\"1\"/></g:extensions>"
      "<g:ele>1.0</g:ele></g:trkpt></g:trkseg></g:trk></g:gpx>";
  const std::string no_namespace =
      "<gpx><trk><trkseg><trkpt lat=\"45.5\" lon=\"7.5\"><ele>1.0</ele></trkpt></trkseg></trk>"
      "</gpx>";
  for (const std::string& doc : {prefixed, no_namespace}) {
    GpxImport out;
    std::string error;
    ASSERT_EQ(import_text(doc, GpxSource::automatic, &out, &error), 0) << error << doc;
    EXPECT_EQ(out.lines, ",4530.0000,N,00730.0000,E,,,,1.0,M,,,,,,,\n") << doc;
  }
  // GPX 1.0's own speed (m/s) and course.
  GpxImport out;
  std::string error;
  ASSERT_EQ(import_text(gpx10, GpxSource::automatic, &out, &error), 0) << error;
  // GPX 1.0's 2.5 m/s becomes knots: 2.5 × 3600 / 1852 = 4.86, written as 4.9; the course 90 goes
  // into the next field.
  EXPECT_EQ(out.lines, ",4530.0000,N,00730.0000,E,,,,1.0,M,,,,4.9,90,,\n");
}

// The waypoint's latitude of 95 is out of range, but automatic choice takes the track, so the
// waypoint is never checked; asking for waypoints makes it an error at its line, 3.
TEST(GpxImport, OnlyTheChosenKindMustBeGood) {
  const std::string doc = gpx11("<wpt lat=\"95\" lon=\"2\"/>\n"
                                "<trk><trkseg><trkpt lat=\"7\" lon=\"8\"/></trkseg></trk>\n");
  GpxImport out;
  std::string error;
  EXPECT_EQ(import_text(doc, GpxSource::automatic, &out, &error), 0) << error;
  EXPECT_EQ(import_text(doc, GpxSource::wpt, &out, &error), -1);
  EXPECT_NE(error.find(":3: wpt: lat 95 is out of range"), std::string::npos) << error;
}

// Each case must fail with status -1 and a message containing the expected text.
TEST(GpxImport, BadInputIsAnError) {
  struct Case {
    std::string doc;
    std::string error;
  };
  const Case cases[] = {
      {"", "not well-formed XML"},
      {"$GPRMC,134507,A,4530.1234,N\n", "not well-formed XML"},
      {"<kml xmlns=\"http://www.opengis.net/kml/2.2\"/>", "not a GPX file: the root element is <kml>"},
      {"<gpx xmlns=\"http://example.com/gpx\"/>", "not a GPX 1.0 or 1.1 file"},
      {gpx11(""), "no track points, route points or waypoints"},
      {gpx11("<trk><trkseg><trkpt lat=\"1\" lon=\"2\"/>"), "not well-formed XML"},  // cut short
      {gpx11("<trk><trkseg><trkpt lat=\"1\" lon=\"2\"></trkseg></trk>"), "not well-formed XML"},
      {gpx11("<trk><trkseg>\n<trkpt lat=\"1\" lon=\"2\"/>\n<trkpt lon=\"2\"/></trkseg></trk>"),
       ":5: trkpt: no lat attribute"},
      {gpx11("<trk><trkseg><trkpt lat=\"1\" lon=\"2\"><time>noon</time></trkpt></trkseg></trk>"),
       "trkpt: time \"noon\" is not a valid date and time"},
      // External entities are never loaded.
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>\n" +
           gpx11("<wpt lat=\"1\" lon=\"2\"><ele>&e;</ele></wpt>").substr(39),
       ":4: not well-formed XML: Entity 'e' not defined"},
  };
  for (const Case& c : cases) {
    GpxImport out;
    std::string error;
    EXPECT_EQ(import_text(c.doc, GpxSource::automatic, &out, &error), -1) << c.doc;
    EXPECT_NE(error.find(c.error), std::string::npos) << "got: " << error << "\nfor: " << c.doc;
  }
}

// A bad second point makes the run fail with nothing on stdout, not even the good first point; the
// output is held back until the whole file has converted.
TEST(Gpx2svt, WritesOnlyCompleteOutput) {
  TempRoot root;
  root.write_file("/good.gpx", gpx11("<trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>"));
  root.write_file("/bad.gpx",
                  gpx11("<trk><trkseg><trkpt lat=\"1\" lon=\"2\"/><trkpt lat=\"x\" lon=\"2\"/>"
                        "</trkseg></trk>"));
  root.write_file("/reference.svt", "old\n");
  const std::string bin = program_path("gpx2svt");

  RunResult r = run_program(bin, {"gpx2svt", root.path("/good.gpx")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ",0100.0000,N,00200.0000,E,,,,,,,,,,,,\n");
  EXPECT_EQ(r.err, "");

  r = run_program(bin, {"gpx2svt", root.path("/bad.gpx")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");  // not the first, good point
  EXPECT_NE(r.err.find("bad.gpx:3: trkpt: lat \"x\" is not a number"), std::string::npos) << r.err;

  // -o replaces the file only with a complete conversion.
  r = run_program(bin, {"gpx2svt", "-o", root.path("/reference.svt"), root.path("/bad.gpx")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(root.read_file("/reference.svt"), "old\n");
  r = run_program(bin, {"gpx2svt", "--source", "trk", "-o", root.path("/reference.svt"),
                        root.path("/good.gpx")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(root.read_file("/reference.svt"), ",0100.0000,N,00200.0000,E,,,,,,,,,,,,\n");

  // An output that cannot be written is an error, not a success.
  root.mkdirs("/dir.svt");
  r = run_program(bin, {"gpx2svt", "-o", root.path("/dir.svt"), root.path("/good.gpx")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("dir.svt"), std::string::npos) << r.err;

  // Usage errors, each with status 2: no input, an unknown --source kind, two inputs, an unknown
  // option.
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"gpx2svt"}, {"gpx2svt", "--source", "trkpt", "x.gpx"},
        {"gpx2svt", "a.gpx", "b.gpx"}, {"gpx2svt", "--frobnicate", "a.gpx"}}) {
    r = run_program(bin, argv);
    EXPECT_EQ(r.status, 2) << argv.back();
    EXPECT_NE(r.err.find("usage: gpx2svt"), std::string::npos);
  }
}

namespace {

// options is taken by value so that the program name can be put first and the input path last
// without touching the caller's vector; the document goes to /in.gpx of the given root.
RunResult gpx2svt(const TempRoot& root, const std::string& doc,
                  std::vector<std::string> options = {}) {
  root.write_file("/in.gpx", doc);
  options.insert(options.begin(), "gpx2svt");
  options.push_back(root.path("/in.gpx"));
  return run_program(program_path("gpx2svt"), options);
}

// Splits at newlines and drops them. A last line without a newline still counts, a final newline
// adds no empty line, and an empty text gives no lines: "a\nb" gives "a" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

}  // namespace

// The two-digit year of a fix line holds 2000 to 2099: another year keeps
// its time of day but no date, and says so once with the first place.
TEST(Gpx2svt, YearsTheFixLineCannotHoldLeaveTheDateEmpty) {
  TempRoot root;
  const std::string doc = gpx11(
      "<trk><trkseg>\n"
      "<trkpt lat=\"1\" lon=\"2\"><time>2099-12-31T23:59:59Z</time></trkpt>\n"
      "<trkpt lat=\"1\" lon=\"2\"><time>1901-06-15T13:45:07Z</time></trkpt>\n"
      "<trkpt lat=\"1\" lon=\"2\"><time>2100-01-01T00:00:00Z</time></trkpt>\n"
      "<trkpt lat=\"1\" lon=\"2\"><time>2000-01-01T00:30:00+01:00</time></trkpt>\n"
      "</trkseg></trk>\n");
  RunResult r = gpx2svt(root, doc);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "235959,0100.0000,N,00200.0000,E,,,,,,,,,,,311299,\n"
            "134507,0100.0000,N,00200.0000,E,,,,,,,,,,,,\n"
            "000000,0100.0000,N,00200.0000,E,,,,,,,,,,,,\n"
            "233000,0100.0000,N,00200.0000,E,,,,,,,,,,,,\n");
  EXPECT_EQ(r.err, "gpx2svt: " + root.path("/in.gpx") +
                       ":5: the year 1901 does not fit the track file's two-digit date (2000 to "
                       "2099): 3 points left without a date\n");
}

// Automatic choice takes one kind; the others are counted, with the option
// that takes them.
TEST(Gpx2svt, SaysWhichPointsItLeftOut) {
  // Route points are reported before waypoints, and one point takes the singular. When the source
  // was chosen, or the only kind present is the one taken, nothing is said.
  TempRoot root;
  std::string wpts;
  for (int i = 0; i < 7; ++i) wpts += "<wpt lat=\"1\" lon=\"" + std::to_string(i) + "\"/>\n";
  const std::string rte = "<rte><rtept lat=\"3\" lon=\"4\"/><rtept lat=\"5\" lon=\"6\"/></rte>\n";
  const std::string trk = "<trk><trkseg><trkpt lat=\"7\" lon=\"8\"/></trkseg></trk>\n";
  struct Case {
    std::string body;
    std::vector<std::string> options;
    std::string err;
  } cases[] = {
      {wpts + trk, {}, "gpx2svt: 7 waypoints left out; use --source wpt\n"},
      {wpts + rte + trk, {},
       "gpx2svt: 2 route points left out; use --source rte\n"
       "gpx2svt: 7 waypoints left out; use --source wpt\n"},
      {"<wpt lat=\"1\" lon=\"1\"/>\n" + rte, {}, "gpx2svt: 1 waypoint left out; use --source wpt\n"},
      {wpts + trk, {"--source", "trk"}, ""},  // chosen: nothing to say
      {wpts, {}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = c.options;
    // Spacing 0 turns off the filler points, so stdout holds only the document's own points.
    options.insert(options.end(), {"--spacing", "0"});
    RunResult r = gpx2svt(root, gpx11(c.body), options);
    EXPECT_EQ(r.status, 0) << c.body;
    EXPECT_EQ(r.err, c.err) << c.body;
  }
}

// Legs of routes and tracks get points every --spacing metres, with the
// altitude between and no time; waypoints, segment breaks and the
// receiver's own recordings get none.
TEST(Gpx2svt, FillsLegsSoTheMapDrawsALine) {
  // The first point alone has a time and a date; the filler points have none. Their altitude steps
  // evenly from 100 to 111, 1 m a step, and their latitude by 0.054 / 11 = 0.0049 minutes.
  TempRoot root;
  // 0.0009 degrees of latitude: 100.07 m.
  const std::string rte =
      "<rte><rtept lat=\"46.0000\" lon=\"7.0000\"><ele>100</ele><time>2020-01-01T10:00:00Z</time>"
      "</rtept><rtept lat=\"46.0009\" lon=\"7.0000\"><ele>111</ele></rtept></rte>\n";
  RunResult r = gpx2svt(root, gpx11(rte));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = lines_of(r.out);
  // 100.07 m in 11 equal steps is 9.1 m a step, 12 lines with both ends.
  ASSERT_EQ(lines.size(), 12u) << r.out;  // 11 steps of 9.1 m
  EXPECT_EQ(lines[0], "100000,4600.0000,N,00700.0000,E,,,,100,M,,,,,,010120,");
  EXPECT_EQ(lines[1], ",4600.0049,N,00700.0000,E,,,,101,M,,,,,,,");
  EXPECT_EQ(lines[10], ",4600.0491,N,00700.0000,E,,,,110,M,,,,,,,");
  EXPECT_EQ(lines[11], ",4600.0540,N,00700.0000,E,,,,111,M,,,,,,,");

  // Spacing 50 gives three steps of 33.4 m, so 4 lines; spacing 200 exceeds the leg, so the two
  // ends only. Across the date line, 0.002 degrees at the equator is about 222.6 m, so with
  // spacing 100 there are three steps and 4 lines.
  struct Case {
    std::string body;
    std::vector<std::string> options;
    std::size_t lines;
  } cases[] = {
      {rte, {"--spacing", "0"}, 2},
      {rte, {"--spacing", "50"}, 4},
      {rte, {"--spacing", "200"}, 2},
      // Two segments: the fix was lost between them, no line across.
      {"<trk><trkseg><trkpt lat=\"46\" lon=\"7\"/></trkseg><trkseg><trkpt lat=\"46.0009\" "
       "lon=\"7\"/></trkseg></trk>",
       {}, 2},
      // Two routes are two ways.
      {"<rte><rtept lat=\"46\" lon=\"7\"/></rte><rte><rtept lat=\"46.0009\" lon=\"7\"/></rte>",
       {}, 2},
      {"<wpt lat=\"46\" lon=\"7\"/><wpt lat=\"46.0009\" lon=\"7\"/>", {"--source", "wpt"}, 2},
      // Across the date line the short way: 0.002 degrees at the equator.
      {"<rte><rtept lat=\"0\" lon=\"179.999\"/><rtept lat=\"0\" lon=\"-179.999\"/></rte>",
       {"--spacing", "100"}, 4},
  };
  for (const Case& c : cases) {
    r = gpx2svt(root, gpx11(c.body), c.options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.out).size(), c.lines) << c.body << "\n" << r.out;
    // For the date-line case every line must lie at 179°59' or 180°00', which a fill the long way
    // round the globe would break; for the other bodies the check always passes.
    for (const std::string& l : lines_of(r.out)) {
      EXPECT_TRUE(l.find(",17959.") != std::string::npos || l.find(",18000.") != std::string::npos ||
                  c.body.find("179.999") == std::string::npos)
          << l;
    }
  }

  // A fraction, a negative number, a word and an empty text are all usage errors with status 2.
  for (const char* bad : {"0.5", "-1", "x", ""}) {
    r = gpx2svt(root, gpx11(rte), {"--spacing", bad});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("--spacing needs"), std::string::npos) << r.err;
  }
}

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
       "          <selvaro:line>134507.000,4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,48.0,M,A,12.0,045.5,150607,2.5</selvaro:line>\n"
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
       "        <extensions>\n"
       "          <selvaro:line>224012.000,3340.8472,S,15117.3205,E,0,00,99.0,064.19,M,022.4,M,V,,,120312,</selvaro:line>\n"
       "        </extensions>\n"
       "      </trkpt>"},
      // Six decimals of minutes and a negative altitude; DGPS.
      {"103424.00,3645.861835,N,03124.155620,E,2,12,0.8,-29.8,M,,,A,,,,",
       "<trkpt lat=\"36.764363917\" lon=\"31.402593667\">\n"
       "        <ele>-29.8</ele>\n"
       "        <fix>dgps</fix>\n"
       "        <sat>12</sat>\n"
       "        <hdop>0.8</hdop>\n"
       "        <extensions>\n"
       "          <selvaro:line>103424.00,3645.861835,N,03124.155620,E,2,12,0.8,-29.8,M,,,A,,,,</selvaro:line>\n"
       "        </extensions>\n"
       "      </trkpt>"},
      // Eight decimals need ten decimals of degrees; an altitude in feet.
      {",4530.12345678,N,00339.16300000,W,1,05,,1000,F,,,,,,,",
       "<trkpt lat=\"45.5020576130\" lon=\"-3.6527166667\">\n"
       "        <ele>304.8</ele>\n"
       "        <fix>3d</fix>\n"
       "        <sat>5</sat>\n"
       "        <extensions>\n"
       "          <selvaro:line>,4530.12345678,N,00339.16300000,W,1,05,,1000,F,,,,,,,</selvaro:line>\n"
       "        </extensions>\n"
       "      </trkpt>"},
      // 180 E is the meridian GPX writes as -180; RMC only: a 2d fix.
      {"000000,0000.0000,S,18000.0000,E,,,,,,,,A,,,010100,",
       "<trkpt lat=\"0.000000000\" lon=\"-180.000000000\">\n"
       "        <time>2000-01-01T00:00:00Z</time>\n"
       "        <fix>2d</fix>\n"
       "        <extensions>\n"
       "          <selvaro:line>000000,0000.0000,S,18000.0000,E,,,,,,,,A,,,010100,</selvaro:line>\n"
       "        </extensions>\n"
       "      </trkpt>"},
      // Simulation (quality 8) has no GPX fix type; an altitude unit that is
      // neither metres nor feet gives no elevation.
      {",4006.0000,N,00339.1630,W,8,09,,695.7,Q,,,A,,,,",
       "<trkpt lat=\"40.100000000\" lon=\"-3.652716667\">\n"
       "        <sat>9</sat>\n"
       "        <extensions>\n"
       "          <selvaro:line>,4006.0000,N,00339.1630,W,8,09,,695.7,Q,,,A,,,,</selvaro:line>\n"
       "        </extensions>\n"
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

TEST(GpxExport, AgreesWithTheMapOnRealCaptures) {
  // The map's points are single precision; the export keeps the text's
  // digits. They must be the same points at the same places.
  long long points = 0;
  for (const char* capture : {"telit-sl869_sydney-southern-hemisphere_nofix-then-moving.log",
                              "quectel-eg25-g_multi-gnss_nofix-then-moving_negative-altitude.log",
                              "mtk-3301_powerup_89deg60min-placeholder_1980-dates.log",
                              "gps-320fw_coldboot_nul-bytes_spliced-lines_bad-checksums.log"}) {
    std::FILE* f = std::fopen(test_data(std::string("nmea/") + capture).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    TrackList* map = track_list_create();
    std::vector<GpxPoint> exported;
    while (!std::feof(f)) {
      FixRecord r;
      parse_nmea_stream(f, r);
      track_list_add_fix(map, r);
      GpxPoint p;
      if (gpx_point_from_fix(r, &p) == FixPoint::point) exported.push_back(p);
    }
    std::fclose(f);
    ASSERT_EQ(track_list_count(map), static_cast<long>(exported.size())) << capture;
    std::size_t i = 0;
    for (const TrackPoint* t = map->head; t != nullptr; t = t->next, ++i) {
      EXPECT_NEAR(t->lat, exported[i].lat, 1e-5) << capture << " point " << i;
      EXPECT_NEAR(t->lon, exported[i].lon, 1e-5) << capture << " point " << i;
    }
    points += static_cast<long long>(exported.size());
    track_list_destroy(map);
  }
  EXPECT_GT(points, 30);
}

// A recorded track's line is exported only when the map takes it: a record
// torn by power loss ("1234.6" cut to "12") is no point; a hand-made
// reference track keeps its short lines.
TEST(Svt2gpx, ExportsByTheMapsRule) {
  TempRoot root;
  const std::string good = "134507.000,4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,,,A,,,150607,\n";
  const std::string torn = good.substr(0, good.find("1234.6") + 2) + "\n";
  const std::string hand = ",4531.0000,N,00731.0000,E\n";
  root.write_file("/past-2.svt", good + torn + hand + good);
  root.mkdirs("/tracks");
  root.write_file("/tracks/reference.svt", good + hand);
  RunResult r = run_program(program_path("svt2gpx"),
                            {"svt2gpx", root.path("/past-2.svt"), root.path("/tracks/reference.svt")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("<ele>12</ele>"), std::string::npos) << r.out;
  const std::size_t reference = r.out.find("<name>reference</name>");
  ASSERT_NE(reference, std::string::npos);
  auto count = [](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = text.find("<trkpt"); at != std::string::npos; at = text.find("<trkpt", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(r.out.substr(0, reference)), 2u);
  EXPECT_EQ(count(r.out.substr(reference)), 2u);
}

TEST(Svt2gpx, ConvertsAllFilesOrNothing) {
  TempRoot root;
  const std::string good = "134507.000,4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,,,A,,,150607,\n";
  root.write_file("/past-1.svt", good + ",,,,,,,,,,,,,,,,\n" + good);
  root.write_file("/current.svt", "");
  root.write_file("/a&b <c>\xff.svt", good);
  root.write_file("/broken.svt",
                  good + good + "134507.000,9130.0000,N,00730.5000,E,1,07,1.2,1234.6,M,,,A,,,,\n");
  root.write_file("/out.gpx", "old");
  const std::string bin = program_path("svt2gpx");

  RunResult r = run_program(bin, {"svt2gpx", root.path("/past-1.svt"), root.path("/current.svt"),
                                  root.path("/a&b <c>\xff.svt")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("<name>past-1</name>"), std::string::npos);
  // The empty current track is a track without points, with a word on stderr.
  EXPECT_NE(r.out.find("<name>current</name>\n    <trkseg/>"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("current.svt: no positions in 0 lines"), std::string::npos) << r.err;
  // A name is text, never markup, and always valid UTF-8.
  EXPECT_NE(r.out.find("<name>a&amp;b &lt;c&gt;?</name>"), std::string::npos) << r.out;
  std::size_t trkpts = 0;
  for (std::size_t at = r.out.find("<trkpt"); at != std::string::npos;
       at = r.out.find("<trkpt", at + 1)) {
    ++trkpts;
  }
  EXPECT_EQ(trkpts, 3u);

  // A bad line costs that line only: skipped with its place, and counted.
  r = run_program(bin, {"svt2gpx", root.path("/past-1.svt"), root.path("/broken.svt")});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("<name>broken</name>"), std::string::npos);
  EXPECT_NE(r.err.find("broken.svt:3: position 9130.0000,N,00730.5000,E is out of range; "
                       "line skipped\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("svt2gpx: 2 tracks, 4 points in 2 segments, 0 waypoints; "
                       "1 bad line skipped\n"),
            std::string::npos)
      << r.err;
  root.mkdirs("/no-tracks");
  for (const char* missing : {"/none.svt", "/no-tracks"}) {
    r = run_program(bin, {"svt2gpx", "-o", root.path("/out.gpx"), root.path("/past-1.svt"),
                          root.path(missing)});
    EXPECT_EQ(r.status, 1) << missing;
    EXPECT_NE(r.err.find(root.path(missing)), std::string::npos) << r.err;
    EXPECT_EQ(root.read_file("/out.gpx"), "old");
  }
  r = run_program(bin, {"svt2gpx", "-o", root.path("/out.gpx"), root.path("/past-1.svt")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(root.read_file("/out.gpx").find("<name>past-1</name>"), std::string::npos);

  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"svt2gpx"}, {"svt2gpx", "-x", "a.svt"}, {"svt2gpx", "-o"}}) {
    r = run_program(bin, argv);
    EXPECT_EQ(r.status, 2) << argv.back();
    EXPECT_NE(r.err.find("usage: svt2gpx"), std::string::npos);
  }
}

TEST(Progress, QuietForASecondThenOnceASecond) {
  static double fake_now = 0;
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  Progress p;
  p.out = out;
  p.now = [] { return fake_now; };
  fake_now = 100;
  progress_start(&p, "svt2gpx");
  for (double t : {100.2, 100.9, 101.1, 101.5, 102.0, 102.2, 103.4}) {
    fake_now = t;
    progress_update(&p, "big.svt", std::llround((t - 100) * 1000), 4000, "bytes");
  }
  fake_now = 104;
  progress_finish(&p, 123456, "points");
  std::fclose(out);
  EXPECT_EQ(std::string(text, size),
            "svt2gpx: big.svt: 1100 bytes (27%)\n"
            "svt2gpx: big.svt: 2200 bytes (55%)\n"
            "svt2gpx: big.svt: 3400 bytes (85%)\n"
            "svt2gpx: 123456 points in 4.0 s\n");
  std::free(text);

  // A run that ends within the second says nothing at all.
  Progress quiet;
  quiet.now = [] { return fake_now; };
  progress_start(&quiet, "gpx2svt");
  progress_update(&quiet, "x", 1, 0, "bytes");
  EXPECT_FALSE(quiet.shown);
}

namespace {

// Segment sizes of the first track of svt2gpx's output, as "2,1".
std::string segments_of(const std::string& gpx) {
  std::string out;
  int n = -1;
  for (std::size_t at = gpx.find('<'); at != std::string::npos; at = gpx.find('<', at + 1)) {
    if (gpx.compare(at, 8, "<trkseg>") == 0) n = 0;
    if (gpx.compare(at, 7, "<trkpt ") == 0) ++n;
    if (gpx.compare(at, 9, "</trkseg>") == 0) out += (out.empty() ? "" : ",") + std::to_string(n);
  }
  return out;
}

// A fix at hhmmss on ddmmyy, dmin thousandths of a minute north of 46 N.
std::string fix_at(const char* time, const char* date, int dmin) {
  char line[128];
  std::snprintf(line, sizeof line, "%s,46%02d.%03d0,N,00730.0000,E,1,08,1.0,1000.0,M,,,A,,,%s,\n",
                time, dmin / 1000, dmin % 1000, date);
  return line;
}

}  // namespace

// A new segment only where the fix was lost: a gap beyond --gap seconds or
// a jump faster than any walker or car.
TEST(Svt2gpx, SegmentsWhereTheFixWasLost) {
  TempRoot root;
  const char* d = "150607";
  struct Case {
    std::string why;
    std::string lines;
    std::vector<std::string> options;
    std::string segments;
  } cases[] = {
      {"2 s apart", fix_at("120000", d, 0) + fix_at("120002", d, 1) + fix_at("120004", d, 2), {},
       "3"},
      {"60 s is no gap", fix_at("120000", d, 0) + fix_at("120100", d, 1), {}, "2"},
      {"61 s is", fix_at("120000", d, 0) + fix_at("120101", d, 1), {}, "1,1"},
      {"--gap 30", fix_at("120000", d, 0) + fix_at("120045", d, 1), {"--gap", "30"}, "1,1"},
      {"midnight and a new date", fix_at("235959", d, 0) + fix_at("000001", "160607", 1), {}, "2"},
      {"the clock stepped back", fix_at("120000", d, 0) + fix_at("100000", d, 1), {}, "1,1"},
      // 0.162' of latitude is 300 m: in 2 s beyond 100 m/s, in 4 s not.
      {"a jump of 10 km in 2 s", fix_at("120000", d, 0) + fix_at("120002", d, 5400), {}, "1,1"},
      {"300 m in 2 s", fix_at("120000", d, 0) + fix_at("120002", d, 162), {}, "1,1"},
      {"300 m in 4 s", fix_at("120000", d, 0) + fix_at("120004", d, 162), {}, "2"},
      {"noise: 150 m in 1 s", fix_at("120000", d, 0) + fix_at("120001", d, 81), {}, "2"},
      // A point without a time neither splits nor hides a gap around it.
      {"untimed between", fix_at("120000", d, 0) + fix_at("", "", 1) + fix_at("120200", d, 2), {},
       "2,1"},
  };
  for (const Case& c : cases) {
    root.write_file("/t.svt", c.lines);
    std::vector<std::string> argv = {"svt2gpx"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(root.path("/t.svt"));
    RunResult r = run_program(program_path("svt2gpx"), argv);
    EXPECT_EQ(r.status, 0) << c.why << ": " << r.err;
    EXPECT_EQ(segments_of(r.out), c.segments) << c.why;
  }
  for (const char* bad : {"-1", "ten", ""}) {
    RunResult r = run_program(program_path("svt2gpx"), {"svt2gpx", "--gap", bad, "t.svt"});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("--gap needs"), std::string::npos) << r.err;
  }
}

// A card folder: its recorded tracks in order (not the user's reference),
// its bookmarks as waypoints, the metadata's bounds around all of them.
TEST(Svt2gpx, CardFolderWithBookmarks) {
  TempRoot root;
  const std::string card = "/card/selvaro";
  root.mkdirs(card + "/tracks");
  const std::string line = fix_at("120000", "150607", 0);
  // Only past-N with N in digits is a recording, as the track reader judges it.
  for (const char* name : {"past-10.svt", "past-2.svt", "current.svt", "reference.svt",
                           "past-x.svt", "past-+3.svt", "past- 4.svt", "past-5.svt.svt"}) {
    root.write_file(card + "/tracks/" + name, line);
  }
  root.write_file(card + "/tracks/notes.txt", "not a track\n");
  root.write_file(card + "/bookmarks",
                  "4530.5000 S 00730.0000 W uncommented\n"
                  "    uncommented\n"
                  "4530.5000 X 00730.0000 E uncommented\n"
                  "4700.0000 N 00800.0000 E uncommented\n"
                  "9130.0000 N 00800.0000 E uncommented\n");
  root.write_file("/other-bookmarks", "4600.0000 N 00700.0000 E uncommented\n");
  const std::string bin = program_path("svt2gpx");

  for (const std::string& folder : {card, card + "/tracks/", std::string("/card")}) {
    RunResult r = run_program(bin, {"svt2gpx", root.path(folder)});
    ASSERT_EQ(r.status, 0) << folder << ": " << r.err;
    const std::size_t p2 = r.out.find("<name>past-2</name>");
    const std::size_t p10 = r.out.find("<name>past-10</name>");
    const std::size_t cur = r.out.find("<name>current</name>");
    EXPECT_TRUE(p2 < p10 && p10 < cur && cur != std::string::npos) << folder << "\n" << r.out;
    EXPECT_EQ(r.out.find("<name>reference</name>"), std::string::npos);
    EXPECT_NE(r.out.find("<wpt lat=\"-45.508333333\" lon=\"-7.500000000\">\n"
                         "    <name>Bookmark 1</name>"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("<name>Bookmark 4</name>"), std::string::npos);
    EXPECT_NE(r.out.find("<bounds minlat=\"-45.508333334\" minlon=\"-7.500000000\" "
                         "maxlat=\"47.000000000\" maxlon=\"8.000000000\"/>"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("bookmarks:3: no bookmark position; line skipped\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("bookmarks:5: no bookmark position; line skipped\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("svt2gpx: 3 tracks, 3 points in 3 segments, 2 waypoints; 2 bad lines "
                         "skipped\n"),
              std::string::npos)
        << r.err;
  }
  // --bookmarks names the file; given tracks alone, there are no waypoints.
  RunResult r = run_program(bin, {"svt2gpx", "--bookmarks", root.path("/other-bookmarks"),
                                  root.path(card)});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("<wpt lat=\"46.000000000\" lon=\"7.000000000\">"), std::string::npos);
  EXPECT_EQ(r.out.find("Bookmark 4"), std::string::npos);
  r = run_program(bin, {"svt2gpx", root.path(card + "/tracks/current.svt")});
  EXPECT_EQ(r.out.find("<wpt"), std::string::npos);
  r = run_program(bin, {"svt2gpx", "--bookmarks", root.path("/none"), root.path(card)});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("none: No such file"), std::string::npos) << r.err;
}

// Each tool says which one the other's file is for, and writes nothing.
TEST(Svt2gpx, EachToolRefusesTheOthersInput) {
  TempRoot root;
  root.write_file("/t.svt", fix_at("120000", "150607", 0));
  root.write_file("/t.gpx", "\xEF\xBB\xBF  <?xml version=\"1.0\"?>\n<gpx version=\"1.1\"/>\n");
  root.write_file("/out", "old");
  RunResult r = run_program(program_path("svt2gpx"),
                            {"svt2gpx", "-o", root.path("/out"), root.path("/t.svt"),
                             root.path("/t.gpx")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "svt2gpx: " + root.path("/t.gpx") +
                       ": a GPX (XML) file, not a track file: gpx2svt converts GPX to a track "
                       "file\n");
  r = run_program(program_path("gpx2svt"),
                  {"gpx2svt", "-o", root.path("/out"), root.path("/t.svt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "gpx2svt: " + root.path("/t.svt") +
                       ": a track file, not GPX: svt2gpx converts track files to GPX\n");
  EXPECT_EQ(root.read_file("/out"), "old");
}

// A line that is not printable ASCII travels escaped, in printable ASCII
// without blanks, and comes back to the byte; a text that is no escape is
// refused, never half taken.
TEST(GpxLine, EscapesWhatXmlCannotHoldAndGivesItBack) {
  struct Case {
    std::string line;
    bool plain;
    std::string escaped;
  } cases[] = {
      {"134510.000,4530.1234,N,,045.5,150607,", true, "134510.000,4530.1234,N,,045.5,150607,"},
      {"a b", true, "a%20b"},
      {"3.1\xB0", false, "3.1%B0"},             // Latin-1 degree sign
      {"\xC2\xB0", false, "%C2%B0"},             // UTF-8 degree sign
      {"\x01\x7F\t\x1F", false, "%01%7F%09%1F"},  // control bytes
      {"\xC0\x80\xFF\xFE", false, "%C0%80%FF%FE"},  // never UTF-8
      {"50%", true, "50%25"},
      {std::string("a\0b", 3), false, "a%00b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gpx_line_is_plain(c.line), c.plain) << c.escaped;
    const std::string escaped = gpx_escape_line(c.line);
    EXPECT_EQ(escaped, c.escaped);
    std::string back;
    ASSERT_TRUE(gpx_unescape_line(escaped, &back)) << escaped;
    EXPECT_EQ(back, c.line) << escaped;
    ASSERT_TRUE(gpx_unescape_line("\n        " + escaped + "\n      ", &back)) << escaped;
    EXPECT_EQ(back, c.line) << "indented " << escaped;
  }
  std::string back;
  EXPECT_TRUE(gpx_unescape_line("%b0%B0", &back));
  EXPECT_EQ(back, "\xB0\xB0");
  for (const char* bad : {"%", "%4", "%G0", "a%2", "a b", "\xB0", "a\x01", "%%41"}) {
    EXPECT_FALSE(gpx_unescape_line(bad, &back)) << bad;
  }
}

// The byte limit of the second pass: lines that start beyond what the first
// pass read (the daemon appended since) are left for next time.
TEST(Svt2gpx, ReadsNoLineBeyondTheFirstPass) {
  TempRoot root;
  const std::string a = fix_at("120000", "150607", 0);
  const std::string b = fix_at("120001", "150607", 1);
  root.write_file("/current.svt", a + b + fix_at("120002", "150607", 2));
  std::FILE* f = std::fopen(root.path("/current.svt").c_str(), "r");
  ASSERT_NE(f, nullptr);
  SvtReadCounts counts;
  std::string error;
  std::vector<std::string> lines;
  const auto take = [&lines](const GpxPoint& p) { lines.push_back(p.line + "\n"); };
  ASSERT_EQ(read_svt_points(f, "current.svt", static_cast<long long>((a + b).size()), &counts, take,
                            &error, nullptr),
            0)
      << error;
  std::fclose(f);
  EXPECT_EQ(lines, (std::vector<std::string>{a, b}));
  EXPECT_EQ(counts.points, 2);
  EXPECT_EQ(counts.bytes, static_cast<long long>((a + b).size()));
}

// A recorded track leaves out a valid fix of an earlier day than the record
// before it (an older track's bytes behind a power cut), as the map and the
// trip figures do: the same points as the track loader, and a word on
// standard error. Any other file keeps every line.
TEST(Svt2gpx, LeavesOutAnOlderDayAsTheTrackLoaderDoes) {
  TempRoot root;
  root.mkdirs("/tracks");
  std::string v_older = fix_at("120003", "010107", 3);
  v_older.replace(v_older.find(",A,"), 3, ",V,");
  const std::string text = fix_at("120000", "150607", 0) + fix_at("120001", "150607", 1) +
                           fix_at("120002", "140607", 2) + v_older +
                           fix_at("120004", "140607", 4) + fix_at("120005", "150607", 5) +
                           fix_at("000001", "160607", 6);
  root.write_file("/tracks/current.svt", text);
  root.write_file("/tracks/reference.svt", text);
  auto trkpts = [](const std::string& gpx) {
    std::size_t n = 0;
    for (std::size_t at = gpx.find("<trkpt"); at != std::string::npos;
         at = gpx.find("<trkpt", at + 1)) {
      ++n;
    }
    return static_cast<long>(n);
  };
  for (const char* name : {"/tracks/current.svt", "/tracks/reference.svt"}) {
    const bool recorded = std::string(name) == "/tracks/current.svt";
    TrackList* list = track_list_create();
    ASSERT_NE(list, nullptr);
    track_list_load(list, root.path(name).c_str(),
                    recorded ? TrackLines::kWholeOnly : TrackLines::kAny);
    const long loaded = track_list_count(list);
    track_list_destroy(list);
    EXPECT_EQ(loaded, recorded ? 5 : 7) << name;

    RunResult r = run_program(program_path("svt2gpx"), {"svt2gpx", root.path(name)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(trkpts(r.out), loaded) << name;
    EXPECT_EQ(r.out.find("<time>2007-06-14T12:00:02Z</time>") == std::string::npos, recorded);
    if (recorded) {
      EXPECT_EQ(r.err, "svt2gpx: " + root.path(name) +
                           ":3: 2 records of an earlier day than the record before left out, as "
                           "on the map (an older track's bytes behind a power cut)\n");
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

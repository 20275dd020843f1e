/*
 * Tests the NMEA reader by feeding text through temporary streams and comparing three results of a
 * cycle: the record as its fix line, the text left unread and what was printed. one_cycle runs
 * parse_nmea_stream once on a fresh stream, and all_cycles keeps calling it on one open capture
 * file so that each cycle starts where the last one stopped. read_gps_fix is tested last, with the
 * two sources created one after the other under a TempRoot.
 */
#include "nmea.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "temp_root.h"

namespace {

// The text printed when a line holds A0 A2 before its first NUL; an expected value in two tests.
const char kSirfMessage[] = "While in NMEA mode, got A0 A2 -> please use the SIRF version\n";

// A text with NUL bytes in it.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
  // N - 1 drops only the literal's closing NUL, so NULs inside it stay in the string; for example,
  // bytes("a\0b") has length 3, where building from a plain pointer would stop at "a".
  return std::string(text, N - 1);
}

std::string line_of(const FixRecord& r) {
  // The record is shown with fix_line_text, the same call that produces the track file's lines.
  char buf[kFixLineMax + 2];
  fix_line_text(r, buf, sizeof buf);
  return buf;
}

std::FILE* stream_of(const std::string& text) {
  // A real FILE*, rewound, so fgets reads it as it would read the feed.
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

// Shows where the cycle stopped: everything after the line that completed the RMC and GGA pair.
std::string rest_of(std::FILE* f) {
  std::string rest;
  int c;
  while ((c = std::fgetc(f)) != EOF) rest.push_back(static_cast<char>(c));
  return rest;
}

struct Cycle {
  std::string line;    // the record's fix line
  std::string rest;    // what the cycle left unread
  std::string stdout_text;
};

Cycle one_cycle(const std::string& feed) {
  std::FILE* f = stream_of(feed);
  FixRecord r;
  // Capture covers only the parse, so stdout_text holds just the cycle's own messages.
  testing::internal::CaptureStdout();
  parse_nmea_stream(f, r);
  Cycle c;
  c.stdout_text = testing::internal::GetCapturedStdout();
  c.line = line_of(r);
  c.rest = rest_of(f);
  std::fclose(f);
  return c;
}

// Every cycle a daemon would run over a whole capture, one record each.
std::vector<std::string> all_cycles(const std::string& file, std::string* stdout_text) {
  std::FILE* f = std::fopen(test_data(file).c_str(), "rb");
  EXPECT_NE(f, nullptr) << file;
  std::vector<std::string> lines;
  if (f == nullptr) return lines;
  testing::internal::CaptureStdout();
  // The 1000-record cap bounds the loop if a capture never lets feof turn true.
  while (!std::feof(f) && lines.size() < 1000) {
    FixRecord r;
    parse_nmea_stream(f, r);
    lines.push_back(line_of(r));
  }
  *stdout_text = testing::internal::GetCapturedStdout();
  std::fclose(f);
  return lines;
}

// The GGA and RMC times (123519, 123520) and last latitude digits differ, so an expected line
// shows which sentence supplied fields 1-5.
const std::string kGga =
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
const std::string kRmc =
    "$GPRMC,123520,A,4807.039,N,01131.001,E,022.4,084.4,230394,003.1,W*6A\r\n";
// Expected line when the RMC comes last: its time and position, the GGA-only fields, then the
// RMC's status, speed, course, date and variation.
const std::string kBoth =
    "123520,4807.039,N,01131.001,E,1,08,0.9,545.4,M,46.9,M,A,022.4,084.4,230394,003.1\n";

}  // namespace

TEST(ParseNmeaStream, Cycles) {
  struct Case {
    const char* what;
    std::string feed;
    std::string line;
    std::string rest;
  };
  // Seventeen empty fields: the line of a cleared record.
  const std::string sixteen = ",,,,,,,,,,,,,,,,\n";
  const std::string gsv = "$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74\r\n";
  // In the first case the cycle ends as soon as both sentences are seen, so the trailing GGA is
  // left unread; in the case with a 26-character field, only its first 19 characters are kept.
  const Case cases[] = {
      {"GGA, GSV, RMC: ends after RMC, 1-5 from the later RMC",
       kGga + gsv + kRmc + kGga, kBoth, kGga},
      {"RMC then GGA: 1-5 from the later GGA", kRmc + kGga,
       "123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,A,022.4,084.4,230394,003.1\n", ""},
      {"only GGA, then the end", kGga + kGga,
       "123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,,,,\n", ""},
      {"nothing at all", "", sixteen, ""},
      {"other talkers, case, leading blank and partial lines are ignored",
       "PRMC,1,A,2,N,3,E,4,5,6,7,W*00\n$GNRMC,1,A,2,N,3,E,4,5,6,7,W*00\n"
       "$gprmc,1,A,2,N,3,E,4,5,6,7,W*00\n $GPRMC,1,A,2,N,3,E,4,5,6,7,W*00\n"
       "$GPRMC1,A\n$GPGGA\n",
       sixteen, ""},
      {"a wrong checksum is used", "$GPRMC,1,A,2,N,3,E,4,5,6,7,W*FF\r\n",
       "1,2,N,3,E,,,,,,,,A,4,5,6,7\n", ""},
      {"no checksum, LF only", "$GPRMC,1,A,2,N,3,E,4,5,6,7\n", "1,2,N,3,E,,,,,,,,A,4,5,6,7\n", ""},
      {"empty fields of a later sentence keep the earlier text",
       kGga + "$GPRMC,123520,V,,,,,,,230394,,*00\r\n",
       "123520,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,V,,,230394,\n", ""},
      {"a sentence cut short empties the fields it no longer reaches",
       kGga + "$GPRMC,123520,A,4807.039,N\r\n",
       "123520,4807.039,N,,,1,08,0.9,545.4,M,46.9,M,A,,,,\n", ""},
      {"a second RMC before the GGA overwrites the first",
       "$GPRMC,1,A,2,N,3,E,4,5,6,7,W*00\n$GPRMC,8,V,9,S,10,W,11,12,13,14,E*00\n" + kGga,
       "123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,V,11,12,13,14\n", ""},
      {"a second GGA before the RMC overwrites the first",
       kGga + "$GPGGA,123519,4807.040,N,01131.002,E,2,09,1.1,601.2,M,46.8,M,,*00\r\n" + kRmc,
       "123520,4807.039,N,01131.001,E,2,09,1.1,601.2,M,46.8,M,A,022.4,084.4,230394,003.1\n", ""},
      {"a field over 19 characters keeps 19, later fields stay in place",
       "$GPRMC,1,A,2,N,3,E,12345678901234567890123456,5,6,7,W*00\n",
       "1,2,N,3,E,,,,,,,,A,1234567890123456789,5,6,7\n", ""},
      {"a NUL ends the sentence's text",
       bytes("$GPRMC,000346.03,A,4808\0\0\0,N,01135.0798,E*00\r\n"),
       "000346.03,4808,,,,,,,,,,,A,,,,\n", ""},
      {"an over-long line is read in pieces; a piece is no sentence",
       std::string(1500, 'x') + "$GPRMC,1,A,2,N,3,E,4,5,6,7,W*00\n" + kGga,
       "123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,,,,\n", ""},
  };
  for (const Case& c : cases) {
    Cycle got = one_cycle(c.feed);
    EXPECT_EQ(got.line, c.line) << c.what;
    EXPECT_EQ(got.rest, c.rest) << c.what;
    // None of these feeds holds A0 A2, so no cycle prints anything.
    EXPECT_EQ(got.stdout_text, "") << c.what;
  }
}

TEST(ParseNmeaStream, SirfBinaryEndsTheCycle) {
  struct Case {
    const char* what;
    std::string feed;
    std::string line;
    std::string message;
  };
  // A0 A2 ends the cycle at its line, so a good RMC after it is never read: in the first case the
  // GGA fields stay and the RMC fields remain empty.
  const Case cases[] = {
      {"A0 A2 inside an RMC line: the line is not used",
       kGga + "$GPRMC,1,A,\xA0\xA2,N*00\n" + kRmc,
       "123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,,,,\n", kSirfMessage},
      {"A0 A2 as the first bytes", bytes("\xA0\xA2\x00\x02\x84\x00\x00\x84\xB0\xB3\n") + kRmc,
       ",,,,,,,,,,,,,,,,\n", kSirfMessage},
      {"A0 A2 after a NUL is not looked at",
       bytes("junk\0\xA0\xA2\n") + kGga + kRmc, kBoth, ""},
      {"A0 alone and A2 A0 are no start", "\xA0 \xA2\xA0\n" + kGga + kRmc, kBoth, ""},
  };
  for (const Case& c : cases) {
    Cycle got = one_cycle(c.feed);
    EXPECT_EQ(got.line, c.line) << c.what;
    EXPECT_EQ(got.stdout_text, c.message) << c.what;
  }
}

// Real receiver captures: every cycle a daemon would run over the file.
TEST(ParseNmeaStream, RealCaptures) {
  struct Case {
    const char* file;
    // Counts cycles up to the end of the file; the last cycle may yield an empty record.
    std::size_t cycles;       // records, up to the end of the file
    std::size_t index;        // one record to compare
    std::string line;
    std::string message;      // stdout of all cycles
  };
  const Case cases[] = {
      // Binary payload lines among good sentences; no A0 A2 in them.
      {"nmea/ashtech-ac12_binary-payload-in-pashr-lines.log", 6, 0,
       "183530.00,2037.7601,N,08704.0737,W,1,03,2.2,072.35,M,-13.9,M,A,00.0,359.4,231207,01\n", ""},
      // SiRF binary only: reported once, as only one line has A0 A2 before a NUL.
      {"nmea/bu303-sirf2_sirf-binary-only_walking.log", 2, 0, ",,,,,,,,,,,,,,,,\n", kSirfMessage},
      // $GN/$GL sentences ignored: only the no-fix $GP period is seen; CRLF.
      {"nmea/ch-4711_glonass-mouse_gp-gn-gl-talkers_fix-loss.log", 8, 6,
       "135704.997,5543.0314,N,03724.7214,E,0,,,165.6,M,14.6,M,V,00.79,159.0,051209,\n", ""},
      {"nmea/garmin-geko201_demo-mode_rmc-V_gga-quality-8_moving.log", 19, 17,
       "214424,4023.9621,N,00339.1630,W,8,09,2.0,695.7,M,51.6,M,V,10.8,0.0,140605,2.5\n", ""},
      // A cut RMC after a GGA: its short fields land where the rules put them.
      {"nmea/gps-320fw_coldboot_nul-bytes_spliced-lines_bad-checksums.log", 14, 0,
       "000344.03,4808.9992,N,4,02.3,1,04,01.4,00460.0,M,0046.2,M,A,,,,\n", ""},
      {"nmea/mtk-3301_powerup_89deg60min-placeholder_1980-dates.log", 12, 0,
       "235946.005,8960.000000,N,00000.000000,E,0,0,,137.000,M,13.000,M,V,0.000,0.00,050180,\n", ""},
      // Empty no-fix pairs, NMEA 4.1 extra RMC fields, negative altitudes.
      {"nmea/quectel-eg25-g_multi-gnss_nofix-then-moving_negative-altitude.log", 61, 0,
       ",,,,,0,,,,,,,V,,,,\n", ""},
      {"nmea/quectel-eg25-g_multi-gnss_nofix-then-moving_negative-altitude.log", 61, 36,
       "191510.98,3645.870025,N,03124.650833,E,1,05,1.2,-29.8,M,32.0,M,A,1.1,268.2,110922,3.6\n", ""},
      {"nmea/telit-sl869_sydney-southern-hemisphere_nofix-then-moving.log", 16, 7,
       "102143.000,3340.7732,S,15117.4478,E,1,03,4.1,063.76,M,22.4,M,A,6.7,155.1,251112,0.0\n", ""},
  };
  for (const Case& c : cases) {
    std::string out;
    std::vector<std::string> lines = all_cycles(c.file, &out);
    // ASSERT rather than EXPECT, so lines[c.index] is read only when the count matched.
    ASSERT_EQ(lines.size(), c.cycles) << c.file;
    EXPECT_EQ(lines[c.index], c.line) << c.file;
    EXPECT_EQ(out, c.message) << c.file;
    for (const std::string& l : lines) {
      // One line per record, whatever the capture held.
      EXPECT_EQ(l.find_first_of("\r*"), std::string::npos) << c.file << ": " << l;
      EXPECT_EQ(l.find('\n'), l.size() - 1) << c.file;
    }
  }
}

TEST(ReadGpsFix, FallsBackToTheDataDeviceAndFailsWithoutEither) {
  TempRoot root;
  testing::internal::CaptureStdout();
  FixRecord r;
  // Neither source exists yet, so both messages are printed and -1 is returned.
  EXPECT_EQ(read_gps_fix(r), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Unable to open /var/run/gpsfeed, will try /dev/gpsdata\n"
            "Unable to open /dev/gpsdata\n");

  root.write_file("/dev/gpsdata", kRmc + kGga);
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_gps_fix(r), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Unable to open /var/run/gpsfeed, will try /dev/gpsdata\n");
  // The status comes from the RMC read through the data device.
  EXPECT_STREQ(r.status, "A");

  // The feed is tried first every cycle.
  root.write_file("/var/run/gpsfeed", kGga);
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_gps_fix(r), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The feed holds only a GGA, and the RMC fields come out empty although the previous call had
  // filled them: each cycle starts from a cleared record.
  EXPECT_EQ(line_of(r), "123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,,,,\n");
}

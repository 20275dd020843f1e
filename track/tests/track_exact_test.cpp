// The track loader reads fix lines in place and forms the numbers in
// integers; here it is held against the general reader (read a line, split
// it into a FixRecord, track_list_add_fix) point for point, bit for bit, on
// generated and real tracks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fix_record.h"
#include "nmea.h"
#include "position.h"
#include "temp_root.h"
#include "track.h"
#include "track_numbers.h"

namespace {

struct ListDeleter {
  void operator()(TrackList* l) const { track_list_destroy(l); }
};
using ListPtr = std::unique_ptr<TrackList, ListDeleter>;

const char kFile[] = "/mnt/sdcard/selvaro/tracks/test.svt";

// The list as the general reader builds it, line by line.
ListPtr load_general(const std::string& path, TrackLines lines) {
  ListPtr list(track_list_create());
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return list;
  FixRecord fix;
  int r;
  RecordedDays days;
  while ((r = lines == TrackLines::kAny ? read_track_line(f, fix) : read_recorded_line(f, fix)) !=
         -1) {
    if (lines == TrackLines::kAny) {
      track_list_add_fix(list.get(), fix);
    } else if (r == 1) {
      // Records of an earlier day than the last one taken are no points.
      Position pos;
      pos.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
      if (pos.valid && !recorded_fix_takes_day(days, fix)) continue;
      track_list_add_fix(list.get(), fix);
    }
  }
  std::fclose(f);
  return list;
}

uint64_t bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}
uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Same points in the same order with the same bits, and the same bounds.
void expect_same_lists(const TrackList* general, const TrackList* fast, const std::string& what) {
  long n = 0;
  const TrackPoint* a = general->head;
  const TrackPoint* b = fast->head;
  for (; a != nullptr && b != nullptr; a = a->next, b = b->next, ++n) {
    if (bits(a->lat) != bits(b->lat) || bits(a->lon) != bits(b->lon) ||
        bits(a->altitude) != bits(b->altitude)) {
      ADD_FAILURE() << what << ": point " << n << " differs: " << a->lat << " " << a->lon << " "
                    << a->altitude << " vs " << b->lat << " " << b->lon << " " << b->altitude;
      return;
    }
  }
  EXPECT_TRUE(a == nullptr && b == nullptr) << what << ": counts differ after " << n << " points";
  ASSERT_EQ(general->has_points, fast->has_points) << what;
  if (general->has_points) {
    EXPECT_EQ(bits(general->min_lat), bits(fast->min_lat)) << what;
    EXPECT_EQ(bits(general->max_lat), bits(fast->max_lat)) << what;
    EXPECT_EQ(bits(general->min_lon), bits(fast->min_lon)) << what;
    EXPECT_EQ(bits(general->max_lon), bits(fast->max_lon)) << what;
  }
}

// Loads content both ways, under both line rules.
void expect_same_loads(TempRoot& root, const std::string& content, const std::string& what) {
  root.mkdirs("/mnt/sdcard/selvaro/tracks");
  root.write_file(kFile, content);
  const std::string path = root.path(kFile);
  for (TrackLines lines : {TrackLines::kAny, TrackLines::kWholeOnly}) {
    ListPtr fast(track_list_create());
    track_list_load(fast.get(), path.c_str(), lines);
    ListPtr general = load_general(path, lines);
    expect_same_lists(general.get(), fast.get(),
                      what + (lines == TrackLines::kAny ? " (any line)" : " (records only)"));
  }
}

std::string digits(std::mt19937& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
  return s;
}

// An angle text: integer digits, maybe a fraction of 0-10 decimals.
std::string angle_text(std::mt19937& rng, int integer_digits) {
  std::string s = digits(rng, integer_digits);
  switch (rng() % 8) {
    case 0: return s;
    case 1: return s + ".";
    default: return s + "." + digits(rng, static_cast<int>(rng() % 11));
  }
}

std::string altitude_text(std::mt19937& rng) {
  static const char* const kOdd[] = {"",     "-0.0", "+5",  " 12",  "1e3", "inf", "nan", "-",
                                     ".",    ".5",   "5.",  "0x1p3", "12a", "-.5", "00012.50",
                                     "123456789", "1234567890", "0.00001", "99999.9999"};
  switch (rng() % 4) {
    case 0: return kOdd[rng() % (sizeof kOdd / sizeof *kOdd)];
    case 1: return (rng() % 2 ? "-" : "") + digits(rng, 1 + rng() % 5);
    default:
      return (rng() % 5 == 0 ? "-" : "") + digits(rng, 1 + rng() % 5) + "." +
             digits(rng, 1 + rng() % 4);
  }
}

std::string record(const std::string& lat, const std::string& ns, const std::string& lon,
                   const std::string& ew, const std::string& alt) {
  return "134507.000," + lat + "," + ns + "," + lon + "," + ew + ",1,07,1.2," + alt +
         ",M,48.0,M,A,12.0,045.5,150607,2.5\n";
}

}  // namespace

// The integer forms of strtof and of the seconds' division, on their own:
// a wrong rounding here shows as one ulp in a point.
TEST(TrackNumbers, MatchTheFloatArithmetic) {
  std::mt19937 rng(14);
  for (int i = 0; i < 200000; ++i) {
    const uint32_t m = (rng() & 0xffffff) | (i % 3 == 0 ? 0x800000 : 0);
    const int e = -static_cast<int>(rng() % 40) + 6;
    const float sec = std::ldexp(static_cast<float>(m), e);
    ASSERT_EQ(bits(seconds_to_degrees(m, e)), bits(static_cast<double>(sec) / 3600.0))
        << m << " * 2^" << e;
  }
  for (int i = 0; i < 200000; ++i) {
    const std::string text = i % 2 ? altitude_text(rng) : digits(rng, rng() % 6) + "." +
                                                             digits(rng, rng() % 5);
    float value = 0;
    if (decimal_text_float(text.data(), text.data() + text.size(), &value)) {
      ASSERT_EQ(bits(value), bits(std::strtof(text.c_str(), nullptr))) << '"' << text << '"';
    }
  }
  // Every angle the general reader turns into degrees.
  for (int i = 0; i < 200000; ++i) {
    const std::string text = angle_text(rng, 1 + static_cast<int>(rng() % 7));
    for (bool negative : {false, true}) {
      AngleReader reader;
      double fast = 0;
      if (!reader.degrees(text.data(), text.data() + text.size(), negative, &fast)) continue;
      int32_t deg, min;
      float sec;
      ASSERT_EQ(read_nmea_angle(text.c_str(), &deg, &min, &sec), 0);
      ASSERT_EQ(bits(fast), bits(dms_to_degrees(deg, min, sec, negative ? -1 : 0)))
          << '"' << text << '"';
    }
  }
}

TEST(TrackLoadExact, GeneratedTracks) {
  TempRoot root;
  std::mt19937 rng(1414);
  // Receiver lines anywhere on the globe, with every fraction length.
  std::string random_lines;
  for (int i = 0; i < 20000; ++i) {
    random_lines += record(angle_text(rng, 4), rng() % 2 ? "N" : "S", angle_text(rng, 5),
                           rng() % 2 ? "E" : "W", altitude_text(rng));
  }
  expect_same_loads(root, random_lines, "random receiver lines");

  // A long walk, as the daemon records it: the kept degrees and minutes
  // change along it, and the file spans many reads.
  std::string walk;
  char line[200];
  for (int i = 0; i < 60000; ++i) {
    const double lat = 45.5 + 0.05 * std::sin(i * 0.0001), lon = 7.5 + 0.07 * std::cos(i * 0.00013);
    const int dlat = static_cast<int>(lat), dlon = static_cast<int>(lon);
    std::snprintf(line, sizeof line,
                  "%02d%02d%02d.000,%02d%07.4f,N,%03d%07.4f,E,1,08,0.9,%.1f,M,48.0,M,A,2.5,"
                  "045.0,150607,\n",
                  i / 3600 % 24, i / 60 % 60, i % 60, dlat, (lat - dlat) * 60, dlon,
                  (lon - dlon) * 60, 1200 + 300 * std::sin(i * 0.001));
    walk += line;
  }
  expect_same_loads(root, walk, "long walk");

  // Near 0 and 180 degrees, small integer parts, ties of the decimal
  // rounding (x.125 with few float bits below the point).
  std::string edges;
  for (const char* lat : {"0000.0000", "0000.5", "0001.0000001", "0000001.125", "0059.9999999",
                          "9000.0000", "8960.000000", "0001", "1.", "4530.125", "2048.00048828125"}) {
    for (const char* lon : {"00000.0000", "18000.0000", "00000.0001", "17959.99999",
                            "16383.99999999", "04194.3035", "4194303.5", "4194304.5"}) {
      edges += record(lat, "S", lon, "W", "-0.0");
    }
  }
  expect_same_loads(root, edges, "edges");

  // Hostile lines: cut, glued, zero bytes, CR, checksums, fields past 19
  // characters, blanks and signs, lines of 998 to 1001 bytes, none at the end.
  const std::string good = record("4530.1234", "N", "00730.5000", "E", "1234.6");
  std::vector<std::string> hostile = {
      good.substr(0, 50) + "\n",
      good.substr(0, 60) + good.substr(20),
      good.substr(0, 30) + std::string(12, '\0') + good,
      "134507.000,4530.1234,N,00730.5000,E\r,1,07\n",
      "134507.000,4530.1234*N,00730.5000,E,1,07,1.2,12,M\n",
      record("4530.12345678901234567890", "N", "00730.5", "E", "1"),
      record("4530.1234", "North", "00730.5", "East", "12345678901234567890"),
      record(" 4530.1", "N", "-00730.5", "E", " -1"),
      record("+4530.1", "N", "00730.5", "E", "1.5e2"),
      record("45a30", "N", "00730.5", "e", "1"),
      ",4530.0000,N,00730.0000,E\n",
      ",4531.0000,N,00731.0000,E,1,08,1.0,900\n",
      ",,,,,,,,,,,,,,,,\n",
      std::string(2000, ',') + "\n",
      good.substr(0, good.size() - 1) + ",,,,\n",
  };
  for (size_t length = 996; length <= 1002; ++length) {
    std::string l = good.substr(0, good.size() - 1);
    l += std::string(length - l.size(), 'x');
    hostile.push_back(l + "\n");
  }
  std::string all;
  for (const std::string& h : hostile) {
    expect_same_loads(root, h, "hostile " + h.substr(0, 60));
    expect_same_loads(root, h.substr(0, h.size() - 1), "hostile, no newline " + h.substr(0, 60));
    all += h + good;
  }
  expect_same_loads(root, all, "hostile lines between good ones");

  // Random bytes from the characters that matter, in lines of any length.
  std::string noise;
  const char kChars[] = "0123456789.,,,,NSEWM-+ \r*\n\n\n\0x";
  for (int i = 0; i < 200000; ++i) noise += kChars[rng() % (sizeof kChars - 1)];
  expect_same_loads(root, noise, "noise");
}

// Every byte value at every offset of the loader's words: a torn record
// (cut by a power loss) glued by one stale byte to a whole one. Only a
// newline ends a line, so the glued line is one line, refused as a record,
// and a byte of 0x80 or above must not read as one.
TEST(TrackLoadExact, EveryByteAtEveryOffsetOfAWord) {
  TempRoot root;
  const std::string good = record("4530.1234", "N", "00730.5000", "E", "1234.6");
  for (int value = 0; value < 256; ++value) {
    if (value == '\n') continue;
    for (size_t offset = 0; offset < 4; ++offset) {
      // The byte at file offset 40 + offset: each place in a word of the
      // loader's (aligned) buffer.
      expect_same_loads(root, good.substr(0, 40 + offset) + static_cast<char>(value) + good,
                        "byte " + std::to_string(value) + " at " + std::to_string(offset));
    }
  }
}

// The daemon's records of every real receiver capture: each loads alike,
// and no record with a position is refused by the record rule, except where
// the receiver's own output was spliced or cut.
TEST(TrackLoadExact, RealCaptures) {
  TempRoot root;
  const char* kCaptures[] = {
      "nmea/ashtech-ac12_binary-payload-in-pashr-lines.log",
      "nmea/bu303-sirf2_sirf-binary-only_walking.log",
      "nmea/ch-4711_glonass-mouse_gp-gn-gl-talkers_fix-loss.log",
      "nmea/garmin-geko201_demo-mode_rmc-V_gga-quality-8_moving.log",
      "nmea/gps-320fw_coldboot_nul-bytes_spliced-lines_bad-checksums.log",
      "nmea/mtk-3301_powerup_89deg60min-placeholder_1980-dates.log",
      "nmea/quectel-eg25-g_multi-gnss_nofix-then-moving_negative-altitude.log",
      "nmea/telit-sl869_sydney-southern-hemisphere_nofix-then-moving.log",
  };
  long positions = 0;
  long accepted = 0;
  for (const char* capture : kCaptures) {
    std::FILE* f = std::fopen(test_data(capture).c_str(), "rb");
    ASSERT_NE(f, nullptr) << capture;
    std::string track;
    std::vector<std::pair<std::string, bool>> records;  // the line, with a position
    testing::internal::CaptureStdout();
    for (int cycle = 0; cycle < 1000 && !std::feof(f); ++cycle) {
      FixRecord r;
      parse_nmea_stream(f, r);
      char text[kFixLineMax + 2];
      fix_line_text(r, text, sizeof text);
      track += text;
      Position pos;
      pos.set_from_fix(r.latitude, r.lat_hemisphere, r.longitude, r.lon_hemisphere);
      records.emplace_back(text, pos.valid != 0);
    }
    testing::internal::GetCapturedStdout();  // the daemon's messages
    std::fclose(f);
    for (const auto& [text, has_position] : records) {
      if (!has_position) continue;
      ++positions;
      // Refused: a cut RMC spliced into a GGA (longitude "4"), and one
      // receiver's cold-start longitude of six whole digits (000000.0000,
      // fix quality 0: no figure would count it). Other cold-start no-fix
      // records (0000.0000,N,00000.0000,E without altitude) are records the
      // daemon wrote: points, which no trip figure counts.
      const bool spliced = text.find(",N,4,") != std::string::npos ||
                           text.find(",000000.0000,") != std::string::npos;
      EXPECT_EQ(fix_text_is_recorded(text.c_str()), !spliced) << capture << ": " << text;
      accepted += !spliced;
    }
    expect_same_loads(root, track, capture);
  }
  EXPECT_GT(accepted, positions * 3 / 4) << positions;
}

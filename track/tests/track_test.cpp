#include "track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "nmea.h"
#include "temp_root.h"
#include "track_fixtures.h"
#include "track_files.h"
#include "trip_stats.h"

namespace {


}  // namespace

TEST(TrackList, AppendsInOrderWithBoundsAndMargin) {
  ListPtr list = new_list();
  EXPECT_EQ(list->head, nullptr);
  EXPECT_EQ(list->tail_link, &list->head);
  EXPECT_EQ(list->has_points, 0);

  track_list_add_fix(list.get(), fix_of(line("4530.0000", "N", "00730.0000", "E", "500")));
  ASSERT_NE(list->head, nullptr);
  EXPECT_EQ(list->tail_link, &list->head->next);
  EXPECT_DOUBLE_EQ(list->head->lat, 45.5);
  EXPECT_DOUBLE_EQ(list->head->lon, 7.5);
  EXPECT_FLOAT_EQ(list->head->altitude, 500.0f);
  EXPECT_DOUBLE_EQ(list->min_lon, 7.5 - 0.0001);
  EXPECT_DOUBLE_EQ(list->max_lat, 45.5 + 0.0001);

  // South and west, an empty altitude: a point without altitude.
  track_list_add_fix(list.get(), fix_of(line("3355.0000", "S", "00730.0300", "W", "")));
  TrackPoint* second = list->head->next;
  ASSERT_NE(second, nullptr);
  EXPECT_NEAR(second->lat, -33.916667, 1e-6);
  EXPECT_NEAR(second->lon, -7.5005, 1e-6);
  EXPECT_FALSE(track_point_has_altitude(*second));
  EXPECT_TRUE(track_point_has_altitude(*list->head));
  EXPECT_DOUBLE_EQ(list->min_lon, second->lon);
  EXPECT_DOUBLE_EQ(list->min_lat, second->lat);
  // Sides no later point passed keep the first point's margin.
  EXPECT_DOUBLE_EQ(list->max_lon, 7.5 + 0.0001);
  EXPECT_DOUBLE_EQ(list->max_lat, 45.5 + 0.0001);
}

TEST(TrackList, ManyPointsKeepTheirOrder) {
  ListPtr list = new_list();
  const int n = 20000;  // several storage blocks
  for (int i = 0; i < n; ++i) {
    char alt[16];
    std::snprintf(alt, sizeof alt, "%d", i);
    track_list_add_fix(list.get(), fix_of(line("4530.0000", "N", "00730.0000", "E", alt)));
  }
  EXPECT_EQ(track_list_count(list.get()), n);
  int i = 0;
  const TrackPoint* last = nullptr;
  for (const TrackPoint* p = list->head; p != nullptr; p = p->next, ++i) {
    ASSERT_EQ(p->altitude, static_cast<float>(i));
    last = p;
  }
  EXPECT_EQ(list->tail_link, &last->next);
}

TEST(TrackList, LoadSkipsLinesWithoutAPosition) {
  TempRoot root;
  const char* file = "/mnt/sdcard/selvaro/tracks/current.svt";
  root.mkdirs("/mnt/sdcard/selvaro/tracks");
  struct Case {
    std::string content;
    long points;
  };
  const Case cases[] = {
      {line("", "N", "00730.0000", "E") + line("", "", "", "", ""), 0},
      {",,,,,,,,,,,,,,,,\n\n", 0},  // the daemon's empty batch lines
      {line("4530.0000", "X", "00730.0000", "E") + line("4530.0000", "n", "00730.0000", "E"), 0},
      {line("4530.0000", "N", "00730.0000", "e"), 0},
      {line("4530.0000", "N", "00730.0000", "E") + line("", "N", "", "E") +
           line("4531.0000", "N", "00731.0000", "E") + "4532.0000,N,0073",  // cut last line
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    root.write_file(file, c.content);
    ListPtr list = new_list();
    track_list_load(list.get(), root.path(file).c_str());
    EXPECT_EQ(track_list_count(list.get()), c.points);
    EXPECT_EQ(list->has_points, c.points > 0 ? 1 : 0);
  }
}

// A line cut by power loss keeps a parsable position, and its altitude
// "1234.5" cut to "12" must not become a point at 12 m.
TEST(TrackList, LoadSkipsLinesCutShort) {
  TempRoot root;
  const char* file = "/mnt/sdcard/selvaro/tracks/current.svt";
  root.mkdirs("/mnt/sdcard/selvaro/tracks");
  const std::string whole = line("4530.0000", "N", "00730.0000", "E");
  const std::string cut = whole.substr(0, whole.find("1234.5") + 2);
  const std::string padded = cut + std::string(40, '\0');  // a cut the card filled with zeros
  // The daemon starts its next batch on a new line after a cut.
  root.write_file(file, whole + cut + "\n" + whole + padded + "\n" + whole + cut);
  ListPtr list = new_list();
  track_list_load(list.get(), root.path(file).c_str(), TrackLines::kWholeOnly);
  ASSERT_EQ(track_list_count(list.get()), 3);
  for (const TrackPoint* p = list->head; p != nullptr; p = p->next) EXPECT_EQ(p->altitude, 1234.5f);
}

// Power lost during an append can leave a torn record whose file then
// holds stale bytes of an older track from the same place on the card: the
// glued line has sixteen commas or more, but not the daemon's record shape.
TEST(TrackList, RecordedTrackRefusesTornRecordsGluedToStaleBytes) {
  TempRoot root;
  const char* file = "/mnt/sdcard/selvaro/tracks/current.svt";
  root.mkdirs("/mnt/sdcard/selvaro/tracks");
  const std::string a = line("4530.1234", "N", "00730.5000", "E", "1234.6");
  const std::string b = line("4530.2234", "N", "00730.6000", "E", "1236.0");
  // The older track, elsewhere, as the card held it.
  const std::string old_track = line("4410.0000", "N", "00805.5000", "E", "305.0") +
                                line("4410.0010", "N", "00805.5010", "E", "3305.0");
  struct Glued {
    std::string torn;   // the new record as far as it reached the card
    size_t stale_from;  // where the older track's bytes take over
  } glued[] = {
      {b.substr(0, b.find("00730") + 3), old_track.find("5.5000")},     // longitude "0005.5000,..."
      {b.substr(0, b.find("1236") + 3), old_track.find("805.5") + 1},   // altitude "12305.5000"
      {b.substr(0, b.find(",M,") + 1), old_track.find("1,07")},         // a field short
      {b.substr(0, b.find("150607")), old_track.find("3305.0") + 1},    // date "305.0", unit "M"
      {b.substr(0, 20), old_track.find("4410.0010") + 4},               // latitude "4530.1234.0010"
  };
  for (const Glued& g : glued) {
    const std::string stale = old_track.substr(g.stale_from);
    SCOPED_TRACE(g.torn + stale);
    // Before the glued line a whole record, after it the daemon's next
    // batch: the whole lines of the stale tail are records of their own.
    root.write_file(file, a + g.torn + stale + a);
    ListPtr list = new_list();
    track_list_load(list.get(), root.path(file).c_str(), TrackLines::kWholeOnly);
    ListPtr whole = new_list();
    track_list_add_fix(whole.get(), fix_of(a));
    const size_t old_lines = static_cast<size_t>(std::count(stale.begin(), stale.end(), '\n')) - 1;
    for (size_t i = 0, at = stale.find('\n') + 1; i < old_lines; ++i) {
      const size_t next = stale.find('\n', at) + 1;
      track_list_add_fix(whole.get(), fix_of(stale.substr(at, next - at)));
      at = next;
    }
    track_list_add_fix(whole.get(), fix_of(a));
    ASSERT_EQ(track_list_count(list.get()), track_list_count(whole.get()));
    for (const TrackPoint *p = list->head, *q = whole->head; p != nullptr; p = p->next, q = q->next) {
      EXPECT_EQ(p->lat, q->lat);
      EXPECT_EQ(p->lon, q->lon);
      EXPECT_EQ(p->altitude, q->altitude);
    }
    // The reference track keeps its forgiving reading: the glued line is a
    // point there.
    ListPtr any = new_list();
    track_list_load(any.get(), root.path(file).c_str(), TrackLines::kAny);
    EXPECT_EQ(track_list_count(any.get()), track_list_count(whole.get()) + 1);
  }
}

// A reference track written by hand may stop after the position: every
// line whose position parses is a point there.
TEST(TrackList, ReferenceLinesMayStopAfterThePosition) {
  TempRoot root;
  const char* file = "/mnt/sdcard/selvaro/tracks/reference.svt";
  root.mkdirs("/mnt/sdcard/selvaro/tracks");
  root.write_file(file, ",4530.0000,N,00730.0000,E\n,4531.0000,N,00731.0000,E,1,08,1.0,900\n");
  ListPtr list = new_list();
  track_list_load(list.get(), root.path(file).c_str());
  ASSERT_EQ(track_list_count(list.get()), 2);
  EXPECT_FALSE(track_point_has_altitude(*list->head));
  EXPECT_EQ(list->head->next->altitude, 900.0f);
  ListPtr recorded = new_list();
  track_list_load(recorded.get(), root.path(file).c_str(), TrackLines::kWholeOnly);
  EXPECT_EQ(track_list_count(recorded.get()), 0);
}

TEST(TrackList, MissingFileLeavesTheListAsItWas) {
  TempRoot root;
  ListPtr list = new_list();
  add(list.get(), 45.5, 7.5);
  track_list_load(list.get(), root.path("/mnt/sdcard/selvaro/tracks/none.svt").c_str());
  EXPECT_EQ(track_list_count(list.get()), 1);
  ListPtr empty = new_list();
  track_list_load(empty.get(), root.path("/mnt/sdcard/selvaro/tracks/none.svt").c_str());
  EXPECT_EQ(empty->head, nullptr);
  EXPECT_EQ(empty->has_points, 0);
}

// Every kind of fix the daemon records loads as a point from the names of
// its recordings, in any case; the figures skip the altitude it lacks and
// the fixes the receiver marked invalid.
TEST(TrackList, EveryRecordTheDaemonWritesLoads) {
  struct Kind {
    const char* what;
    const char* rmc;
    const char* gga;
    bool counts;  // in the trip figures
  };
  const Kind kinds[] = {
      {"3D", "$GPRMC,101500.000,A,4530.0000,N,00730.0000,E,2.1,0.0,150626,,*00",
       "$GPGGA,101500.000,4530.0000,N,00730.0000,E,1,08,1.0,1200.5,M,48.0,M,,*00", true},
      {"2D, empty altitude and unit", "$GPRMC,101503,A,4530.0020,N,00730.0000,E,2.1,0.0,150626,,*00",
       "$GPGGA,101503,4530.0020,N,00730.0000,E,1,03,2.5,,,,,,*00", true},
      {"2D, empty altitude in M", "$GPRMC,101506,A,4530.0040,N,00730.0000,E,2.1,0.0,150626,,*00",
       "$GPGGA,101506,4530.0040,N,00730.0000,E,1,03,2.5,,M,,M,,*00", true},
      {"below sea level, south-west", "$GPRMC,101509,A,3340.0000,S,07000.0000,W,0.0,0.0,150626,,*00",
       "$GPGGA,101509,3340.0000,S,07000.0000,W,2,09,0.9,-29.8,M,-5.0,M,,*00", true},
      {"status V", "$GPRMC,101512,V,4530.0000,N,00730.0000,E,0.0,0.0,150626,,*00",
       "$GPGGA,101512,4530.0000,N,00730.0000,E,1,00,99.9,1200.0,M,48.0,M,,*00", false},
      {"quality 0", "$GPRMC,101515,A,8960.0000,N,00000.0000,E,0.0,0.0,060180,,*00",
       "$GPGGA,101515,8960.0000,N,00000.0000,E,0,00,,,,,,,*00", false},
  };
  TempRoot root;
  std::string track;
  long counted = 0;
  for (const Kind& k : kinds) {
    const std::string feed = std::string(k.rmc) + "\r\n" + k.gga + "\r\n";
    std::FILE* f = fmemopen(const_cast<char*>(feed.data()), feed.size(), "r");
    FixRecord r;
    parse_nmea_stream(f, r);
    std::fclose(f);
    char line[kFixLineMax + 2];
    fix_line_text(r, line, sizeof line);
    EXPECT_TRUE(fix_text_is_recorded(line)) << k.what << ": " << line;
    track += line;
    counted += k.counts;
  }
  const long records = static_cast<long>(std::size(kinds));
  for (const char* name : {"/current.svt", "/past-1.svt", "/CURRENT.SVT", "/Past-2.SVT"}) {
    SCOPED_TRACE(name);
    root.write_file(name, track);
    TripStats stats;
    TrackList* list = track_list_create();
    list->trip = &stats;
    const std::string path = root.path(name);
    track_list_load(list, path.c_str(),
                    svt_is_recorded_track(path) ? TrackLines::kWholeOnly : TrackLines::kAny);
    EXPECT_EQ(track_list_count(list), records);
    track_list_destroy(list);
    EXPECT_EQ(stats.points, counted);
    // The 2D fixes give no altitude: not the lowest point at 0 m.
    EXPECT_FLOAT_EQ(stats.lowest_m, -29.8f);
    EXPECT_FLOAT_EQ(stats.highest_m, 1200.5f);
  }
}

namespace {

std::string record(const char* time, const char* lat_minutes, const char* date,
                   const char* altitude = "1200.0") {
  return std::string(time) + ",45" + lat_minutes + ",N,00730.0000,E,1,08,1.0," + altitude +
         ",M,48.0,M,A,2.3,0.0," + date + ",\n";
}

struct Loaded {
  long points;
  TripStats stats;
};

Loaded load_recorded(const TempRoot& root, const std::string& text) {
  root.write_file("/current.svt", text);
  Loaded out{0, {}};
  TrackList* list = track_list_create();
  list->trip = &out.stats;
  track_list_load(list, root.path("/current.svt").c_str(), TrackLines::kWholeOnly);
  out.points = track_list_count(list);
  track_list_destroy(list);
  // The trip screen's follower takes in the same records.
  TrackFollower follower;
  TripStats followed;
  track_trip_follow(follower, followed, root.path("/current.svt").c_str());
  EXPECT_EQ(followed.points, out.stats.points);
  EXPECT_EQ(followed.distance_um, out.stats.distance_um);
  return out;
}

}  // namespace

// After a power cut, FAT can leave an older, deleted track's bytes behind
// the last append: they are not the hiker's points. The hiker's own
// records all stay, also across midnight, a resumed recording and a
// replay started again.
TEST(TrackList, RecordedTrackLeavesAnOlderDaysTailOut) {
  TempRoot root;
  std::string today;
  for (int i = 0; i < 10; ++i) {
    char time[16], lat[16];
    std::snprintf(time, sizeof time, "1400%02d", i * 3);
    std::snprintf(lat, sizeof lat, "30.%04d", 20 * i);
    today += record(time, lat, "170626");
  }
  // An older track of the same receiver, a day in May, 30 km away.
  std::string older;
  for (int i = 0; i < 5; ++i) {
    char time[16], lat[16];
    std::snprintf(time, sizeof time, "0915%02d", i * 3);
    std::snprintf(lat, sizeof lat, "14.%04d", 20 * i);
    older += record(time, lat, "210526", "870.0");
  }
  // Cut inside the latitude of the next record, continued by the same field
  // of an older record: the record's shape.
  const std::string next = record("140030", "30.0200", "170626");
  const std::string glued = next.substr(0, 12) + older.substr(older.find('\n') + 1 + 12);
  ASSERT_TRUE(fix_text_is_recorded(glued.c_str())) << glued;
  struct Case {
    const char* what;
    std::string text;
    long points;
  };
  const Case cases[] = {
      {"today's records", today, 10},
      {"a run of another day's records after a cut", today + older, 10},
      {"a glued record and the older records after it", today + glued, 10},
      {"the daemon appending again after the stale tail",
       today + glued + record("141000", "30.9000", "170626"), 11},
      {"a recording resumed after a gap", today + record("160000", "31.0000", "170626"), 11},
      {"past midnight", today + record("000003", "30.2000", "180626"), 11},
      {"a replay started again, the same day",
       today + record("120000", "30.0000", "170626") + record("120003", "30.0020", "170626"), 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Loaded l = load_recorded(root, c.text);
    EXPECT_EQ(l.points, c.points);
    EXPECT_EQ(l.stats.points, c.points);
    EXPECT_FLOAT_EQ(l.stats.lowest_m, 1200.0f);  // nothing of May's 870 m
  }
}

// Whoever keeps something per point tells a list by its generation: new for
// every list, even one at a freed list's address, and for every cut; only
// appends keep it.
TEST(TrackList, GenerationChangesWhenPointsLeaveOrTheListIsNew) {
  ListPtr list = new_list();
  const uint64_t first = list->generation;
  add(list.get(), 45.5, 7.5);
  add(list.get(), 45.6, 7.6);
  EXPECT_EQ(list->generation, first);
  track_list_cut_after(list.get(), list->head);
  const uint64_t cut = list->generation;
  EXPECT_NE(cut, first);
  add(list.get(), 45.7, 7.7);
  EXPECT_EQ(list->generation, cut);
  track_list_cut_after(list.get(), nullptr);
  EXPECT_NE(list->generation, cut);
  std::vector<uint64_t> seen{first, cut, list->generation};
  list.reset();
  for (int i = 0; i < 3; ++i) {
    ListPtr again = new_list();  // often at the freed address
    EXPECT_EQ(std::count(seen.begin(), seen.end(), again->generation), 0);
    seen.push_back(again->generation);
  }
}

// Bounds in every quadrant, on both zeros and on the date line: the
// smallest and largest of each axis as the double comparison finds them.
TEST(TrackList, BoundsInEveryQuadrant) {
  // Degrees and minutes texts; a hemisphere letter gives the sign.
  const char* const lats[] = {"0000.0000", "0000.0060", "4530.0000", "8959.9999"};
  const char* const lons[] = {"00000.0000", "00000.0060", "00730.0000", "17959.9940", "18000.0000"};
  for (const char* ns : {"N", "S"}) {
    for (const char* ew : {"E", "W"}) {
      for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 5; ++b) {
          SCOPED_TRACE(std::string(lats[a]) + ns + " " + lons[b] + ew);
          // The corner first (its bounds get the margin), then two others.
          ListPtr list = new_list();
          for (int k : {0, 1, 3}) {
            track_list_add_fix(list.get(), fix_of(line(lats[(a + k) % 4], ns, lons[(b + 2 * k) % 5], ew)));
          }
          std::vector<double> la, lo;
          for (const TrackPoint* p = list->head; p != nullptr; p = p->next) {
            la.push_back(p->lat);
            lo.push_back(p->lon);
          }
          ASSERT_EQ(la.size(), 3u);
          EXPECT_EQ(list->min_lat, std::min(*std::min_element(la.begin(), la.end()), la[0] - 0.0001));
          EXPECT_EQ(list->max_lat, std::max(*std::max_element(la.begin(), la.end()), la[0] + 0.0001));
          EXPECT_EQ(list->min_lon, std::min(*std::min_element(lo.begin(), lo.end()), lo[0] - 0.0001));
          EXPECT_EQ(list->max_lon, std::max(*std::max_element(lo.begin(), lo.end()), lo[0] + 0.0001));
        }
      }
    }
  }
}

// The tracks' compact copies against the text they stand for: after every
// change a hiker, a computer or the daemon makes to a track (and to the
// copy), a load through the copy gives the points and trip figures a load
// of the text gives, bit for bit.
#include "track_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>

#include "temp_root.h"
#include "same_figures.h"
#include "track_fixtures.h"

namespace {

const char kTrack[] = "/mnt/sdcard/selvaro/tracks/track.svt";
const char kCache[] = "/mnt/sdcard/selvaro/tracks/track.cache";

// Records of a walk as the daemon writes them, from record first on; crossing
// the equator and the prime meridian (a sign flips every bit), over midnight
// into the next day, now and then a line of another shape.
std::string walk(int first, int count, int seed = 0) {
  std::string text;
  char buf[160];
  for (int i = first; i < first + count; ++i) {
    const int t = i * 7 + seed + 80000;  // past midnight after 914 records
    const int s = t % 86400;
    const double lat = 0.02 - i * 0.00001 + seed * 0.001;  // degrees
    const double lon = -0.01 + i * 0.000013;
    const double alat = lat < 0 ? -lat : lat, alon = lon < 0 ? -lon : lon;
    std::snprintf(buf, sizeof buf,
                  "%02d%02d%02d.000,%02d%07.4f,%c,%03d%07.4f,%c,1,08,0.9,%.1f,M,48.0,M,A,%.1f,045.0,%02d0607,\n",
                  s / 3600, s / 60 % 60, s % 60, static_cast<int>(alat),
                  (alat - static_cast<int>(alat)) * 60, lat < 0 ? 'S' : 'N', static_cast<int>(alon),
                  (alon - static_cast<int>(alon)) * 60, lon < 0 ? 'W' : 'E',
                  1200 + (i % 977) * 0.3 - (i % 13) * 1.1, (i % 5) * 0.6,
                  10 + t / 86400);
    text += buf;
    if (i % 1000 == 999) text += "garbage,that,is,no,record\n";
  }
  return text;
}

void set_mtime(const std::string& path, time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct Loaded {
  ListPtr list = new_list();
  TripStats trip;
  TrackFollower follower;
  TrackCacheNote note;
};

// Loads the file through the copy and checks it against the text's own
// load (and, for a recorded track, a fresh follower's figures).
Loaded load_and_compare(const TempRoot& root, TrackLines lines) {
  const std::string path = root.path(kTrack);
  const bool recorded = lines == TrackLines::kWholeOnly;
  Loaded got;
  track_cache_load(got.list.get(), path.c_str(), root.path(kCache).c_str(), lines,
                   recorded ? &got.follower : nullptr, recorded ? &got.trip : nullptr, &got.note);
  ListPtr text = new_list();
  track_list_load(text.get(), path.c_str(), lines);
  EXPECT_EQ(track_list_count(got.list.get()), track_list_count(text.get()));
  EXPECT_EQ(got.list->has_points, text->has_points);
  if (text->has_points) {
    const double a[] = {got.list->min_lon, got.list->max_lon, got.list->min_lat, got.list->max_lat};
    const double b[] = {text->min_lon, text->max_lon, text->min_lat, text->max_lat};
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
  }
  long differ = 0;
  for (const TrackPoint *p = got.list->head, *q = text->head; p != nullptr && q != nullptr;
       p = p->next, q = q->next) {
    differ += std::memcmp(&p->lon, &q->lon, sizeof(double)) != 0 ||
              std::memcmp(&p->lat, &q->lat, sizeof(double)) != 0 ||
              std::memcmp(&p->altitude, &q->altitude, sizeof(float)) != 0;
  }
  EXPECT_EQ(differ, 0);
  if (recorded) {
    TripStats trip;
    TrackFollower follower;
    track_trip_follow(follower, trip, path.c_str());
    expect_same_figures(got.trip, trip);
    EXPECT_EQ(got.follower.offset, follower.offset);
    EXPECT_EQ(got.follower.days.last, follower.days.last);
    EXPECT_EQ(got.follower.inode, follower.inode);
  }
  return got;
}

// Writes the track as a file last changed a minute ago, loads it once and
// writes its copy.
void start_with(const TempRoot& root, const std::string& text, TrackLines lines) {
  root.mkdirs("/mnt/sdcard/selvaro/tracks");
  root.write_file(kTrack, text);
  set_mtime(root.path(kTrack), std::time(nullptr) - 60);
  Loaded first = load_and_compare(root, lines);
  ASSERT_FALSE(first.note.used);
  ASSERT_TRUE(first.note.store);
  ASSERT_TRUE(track_cache_store(first.list.get(), first.note, root.path(kCache).c_str()));
  ASSERT_FALSE(root.exists(std::string(kCache) + ".new"));
  Loaded again = load_and_compare(root, lines);
  ASSERT_TRUE(again.note.used);
  EXPECT_EQ(again.note.text_bytes, 0);
  EXPECT_FALSE(again.note.store);
}

struct Change {
  const char* what;
  std::function<void(const TempRoot&, const std::string& text)> apply;
  bool reference_uses_copy;  // a reference track (any lines) may still use it
  bool recorded_uses_copy;   // the recorded track (appends only) may
};

void keep_mtime(const TempRoot& root, const std::function<void()>& change) {
  struct stat st;
  ASSERT_EQ(stat(root.path(kTrack).c_str(), &st), 0);
  change();
  set_mtime(root.path(kTrack), st.st_mtim.tv_sec);
}

const Change kChanges[] = {
    {"nothing", [](const TempRoot&, const std::string&) {}, true, true},
    {"records appended",
     [](const TempRoot& root, const std::string& text) {
       root.write_file(kTrack, text + walk(5000, 1500));
     },
     false, true},
    {"a record appended halfway",
     [](const TempRoot& root, const std::string& text) {
       root.write_file(kTrack, text + walk(5000, 1).substr(0, 40));
     },
     false, true},
    {"cut short at a line end",
     [](const TempRoot& root, const std::string& text) {
       root.write_file(kTrack, text.substr(0, text.find('\n', text.size() / 2) + 1));
     },
     false, false},
    {"cut short mid-line, same time",
     [](const TempRoot& root, const std::string& text) {
       keep_mtime(root, [&] { root.write_file(kTrack, text.substr(0, text.size() - 30)); });
     },
     false, false},
    {"another walk of the same size, same time",
     [](const TempRoot& root, const std::string& text) {
       std::string other = walk(0, 5000, 17);
       other.resize(text.size(), '\n');
       keep_mtime(root, [&] { root.write_file(kTrack, other); });
     },
     false, false},
    {"Reset: a new walk grown past the old one",
     [](const TempRoot& root, const std::string& text) {
       std::string other = walk(0, 5000, 17) + walk(5000, 100, 17);
       ASSERT_GT(other.size(), text.size());
       keep_mtime(root, [&] { root.write_file(kTrack, other); });
     },
     false, false},
    {"one digit changed in the middle, new time",
     [](const TempRoot& root, const std::string& text) {
       std::string edited = text;
       const size_t at = edited.find(",E,", edited.size() / 2 + 1000) - 1;
       edited[at] = edited[at] == '1' ? '2' : '1';
       root.write_file(kTrack, edited);
     },
     false, true},  // the recorded track is only appended to (see below)
    {"touched",
     [](const TempRoot& root, const std::string&) { set_mtime(root.path(kTrack), std::time(nullptr) - 30); },
     false, true},
    {"removed", [](const TempRoot& root, const std::string&) { unlink(root.path(kTrack).c_str()); },
     false, false},
    {"copy removed", [](const TempRoot& root, const std::string&) { unlink(root.path(kCache).c_str()); },
     false, false},
};

TEST(TrackCache, EveryChangeToTheTrackLoadsAsTheText) {
  const std::string text = walk(0, 5000);
  ASSERT_GT(text.size(), 256u * 1024 + 8192);  // a sample between the edges
  for (TrackLines lines : {TrackLines::kAny, TrackLines::kWholeOnly}) {
    const bool recorded = lines == TrackLines::kWholeOnly;
    for (const Change& change : kChanges) {
      // A digit changed amid the daemon's records is a change it never
      // makes; the copy would keep the old digit (docs/developer.md).
      if (recorded && std::strstr(change.what, "digit") != nullptr) continue;
      SCOPED_TRACE(std::string(recorded ? "recorded: " : "reference: ") + change.what);
      TempRoot root;
      start_with(root, text, lines);
      change.apply(root, text);
      const Loaded got = load_and_compare(root, lines);
      EXPECT_EQ(got.note.used, recorded ? change.recorded_uses_copy : change.reference_uses_copy);
    }
  }
}

TEST(TrackCache, ARecordedTrackGrownFarRenewsItsCopy) {
  TempRoot root;
  const std::string text = walk(0, 3000);
  start_with(root, text, TrackLines::kWholeOnly);
  root.write_file(kTrack, text + walk(3000, 2000));
  Loaded grown = load_and_compare(root, TrackLines::kWholeOnly);
  ASSERT_TRUE(grown.note.used);
  ASSERT_TRUE(grown.note.store);
  // A fix the loop added after the load is no line of the file.
  track_list_add_fix(grown.list.get(), fix_of(line("4530.1234", "N", "00730.5000", "E")));
  ASSERT_TRUE(track_cache_store(grown.list.get(), grown.note, root.path(kCache).c_str()));
  const Loaded next = load_and_compare(root, TrackLines::kWholeOnly);
  EXPECT_TRUE(next.note.used);
  EXPECT_EQ(next.note.text_bytes, 0);
}

// A copy is only made of a reference track whose time can tell a change:
// one rewritten within the same FAT time step keeps size and time.
TEST(TrackCache, AReferenceJustWrittenGetsNoCopyYet) {
  TempRoot root;
  root.mkdirs("/mnt/sdcard/selvaro/tracks");
  const std::string text = walk(0, 2000);
  root.write_file(kTrack, text);
  Loaded first = load_and_compare(root, TrackLines::kAny);
  EXPECT_FALSE(first.note.store);
  EXPECT_FALSE(track_cache_store(first.list.get(), first.note, root.path(kCache).c_str()));
  EXPECT_FALSE(root.exists(kCache));
  // The recorded track is judged by its lines, whatever its time.
  Loaded recorded = load_and_compare(root, TrackLines::kWholeOnly);
  EXPECT_TRUE(recorded.note.store);
}

TEST(TrackCache, ATornOrForeignCopyIsReadAsText) {
  const std::string text = walk(0, 4000);
  struct Damage {
    const char* what;
    std::function<void(std::string&)> apply;
  } damages[] = {
      {"empty", [](std::string& c) { c.clear(); }},
      {"cut in the header", [](std::string& c) { c.resize(40); }},
      {"cut in the figures", [](std::string& c) { c.resize(120); }},
      {"cut in the points", [](std::string& c) { c.resize(c.size() / 2); }},
      {"cut before its checksum", [](std::string& c) { c.resize(c.size() - 3); }},
      {"a byte more", [](std::string& c) { c += 'x'; }},
      {"a point's byte flipped", [](std::string& c) { c[c.size() / 2] ^= 0x10; }},
      {"a figure's byte flipped", [](std::string& c) { c[110] ^= 0x01; }},
      {"another version", [](std::string& c) { c[8] ^= 0x02; }},
      {"zero bytes of a power cut", [](std::string& c) { c.replace(c.size() - 4000, 4000, 4000, '\0'); }},
      {"garbage", [](std::string& c) {
         for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<char>(i * 131 + 7);
       }},
      {"the text itself", [&text](std::string& c) { c = text; }},
  };
  for (TrackLines lines : {TrackLines::kAny, TrackLines::kWholeOnly}) {
    for (const Damage& d : damages) {
      SCOPED_TRACE(d.what);
      TempRoot root;
      start_with(root, text, lines);
      std::string copy = root.read_file(kCache);
      d.apply(copy);
      root.write_file(kCache, copy);
      const Loaded got = load_and_compare(root, lines);
      EXPECT_FALSE(got.note.used);
      EXPECT_TRUE(got.note.store);
    }
  }
}

// Any byte of the copy changed, or the copy cut anywhere: the text's points.
TEST(TrackCache, NoDamagedCopyIsTaken) {
  TempRoot root;
  const std::string text = walk(0, 300);
  start_with(root, text, TrackLines::kWholeOnly);
  const std::string copy = root.read_file(kCache);
  unsigned seed = 12345;
  for (int round = 0; round < 120; ++round) {
    seed = seed * 1103515245u + 12345u;
    std::string damaged = copy;
    const size_t at = (seed >> 8) % copy.size();
    if (round % 3 == 0) {
      damaged.resize(at);
    } else {
      damaged[at] = static_cast<char>(damaged[at] ^ (1 + (seed >> 24) % 255));
    }
    SCOPED_TRACE(at);
    root.write_file(kCache, damaged);
    EXPECT_FALSE(load_and_compare(root, TrackLines::kWholeOnly).note.used);
  }
}

TEST(TrackCache, ACardThatRefusesTheCopyCostsOnlyTime) {
  TempRoot root;
  root.mkdirs("/mnt/sdcard/selvaro/tracks");
  root.write_file(kTrack, walk(0, 500));
  Loaded first = load_and_compare(root, TrackLines::kWholeOnly);
  ASSERT_TRUE(first.note.store);
  // No folder to write in; a folder where the copy would go.
  const std::string missing = root.path("/mnt/sdcard/selvaro/gone/track.cache");
  EXPECT_FALSE(track_cache_store(first.list.get(), first.note, missing.c_str()));
  root.mkdirs(kCache);
  EXPECT_FALSE(track_cache_store(first.list.get(), first.note, root.path(kCache).c_str()));
  EXPECT_FALSE(root.exists(std::string(kCache) + ".new"));
  const Loaded again = load_and_compare(root, TrackLines::kWholeOnly);
  EXPECT_FALSE(again.note.used);
}

}  // namespace

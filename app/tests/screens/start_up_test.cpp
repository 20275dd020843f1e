// The altimeter's start-up as the program makes it, in-process: the tracks
// it shows and the trip figures it counts are those of the files on the
// card, whether they came from the text or from the copies the start before
// left (track_cache.h), also after the daemon appended.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "battery.h"
#include "main_loop.h"
#include "main_screen.h"
#include "screen.h"
#include "screen_support.h"
#include "temp_root.h"
#include "track.h"
#include "trip_stats.h"

namespace {

const std::string kTracks = "/mnt/sdcard/selvaro/tracks/";

std::string walk(int from, int count, double lat0) {
  std::string text;
  char buf[160];
  for (int i = from; i < from + count; ++i) {
    const int s = (i * 3 + 36000) % 86400;
    std::snprintf(buf, sizeof buf,
                  "%02d%02d%02d.000,45%07.4f,N,007%07.4f,E,1,08,0.9,%.1f,M,48.0,M,A,2.5,045.0,150607,\n",
                  s / 3600, s / 60 % 60, s % 60, lat0 + i * 0.0007, 10 + (i % 700) * 0.0011,
                  1200 + (i % 400) * 0.7);
    text += buf;
  }
  return text;
}

void make_old(const TempRoot& root, const std::string& file) {
  const time_t t = std::time(nullptr) - 3600;
  const struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, root.path(file).c_str(), times, 0), 0);
}

// The list holds the points a load of the file gives, bit for bit.
void expect_points_of(const TrackList* list, const TempRoot& root, const std::string& file,
                      TrackLines lines) {
  TrackList* text = track_list_create();
  track_list_load(text, root.path(file).c_str(), lines);
  ASSERT_EQ(track_list_count(list), track_list_count(text)) << file;
  long differ = 0;
  for (const TrackPoint *p = list->head, *q = text->head; p != nullptr; p = p->next, q = q->next) {
    differ += std::memcmp(&p->lon, &q->lon, sizeof(double)) != 0 ||
              std::memcmp(&p->lat, &q->lat, sizeof(double)) != 0 ||
              std::memcmp(&p->altitude, &q->altitude, sizeof(float)) != 0;
  }
  EXPECT_EQ(differ, 0) << file;
  track_list_destroy(text);
}

std::string figures_text(const TripStats& stats) {
  TripLine lines[kTripLineCount];
  trip_stats_lines(stats, TripUnits{}, lines);
  std::string text;
  for (const TripLine& l : lines) text += std::string(l.label) + "=" + l.value + ";";
  return text + std::to_string(stats.distance_um) + "," + std::to_string(stats.ascent);
}

void expect_card_tracks(const LoopState& state, const TempRoot& root) {
  expect_points_of(state.reference_track, root, kTracks + "reference.svt", TrackLines::kAny);
  expect_points_of(state.current_track, root, kTracks + "current.svt", TrackLines::kWholeOnly);
  TripStats trip;
  TrackFollower follower;
  track_trip_follow(follower, trip, root.path(kTracks + "current.svt").c_str());
  EXPECT_EQ(figures_text(state.trip), figures_text(trip));
  EXPECT_EQ(state.trip_follower.offset, follower.offset);
}

TEST(StartUp, TracksAndFiguresFromTheirCopiesAreThoseOnTheCard) {
  TempRoot root;
  prepare_device_standins(root);
  root.mkdirs(kTracks);
  root.write_file(kTracks + "reference.svt", walk(0, 3000, 10));
  root.write_file(kTracks + "current.svt", walk(0, 2000, 12));
  make_old(root, kTracks + "reference.svt");
  root.write_file("/var/run/selvarod.actual", walk(2000, 1, 12));
  BatteryMonitor battery;

  LoopState first;
  first.battery = &battery;
  const AppSettings settings = start_up("selvaro", first);
  // Without its copy the reference is read on the pass after the first.
  EXPECT_TRUE(first.reference_pending);
  EXPECT_EQ(track_list_count(first.reference_track), 0);
  expect_points_of(first.current_track, root, kTracks + "current.svt", TrackLines::kWholeOnly);
  EXPECT_FALSE(first.reference_cache.used);
  EXPECT_FALSE(first.current_cache.used);
  // The first pass writes the current track's copy, after its screen; the
  // second reads the reference and writes its copy.
  EXPECT_FALSE(root.exists(kTracks + "current.cache"));
  main_loop_pass(first, settings);
  EXPECT_TRUE(root.exists(kTracks + "current.cache"));
  EXPECT_FALSE(root.exists(kTracks + "reference.cache"));
  main_loop_pass(first, settings);
  EXPECT_FALSE(first.reference_pending);
  expect_points_of(first.reference_track, root, kTracks + "reference.svt", TrackLines::kAny);
  EXPECT_TRUE(root.exists(kTracks + "reference.cache"));
  shut_down(first);

  // The daemon recorded on, and its last append is still under way.
  const std::string more = walk(2000, 1500, 12);
  std::FILE* f = std::fopen(root.path(kTracks + "current.svt").c_str(), "a");
  ASSERT_NE(f, nullptr);
  std::fputs((more + more.substr(0, 50)).c_str(), f);
  std::fclose(f);
  LoopState next;
  next.battery = &battery;
  start_up("selvaro", next);
  EXPECT_FALSE(next.reference_pending);
  EXPECT_TRUE(next.reference_cache.used);
  EXPECT_TRUE(next.current_cache.used);
  expect_card_tracks(next, root);
  main_loop_pass(next, settings);

  // An hour's records while it runs: the copy is renewed, so that the start
  // after reads only the newest records as text.
  f = std::fopen(root.path(kTracks + "current.svt").c_str(), "a");
  ASSERT_NE(f, nullptr);
  std::fputs((more.substr(50) + walk(3500, 3600, 12)).c_str(), f);
  std::fclose(f);
  main_loop_pass(next, settings);
  shut_down(next);
  LoopState last;
  last.battery = &battery;
  start_up("selvaro", last);
  EXPECT_TRUE(last.current_cache.used);
  EXPECT_EQ(last.current_cache.text_bytes, 0);
  expect_card_tracks(last, root);
  shut_down(last);
}

ScreenCapture pass_and_shot(LoopState& state, const AppSettings& settings, const TempRoot& root) {
  main_loop_pass(state, settings);
  return read_screen(root);
}

// A first start without the reference's copy shows the main screen without
// the reference until the whole of it is read, then exactly the screen of a
// start that had it from the beginning.
TEST(StartUp, ReferenceReadAfterTheFirstScreenDrawsAsIfThereFromTheStart) {
  TempRoot root;
  prepare_device_standins(root);
  root.mkdirs(kTracks);
  root.write_file(kTracks + "current.svt", walk(0, 2000, 12));
  root.write_file("/var/run/selvarod.actual", walk(2000, 1, 12));
  BatteryMonitor battery;

  LoopState none;  // no reference on the card
  none.battery = &battery;
  const AppSettings settings = start_up("selvaro", none);
  const ScreenCapture without = pass_and_shot(none, settings, root);
  shut_down(none);

  // A reference reaching beyond the current track: the map's frame changes
  // when it comes in.
  root.write_file(kTracks + "reference.svt", walk(0, 3000, 10));
  make_old(root, kTracks + "reference.svt");
  LoopState first;
  first.battery = &battery;
  start_up("selvaro", first);
  ASSERT_TRUE(first.reference_pending);
  const ScreenCapture first_screen = pass_and_shot(first, settings, root);
  EXPECT_TRUE(first_screen.pixels == without.pixels) << "a reference before it was whole";
  const ScreenCapture whole = pass_and_shot(first, settings, root);
  EXPECT_FALSE(whole.pixels == without.pixels) << "no reference drawn";
  save_shot(first_screen, "start_reference_pending");
  save_shot(whole, "start_reference_read");
  shut_down(first);

  LoopState next;  // through the copy the first start wrote
  next.battery = &battery;
  start_up("selvaro", next);
  ASSERT_TRUE(next.reference_cache.used);
  const ScreenCapture from_start = pass_and_shot(next, settings, root);
  EXPECT_TRUE(whole.pixels == from_start.pixels);
  shut_down(next);
}

}  // namespace

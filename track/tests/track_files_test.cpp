/*
 * Checks each sample path for two things: whether it is taken as a recorded track, and which
 * display name it gives.
 */
#include "track_files.h"

#include <gtest/gtest.h>

#include <string>

TEST(TrackFiles, RecordingsByName) {
  struct Case {
    const char* path;
    bool recorded;
    const char* name;
  };
  // Only "current" or "past-" plus digits, with an .svt ending in any case, count as recorded.
  // Only a lowercase ".svt" is stripped from the name, so "current.SVT" keeps its ending. A
  // trailing slash still names "current" but is not recorded.
  const Case cases[] = {
      {"/mnt/sdcard/selvaro/tracks/current.svt", true, "current"},
      {"/mnt/sdcard/selvaro/tracks/past-3.svt", true, "past-3"},
      {"past-0017.svt", true, "past-0017"},
      {"tracks/reference.svt", false, "reference"},
      {"tracks/past-.svt", false, "past-"},
      {"tracks/past-+3.svt", false, "past-+3"},
      {"tracks/past-3a.svt", false, "past-3a"},
      {"tracks/past-3.svt.bak", false, "past-3.svt.bak"},
      // A computer reading the FAT card may show either case.
      {"tracks/current.SVT", true, "current.SVT"},
      {"/media/card/TRACKS/CURRENT.SVT", true, "CURRENT.SVT"},
      {"tracks/Past-12.Svt", true, "Past-12.Svt"},
      {"tracks/REFERENCE.SVT", false, "REFERENCE.SVT"},
      {"tracks/current", false, "current"},
      {"tracks/current.svt/", false, "current"},  // a folder, not a track file
      {".svt", false, ".svt"},
  };
  for (const Case& c : cases) {
    // Tags any failure with its path, so the failing row shows.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(svt_is_recorded_track(c.path), c.recorded);
    EXPECT_EQ(track_name_from_path(c.path), c.name);
  }
}

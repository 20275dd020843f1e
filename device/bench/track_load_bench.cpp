// Loading a long track as selvaro does at start-up: writes a track file of
// POINTS fix lines (a walk of one fix per second), then loads it N times
// into a fresh list: from its text, or with "copy" through its compact copy
// (track_cache.h), which is written once before.
// Usage: track_load_bench POINTS [copy] [N]
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "bench_root.h"
#include "track.h"
#include "track_cache.h"

int main(int argc, char** argv) {
  long points = bench_count(argc, argv, 1);
  const bool copy = argc > 2 && std::strcmp(argv[2], "copy") == 0;
  long loads = bench_count(argc, argv, copy ? 3 : 2);
  std::string root = make_bench_root();
  std::string path = root + "/mnt/sdcard/selvaro/tracks/current.svt";
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return 2;
  for (long i = 0; i < points; ++i) {
    long s = i % 86400;
    std::fprintf(f, "%02ld%02ld%02ld.000,%02d%07.4f,N,%03d%07.4f,E,1,08,0.9,%.1f,M,48.0,M,A,2.5,045.0,150607,\n",
                 s / 3600, s / 60 % 60, s % 60, 45, 30 + (i % 200000) * 0.0001, 7,
                 10 + (i % 300000) * 0.0001, 1200 + (i % 5000) * 0.1);
  }
  if (std::fclose(f) != 0) return 2;
  const std::string cache = root + "/mnt/sdcard/selvaro/tracks/current.cache";
  if (copy) {
    // A track recorded a while ago, and its copy made by a first load.
    const struct timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    utimensat(AT_FDCWD, path.c_str(), old, 0);
    TrackList* list = track_list_create();
    TrackCacheNote note;
    track_cache_load(list, path.c_str(), cache.c_str(), TrackLines::kAny, nullptr, nullptr, &note);
    const bool stored = track_cache_store(list, note, cache.c_str());
    track_list_destroy(list);
    if (!stored) return 2;
  }
  long count = 0;
  for (long i = 0; i < loads; ++i) {
    TrackList* list = track_list_create();
    if (copy) {
      TrackCacheNote note;
      track_cache_load(list, path.c_str(), cache.c_str(), TrackLines::kAny, nullptr, nullptr, &note);
      if (!note.used) return 3;
    } else {
      track_list_load(list, path.c_str());
    }
    count = track_list_count(list);
    track_list_destroy(list);
  }
  remove_bench_root(root);
  if (count != points) {
    std::fprintf(stderr, "loaded %ld points of %ld\n", count, points);
    return 1;
  }
  return 0;
}

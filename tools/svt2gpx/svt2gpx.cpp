// svt2gpx: recorded track files to one GPX 1.1 file, one track per file.
#include <libxml/parser.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <new>
#include <string>
#include <vector>

#include "gpx_write.h"
#include "tool_io.h"
#include "program_info.h"
#include "track_files.h"

namespace {

const char kUsage[] =
    "usage: svt2gpx [-o OUT.gpx] [--gap SECONDS] [--bookmarks FILE] FILE.svt|FOLDER...\n"
    "Writes one GPX 1.1 track per track file, named after the file, to standard\n"
    "output or to OUT.gpx, which is replaced only when every file converted.\n"
    "A track gets a new segment where the fix was lost: more than SECONDS\n"
    "(default 60) between two points, or a jump no walker or car makes.\n"
    "FOLDER: the card's selvaro folder (or its tracks folder): its past tracks\n"
    "in order, then the current one, and its bookmarks file as waypoints.\n"
    "--bookmarks FILE: the bookmarks of FILE as waypoints.\n"
    "A line GPX cannot hold is skipped with its FILE:LINE, and counted.\n"
    "As on the map, a recorded track (current.svt, past-N.svt) keeps only whole\n"
    "records of the daemon; any other file every line with a position.\n";

int usage_error(const char* what) {
  std::fprintf(stderr, "svt2gpx: %s\n%s", what, kUsage);
  return 2;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The recorded tracks of a card folder: past-N.svt by N, then current.svt.
// The reference track is the user's own, not a recording: left out.
std::vector<std::string> card_tracks(const std::string& tracks) {
  std::vector<std::pair<long, std::string>> past;
  DIR* d = opendir(tracks.c_str());
  if (d == nullptr) return {};
  while (dirent* e = readdir(d)) {
    const char* name = e->d_name;
    // The names the track reader takes for recordings: past-N.svt, N digits.
    if (std::strncmp(name, "past-", 5) != 0 || !svt_is_recorded_track(name)) continue;
    past.emplace_back(std::strtol(name + 5, nullptr, 10), tracks + "/" + name);
  }
  closedir(d);
  std::sort(past.begin(), past.end());
  std::vector<std::string> out;
  for (const auto& p : past) out.push_back(p.second);
  if (is_file(tracks + "/current.svt")) out.push_back(tracks + "/current.svt");
  return out;
}

// A folder given on the command line: the selvaro folder (with tracks/ and
// the bookmarks file beside it) or the tracks folder itself.
bool expand_folder(const std::string& folder, std::vector<std::string>* inputs,
                   std::string* bookmarks) {
  std::string dir = folder;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string tracks;
  std::string card;
  if (is_directory(dir + "/tracks")) {
    card = dir;
    tracks = dir + "/tracks";
  } else if (is_directory(dir + "/selvaro/tracks")) {
    card = dir + "/selvaro";
    tracks = card + "/tracks";
  } else {
    tracks = dir;
    card = dir + "/..";
  }
  std::vector<std::string> found = card_tracks(tracks);
  if (found.empty()) return false;
  inputs->insert(inputs->end(), found.begin(), found.end());
  if (bookmarks->empty() && is_file(card + "/bookmarks")) *bookmarks = card + "/bookmarks";
  return true;
}

bool parse_seconds(const char* text, double* out) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !(v >= 0) || v > 1e9) return false;
  *out = v;
  return true;
}

// "1 track", "2 tracks".
std::string counted(long long n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

UtcTime now_utc() {
  return utc_from_seconds(static_cast<long long>(std::time(nullptr)));
}

int run(int argc, char** argv) {
  std::vector<std::string> inputs;
  std::string output;
  std::string bookmarks;
  bool bookmarks_given = false;
  SegmentRule rule;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(a, "-o") == 0 || std::strcmp(a, "--output") == 0) {
      if (++i == argc) return usage_error("-o needs a file name");
      output = argv[i];
      continue;
    }
    if (std::strcmp(a, "--gap") == 0) {
      if (++i == argc || !parse_seconds(argv[i], &rule.gap_seconds)) {
        return usage_error("--gap needs a number of seconds");
      }
      continue;
    }
    if (std::strcmp(a, "--bookmarks") == 0) {
      if (++i == argc) return usage_error("--bookmarks needs a file name");
      bookmarks = argv[i];
      bookmarks_given = true;
      continue;
    }
    if (a[0] == '-') return usage_error((std::string("unknown option ") + a).c_str());
    inputs.push_back(a);
  }
  if (inputs.empty()) return usage_error("no track file");

  // Folders become their track files, in place.
  std::vector<std::string> files;
  for (const std::string& in : inputs) {
    if (!is_directory(in)) {
      files.push_back(in);
      continue;
    }
    std::string found_bookmarks = bookmarks_given ? bookmarks : std::string();
    if (!expand_folder(in, &files, &found_bookmarks)) {
      std::fprintf(stderr, "svt2gpx: %s: no track files (past-N.svt, current.svt) in this folder\n",
                   in.c_str());
      return 1;
    }
    if (!bookmarks_given && bookmarks.empty()) bookmarks = found_bookmarks;
  }

  // Every file is read and checked before the first byte is written.
  Progress progress;
  progress_start(&progress, "svt2gpx");
  std::vector<GpxTrack> tracks(files.size());
  long long points = 0;
  long long bad_lines = 0;
  std::string error;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string refusal = refuse_gpx_input(files[i]);
    if (!refusal.empty()) {
      std::fprintf(stderr, "svt2gpx: %s\n", refusal.c_str());
      return 1;
    }
    if (load_svt_track(files[i], &tracks[i], &error, &progress) != 0) {
      std::fprintf(stderr, "svt2gpx: %s\n", error.c_str());
      return 1;
    }
    if (tracks[i].points.empty()) {
      std::fprintf(stderr, "svt2gpx: %s: no positions in %lld lines; the track is empty\n",
                   files[i].c_str(), tracks[i].lines);
    }
    split_segments(&tracks[i], rule);
    points += static_cast<long long>(tracks[i].points.size());
    bad_lines += tracks[i].bad_lines;
  }
  std::vector<GpxWaypoint> waypoints;
  if (!bookmarks.empty() &&
      load_bookmarks(bookmarks, &waypoints, &bad_lines, stderr, &error) != 0) {
    std::fprintf(stderr, "svt2gpx: %s\n", error.c_str());
    return 1;
  }
  Output out;
  if (output_open(&out, output, &error) != 0) {
    std::fprintf(stderr, "svt2gpx: %s\n", error.c_str());
    return 1;
  }
  const UtcTime now = now_utc();
  if (write_gpx(out.stream, tracks, &error, &progress, waypoints, &now) != 0) {
    output_abort(&out);
    std::fprintf(stderr, "svt2gpx: %s\n", error.c_str());
    return 1;
  }
  if (output_commit(&out, &error) != 0) {
    std::fprintf(stderr, "svt2gpx: %s\n", error.c_str());
    return 1;
  }
  progress_finish(&progress, points, "points");
  if (bad_lines > 0) {
    long long segments = 0;
    for (const GpxTrack& t : tracks) {
      for (std::size_t k = 0; k < t.points.size(); ++k) segments += k == 0 || t.points[k].new_segment;
    }
    std::fprintf(stderr, "svt2gpx: %s, %s in %s, %s; %s skipped\n",
                 counted(static_cast<long long>(tracks.size()), "track").c_str(),
                 counted(points, "point").c_str(), counted(segments, "segment").c_str(),
                 counted(static_cast<long long>(waypoints.size()), "waypoint").c_str(),
                 counted(bad_lines, "bad line").c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return print_version("svt2gpx");
  int status;
  try {
    status = run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "svt2gpx: out of memory: the tracks are too large\n");
    status = 1;
  }
  xmlCleanupParser();
  return status;
}

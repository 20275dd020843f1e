// svt2gpx: recorded track files to one GPX 1.1 file, one track per file.
#include <libxml/parser.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    "records of the daemon, and none of an earlier day than the record before\n"
    "(named on standard error); any other file every line with a position.\n"
    "Each point carries the receiver's line, which gpx2svt gives back.\n";

// Exit status 2 marks a usage mistake; failures while converting return 1.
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
  // An unreadable folder yields no tracks, which expand_folder reports as an empty folder.
  if (d == nullptr) return {};
  while (dirent* e = readdir(d)) {
    const char* name = e->d_name;
    // The names the track reader takes for recordings: past-N.svt, N digits.
    if (std::strncmp(name, "past-", 5) != 0 || !svt_is_recorded_track(name)) continue;
    // strtol stops at the '.', so "past-10.svt" gives 10.
    past.emplace_back(std::strtol(name + 5, nullptr, 10), tracks + "/" + name);
  }
  closedir(d);
  // The pairs sort by number first, so past-2 comes before past-10, unlike a sort by name.
  std::sort(past.begin(), past.end());
  std::vector<std::string> out;
  for (const auto& p : past) out.push_back(p.second);
  // The current track goes last, and only when it is a regular file.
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
  // Three layouts are tried in this order: the folder holds tracks/, the folder holds
  // selvaro/tracks, or the folder is itself the tracks folder, with the bookmarks looked up in its
  // parent.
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
  // With no tracks found, both outputs stay untouched.
  if (found.empty()) return false;
  inputs->insert(inputs->end(), found.begin(), found.end());
  // Only an empty bookmarks path is filled, so one given or found earlier is kept.
  if (bookmarks->empty() && is_file(card + "/bookmarks")) *bookmarks = card + "/bookmarks";
  return true;
}

bool parse_seconds(const char* text, double* out) {
  char* end = nullptr;
  errno = 0;
  // errno is cleared first so that ERANGE from strtod is seen. The checks reject "60s", an empty
  // string, negatives, NaN (through !(v >= 0)), and anything above 1e9, infinity included.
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
  // Taken once, so the whole document carries a single time.
  return utc_from_seconds(static_cast<long long>(std::time(nullptr)));
}

// A track file, read twice: once for the bounds and counts, once to write.
struct Input {
  // Copies are deleted because the destructor closes spool; a copy would close it twice.
  std::string path;
  std::FILE* spool = nullptr;  // a pipe's bytes, kept for the second pass
  // Device and inode identify the file the first pass read, so the second pass can tell a replaced
  // file from the same one.
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long bytes = 0;   // what the first pass read: the second reads no more
  long long points = 0;  // what the first pass found
  bool opened = false;   // by the first pass
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input() {
    if (spool != nullptr) std::fclose(spool);
  }
};

// A file of our own in TMPDIR (else /tmp) that goes away when closed; null
// when none could be made.
std::FILE* temporary_file() {
  // An empty TMPDIR counts as unset.
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/svt2gpx-XXXXXX";
  // mkostemp fills in the XXXXXX inside the string's own buffer and opens the file close-on-exec.
  const int fd = mkostemp(&path[0], O_CLOEXEC);
  if (fd < 0) return nullptr;
  // Unlinked at once, so the file has no name and its space is freed when the stream closes.
  unlink(path.c_str());
  std::FILE* f = fdopen(fd, "w+");
  // When fdopen fails, the descriptor is closed here so it is not left open, and null is returned.
  if (f == nullptr) close(fd);
  return f;
}

// The file at in->path, open at its start; null with a message. A file
// that cannot be read twice (a pipe) is copied to a temporary file first.
std::FILE* open_input(Input* in, std::string* error) {
  // On the second pass, the copy of a pipe is rewound; reopening the pipe would find no bytes
  // left.
  if (in->spool != nullptr) {
    std::rewind(in->spool);
    return in->spool;
  }
  const bool again = in->opened;
  struct stat st {};
  // The refusal check runs only on the first opening, and only for a regular file.
  if (!again && stat(in->path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    const std::string refusal = refuse_gpx_input(in->path);
    if (!refusal.empty()) {
      *error = refusal;
      return nullptr;
    }
  }
  std::FILE* f = std::fopen(in->path.c_str(), "re");
  if (f == nullptr || fstat(fileno(f), &st) != 0) {
    *error = in->path + ": " + std::strerror(errno);
    if (f != nullptr) std::fclose(f);
    return nullptr;
  }
  // fopen for reading can succeed on a directory, so fstat is what catches it.
  if (S_ISDIR(st.st_mode)) {
    std::fclose(f);
    *error = in->path + ": is a directory";
    return nullptr;
  }
  if (again) {
    // The second pass needs the same device and inode and at least the bytes read before. A file
    // that grew is accepted, because the second pass reads only in->bytes; one that shrank or was
    // replaced is refused.
    if (static_cast<unsigned long long>(st.st_dev) != in->device ||
        static_cast<unsigned long long>(st.st_ino) != in->inode || st.st_size < in->bytes) {
      std::fclose(f);
      *error = in->path + ": changed while it was converted";
      return nullptr;
    }
    return f;
  }
  in->opened = true;
  in->device = static_cast<unsigned long long>(st.st_dev);
  in->inode = static_cast<unsigned long long>(st.st_ino);
  // A regular file is returned as it is and reopened by the second pass.
  if (S_ISREG(st.st_mode)) return f;
  in->spool = temporary_file();
  char buf[65536];
  std::size_t n = 0;
  // Copying stops at end of input, at a read error, or at the first short write.
  while (in->spool != nullptr && (n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (std::fwrite(buf, 1, n, in->spool) != n) break;
  }
  const bool failed = in->spool == nullptr || std::ferror(f) || std::ferror(in->spool) ||
                      std::fflush(in->spool) != 0;
  std::fclose(f);
  // A spool left over after a failure stays in in->spool and is closed by the destructor.
  if (failed) {
    *error = in->path + ": cannot keep a copy of it for the second pass: " + std::strerror(errno);
    return nullptr;
  }
  std::rewind(in->spool);
  return in->spool;
}

// The spool is not closed here; the Input owns it for the second pass.
void close_input(const Input& in, std::FILE* f) {
  if (f != in.spool) std::fclose(f);
}

// The second pass: the document, one track after the other as the lines
// come. A file must give the points the first pass found.
int write_tracks(std::FILE* stream, std::vector<Input>& tracks, const GpxBounds& bounds,
                 const std::vector<GpxWaypoint>& waypoints, const UtcTime& now,
                 const SegmentRule& rule, long long total, Progress* progress,
                 long long* segments, std::string* error) {
  GpxStreamWriter writer;
  // The header holds the bounds and waypoints gathered by the first pass, which is why every file
  // is read before this.
  if (writer.start(stream, bounds, waypoints, &now, error) != 0) return -1;
  long long written = 0;
  for (Input& in : tracks) {
    std::FILE* f = open_input(&in, error);
    if (f == nullptr) return -1;
    writer.start_track(track_name_from_path(in.path));
    // Each track gets a fresh splitter, so the gap rule never joins the end of one file to the
    // start of the next.
    SegmentSplitter splitter;
    splitter.rule = rule;
    SvtReadCounts counts;
    // in.bytes caps the read, so lines appended after the first pass are not written.
    const int rc = read_svt_points(
        f, in.path, in.bytes, &counts,
        [&](const GpxPoint& p) {
          const bool new_segment = splitter.breaks_before(p);
          *segments += new_segment || counts.points == 1;
          writer.point(p, new_segment);
          // Progress is reported every 4096 points, when the low 12 bits of the count are zero.
          if ((++written & 0xfff) == 0) {
            progress_update(progress, "writing", written, total, "points");
          }
        },
        error, nullptr, nullptr);
    close_input(in, f);
    if (rc != 0) return -1;
    // A mismatch would leave the bounds already written in the header wrong for the points that
    // followed.
    if (counts.points != in.points || counts.bytes != in.bytes) {
      *error = in.path + ": changed while it was converted";
      return -1;
    }
    writer.end_track();
  }
  return writer.finish(error);
}

int run(int argc, char** argv) {
  std::vector<std::string> inputs;
  std::string output;
  std::string bookmarks;
  // Keeps a bookmarks file given on the command line apart from one found beside a folder.
  bool bookmarks_given = false;
  SegmentRule rule;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(a, "-o") == 0 || std::strcmp(a, "--output") == 0) {
      // ++i takes the option's argument; reaching argc means there is none.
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
    // Any other word starting with '-', a lone "-" included, is an unknown option.
    if (a[0] == '-') return usage_error((std::string("unknown option ") + a).c_str());
    inputs.push_back(a);
  }
  if (inputs.empty()) return usage_error("no track file");

  // Folders become their track files, in place.
  std::vector<std::string> files;
  // Each folder is replaced in its place by its track files, so the order of the command line is
  // kept.
  for (const std::string& in : inputs) {
    if (!is_directory(in)) {
      files.push_back(in);
      continue;
    }
    // Seeding with the given file stops expand_folder from replacing it.
    std::string found_bookmarks = bookmarks_given ? bookmarks : std::string();
    if (!expand_folder(in, &files, &found_bookmarks)) {
      std::fprintf(stderr, "svt2gpx: %s: no track files (past-N.svt, current.svt) in this folder\n",
                   in.c_str());
      return 1;
    }
    // Without --bookmarks, the first folder that has a bookmarks file supplies it; later folders'
    // files are not used.
    if (!bookmarks_given && bookmarks.empty()) bookmarks = found_bookmarks;
  }

  // Every file is read and checked before the first byte is written: a
  // first pass finds the bounds that the metadata holds ahead of the
  // tracks, a second writes the points as they come, so that a track of
  // any length costs no memory.
  Progress progress;
  progress_start(&progress, "svt2gpx");
  // Sized once and never grown, so the non-copyable Input objects stay where they are between the
  // two passes.
  std::vector<Input> tracks(files.size());
  GpxBounds bounds;
  long long points = 0;
  long long bad_lines = 0;
  std::string error;
  for (std::size_t i = 0; i < files.size(); ++i) {
    Input& in = tracks[i];
    in.path = files[i];
    std::FILE* f = open_input(&in, &error);
    if (f == nullptr) {
      std::fprintf(stderr, "svt2gpx: %s\n", error.c_str());
      return 1;
    }
    SvtReadCounts counts;
    // The first pass has no byte count from earlier (-1); the counts.bytes it returns becomes the
    // limit for the second pass.
    const int rc = read_svt_points(
        f, in.path, -1, &counts, [&bounds](const GpxPoint& p) { bounds.add(p.lat, p.lon); },
        &error, &progress);
    close_input(in, f);
    if (rc != 0) {
      std::fprintf(stderr, "svt2gpx: %s\n", error.c_str());
      return 1;
    }
    in.bytes = counts.bytes;
    in.points = counts.points;
    // An empty track is only a warning; it is still written, without points.
    if (counts.points == 0) {
      std::fprintf(stderr, "svt2gpx: %s: no positions in %lld lines; the track is empty\n",
                   in.path.c_str(), counts.lines);
    }
    if (counts.older_days > 0) {
      std::fprintf(stderr,
                   "svt2gpx: %s:%lld: %s of an earlier day than the record before left out, "
                   "as on the map (an older track's bytes behind a power cut)\n",
                   in.path.c_str(), counts.first_older_line,
                   counted(counts.older_days, "record").c_str());
    }
    points += counts.points;
    bad_lines += counts.bad_lines;
  }
  // Bad lines in the bookmarks file add to the same bad_lines count as the tracks.
  std::vector<GpxWaypoint> waypoints;
  if (!bookmarks.empty() &&
      load_bookmarks(bookmarks, &waypoints, &bad_lines, stderr, &error) != 0) {
    std::fprintf(stderr, "svt2gpx: %s\n", error.c_str());
    return 1;
  }
  // Waypoints widen the bounds too, so the metadata covers them as well as the tracks.
  for (const GpxWaypoint& w : waypoints) bounds.add(w.lat, w.lon);
  Output out;
  // The output is opened only after every input has been read and checked.
  if (output_open(&out, output, &error) != 0) {
    std::fprintf(stderr, "svt2gpx: %s\n", error.c_str());
    return 1;
  }
  const UtcTime now = now_utc();
  long long segments = 0;
  if (write_tracks(out.stream, tracks, bounds, waypoints, now, rule, points, &progress, &segments,
                   &error) != 0) {
    // Aborting keeps an existing OUT.gpx from being replaced by a partial document.
    output_abort(&out);
    std::fprintf(stderr, "svt2gpx: %s\n", error.c_str());
    return 1;
  }
  if (output_commit(&out, &error) != 0) {
    std::fprintf(stderr, "svt2gpx: %s\n", error.c_str());
    return 1;
  }
  progress_finish(&progress, points, "points");
  // The summary is printed only when some line was skipped.
  if (bad_lines > 0) {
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
  // --version is honoured only as the sole argument; anywhere else, run rejects it as an unknown
  // option.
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

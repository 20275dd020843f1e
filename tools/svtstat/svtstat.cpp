// svtstat: the trip statistics of track files, as the device's trip screen
// shows them, and optionally a picture of the altitude profile.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fix_record.h"
#include "png_image.h"
#include "profile.h"
#include "route_ahead.h"
#include "track.h"
#include "track_files.h"
#include "trip_stats.h"
#include "program_info.h"

namespace {

const char kUsage[] =
    "usage: svtstat [--imperial] [--correction M] [--profile OUT.png] FILE.svt...\n"
    "       svtstat [--imperial] --route ROUTE.svt TRACK.svt\n"
    "Prints the trip statistics of each track file as the trip screen shows them.\n"
    "--imperial: miles, feet and mph; --correction M: metres added to the\n"
    "altitudes, as the altimeter's setting; --profile: the altitude against\n"
    "the distance of all files, one after the other, as a PNG picture.\n"
    "Lines the device would not take (a line cut by a power loss) are not counted.\n"
    "--route: what the Route screen shows at the last position of TRACK.svt,\n"
    "following the track along ROUTE.svt point by point as the device does.\n";

constexpr double kFeetPerMetre = 3.2808;  // as the readouts and the trip screen
constexpr double kMilesPerKm = 0.62137;

// Lines of the file, a last one without a newline included.
int count_lines(const std::string& path, long* lines) {
  std::FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) return -1;
  char buf[65536];
  long n = 0;
  bool open_line = false;
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
    for (std::size_t i = 0; i < got; ++i) n += buf[i] == '\n';
    open_line = buf[got - 1] != '\n';
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return -1;
  *lines = n + (open_line ? 1 : 0);
  return 0;
}

int usage_error(const std::string& what) {
  std::fprintf(stderr, "svtstat: %s\n%s", what.c_str(), kUsage);
  return 2;
}

// The device reads the user's reference track more leniently than the
// tracks that the daemon records; svt2gpx draws the line at the same place.
TrackLines lines_rule(const std::string& path) {
  return svt_is_recorded_track(path) ? TrackLines::kWholeOnly : TrackLines::kAny;
}

void print_stats(const std::string& title, const TripStats& stats, const TripUnits& units) {
  TripLine lines[kTripLineCount];
  trip_stats_lines(stats, units, lines);
  std::printf("%s\n", title.c_str());
  for (const TripLine& l : lines) std::printf("  %-11s %s\n", l.label, l.value);
}

// The profile's points of one file: the same lines, points and distances as
// the statistics, with the altitude as the readouts show it; the distance
// goes on from start (the way from one file's end to the next file's start
// was not walked).
int add_profile(const std::string& path, const TripUnits& units, double start_km,
                std::vector<ProfilePoint>* out) {
  TripStats walk;
  std::FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) return -1;
  FixRecord fix;
  int whole;
  bool first = true;
  const TrackLines rule = lines_rule(path);
  RecordedDays days;
  while ((whole = read_recorded_line(f, fix)) != -1) {
    if (whole != 1 && rule == TrackLines::kWholeOnly) continue;
    TripSample sample;
    if (!trip_sample_of_fix(fix, &sample)) continue;
    if (rule == TrackLines::kWholeOnly && !recorded_fix_takes_day(days, fix)) continue;
    if (!sample.valid) continue;
    trip_stats_add(walk, sample);
    double altitude = static_cast<double>(sample.altitude) + units.correction_m;
    if (units.imperial) altitude *= kFeetPerMetre;
    const double km = start_km + trip_distance_m(walk) / 1000;
    out->push_back(ProfilePoint{units.imperial ? km * kMilesPerKm : km, altitude,
                                sample.has_altitude, first});
    first = false;
  }
  std::fclose(f);
  return 0;
}

// The Route screen's figures at the track's last point: every point of the
// track is matched in turn, as the screen matches once a pass.
int print_route(const std::string& route_path, const std::string& track_path, bool imperial) {
  TrackList* route_list = track_list_create();
  if (route_list == nullptr) throw std::bad_alloc();
  track_list_load(route_list, route_path.c_str(), lines_rule(route_path));
  Route route;
  const bool prepared = route_prepare(route, route_list);
  track_list_destroy(route_list);
  if (!prepared) throw std::bad_alloc();
  TripStats trip;
  TrackList* track = track_list_create();
  if (track == nullptr) throw std::bad_alloc();
  track->trip = &trip;
  track_list_load(track, track_path.c_str(), lines_rule(track_path));
  RouteFollow follow;
  RouteMatch here;
  bool has_position = false;
  for (const TrackPoint* p = track->head; p != nullptr; p = p->next) {
    int32_t x, y;
    route_place(route, p->lat, p->lon, &x, &y);
    here = route_match(route, follow, x, y);
    has_position = true;
  }
  track_list_destroy(track);

  std::printf("%s along %s\n", track_path.c_str(), route_path.c_str());
  if (route.points.empty()) {
    std::printf("  No route loaded\n");
    return 0;
  }
  if (!has_position) {
    std::printf("  No position\n");
    return 0;
  }
  const RouteAhead ahead = route_ahead(route, here, nullptr, trip);
  if (!ahead.on_route) {
    char text[kRouteValueSize];
    route_off_route_text(ahead, imperial, text, sizeof text);
    std::printf("  %s\n", text);
    return 0;
  }
  std::printf("  %s\n", route_ahead_title(ahead));
  RouteLine lines[kRouteLineCount];
  route_ahead_lines(ahead, imperial, lines);
  for (const RouteLine& l : lines) std::printf("  %-11s %s\n", l.label, l.value);
  return 0;
}

int run(int argc, char** argv) {
  std::vector<std::string> files;
  std::string profile;
  std::string route;
  TripUnits units;
  units.screen_labels = false;  // "km" and "mi", as the profile's picture
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(a, "--imperial") == 0) {
      units.imperial = true;
    } else if (std::strcmp(a, "--correction") == 0) {
      char* end = nullptr;
      if (++i == argc) return usage_error("--correction needs a number of metres");
      errno = 0;
      const long m = std::strtol(argv[i], &end, 10);
      if (errno != 0 || end == argv[i] || *end != '\0' || m < -kMaxAltitudeCorrection ||
          m > kMaxAltitudeCorrection) {
        return usage_error("--correction needs whole metres from -10000 to 10000");
      }
      units.correction_m = static_cast<int>(m);
    } else if (std::strcmp(a, "--route") == 0) {
      if (++i == argc) return usage_error("--route needs a route file");
      route = argv[i];
    } else if (std::strcmp(a, "--profile") == 0) {
      if (++i == argc) return usage_error("--profile needs a file name");
      profile = argv[i];
    } else if (a[0] == '-' && a[1] != '\0') {
      return usage_error(std::string("unknown option ") + a);
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) return usage_error("no track file");
  if (!route.empty()) {
    if (files.size() != 1) return usage_error("--route takes one track file");
    if (!profile.empty()) return usage_error("--route and --profile are separate runs");
    files.insert(files.begin(), route);
  }

  // Each file checked and counted before anything is printed: a wrong
  // input says so and gives no report at all.
  std::vector<TripStats> all;
  for (const std::string& f : files) {
    const std::string refusal = refuse_gpx_input(f);
    if (!refusal.empty()) {
      std::fprintf(stderr, "svtstat: %s\n", refusal.c_str());
      return 1;
    }
    struct stat st;
    if (stat(f.c_str(), &st) != 0) {
      std::fprintf(stderr, "svtstat: %s: %s\n", f.c_str(), std::strerror(errno));
      return 1;
    }
    if (S_ISDIR(st.st_mode)) {
      std::fprintf(stderr, "svtstat: %s: a directory, not a track file\n", f.c_str());
      return 1;
    }
    long lines = 0;
    if (count_lines(f, &lines) != 0) {
      std::fprintf(stderr, "svtstat: %s: %s\n", f.c_str(), std::strerror(errno));
      return 1;
    }
    // The track list does the counting, as on the device.
    TripStats stats;
    TrackList* list = track_list_create();
    if (list == nullptr) throw std::bad_alloc();
    list->trip = &stats;
    track_list_load(list, f.c_str(), lines_rule(f));
    const long points = track_list_count(list);
    track_list_destroy(list);
    // An empty file is an empty track (current.svt after a reset); lines
    // without a single point are no track (a raw NMEA log, junk).
    if (lines > 0 && points == 0) {
      std::fprintf(stderr, "svtstat: %s: no track point in %ld line%s: not a track file\n",
                   f.c_str(), lines, lines == 1 ? "" : "s");
      return 1;
    }
    all.push_back(stats);
  }
  if (!route.empty()) {
    print_route(files[0], files[1], units.imperial);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  for (std::size_t i = 0; i < files.size(); ++i) print_stats(files[i], all[i], units);

  if (!profile.empty()) {
    std::vector<ProfilePoint> points;
    for (const std::string& f : files) {
      double start = points.empty() ? 0 : points.back().distance;
      if (units.imperial) start /= kMilesPerKm;
      if (add_profile(f, units, start, &points) != 0) {
        std::fprintf(stderr, "svtstat: %s: %s\n", f.c_str(), std::strerror(errno));
        return 1;
      }
    }
    ProfileLabels labels;
    labels.title = files.size() == 1 ? track_name_from_path(files[0])
                                     : track_name_from_path(files.front()) + " to " +
                                           track_name_from_path(files.back());
    // The same spelling as the text above.
    labels.distance_unit = units.imperial ? "mi" : "km";
    labels.altitude_unit = units.imperial ? "ft" : "m";
    const ProfilePicture pic = draw_profile(points, labels);
    std::string error;
    if (!png_write_rgb565(profile, pic.pixels.data(), pic.width, pic.height, &error)) {
      std::fprintf(stderr, "svtstat: %s: %s\n", profile.c_str(), error.c_str());
      return 1;
    }
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return print_version("svtstat");
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "svtstat: out of memory: the tracks are too large\n");
    return 1;
  }
}

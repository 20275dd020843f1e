// Track files out as GPX 1.1: one track per file, a segment for each stretch
// of continuous fixes, a point per line that the application itself would
// turn into a track point, and the bookmarks as waypoints.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fix_record.h"
#include "gpx_values.h"
#include "tool_io.h"
#include "track_files.h"

// Namespace of the elements GPX 1.1 has no place for (speed, course).
constexpr const char* kSelvaroGpxNamespace = "urn:selvaro:gpx-extensions:1";

// <fix>: GGA's quality and RMC's status say fix or no fix and differential,
// but not 2d or 3d; a fix with an altitude counts as 3d.
//   status V or quality 0                        none
//   quality 2                                    dgps
//   quality 3                                    pps
//   quality 1, 4 or 5, or no quality and status A  3d with altitude, else 2d
//   anything else (estimated, manual, simulated) no <fix> element
enum class GpxFix { absent, none, fix_2d, fix_3d, dgps, pps };

// "none", "2d", "3d", "dgps", "pps"; null for absent.
const char* gpx_fix_text(GpxFix fix);

struct GpxPoint {
  double lat = 0;          // signed decimal degrees
  double lon = 0;          // [-180, 180)
  int coord_decimals = 9;  // degrees digits to write: keep the NMEA minutes' last digit
  Decimal ele;             // metres (feet converted when the unit says F)
  bool has_time = false;
  UtcTime time;            // from the date and the time fields
  Decimal geoid;           // geoid separation, metres
  GpxFix fix = GpxFix::absent;
  int sat = -1;            // satellites in use; -1 when the field holds no count
  Decimal hdop;
  Decimal speed;           // metres per second, from knots
  Decimal course;          // degrees true
  bool new_segment = false;  // the fix was lost before this point
  std::string line;        // the receiver's fix line, newline left out
};

// The receiver's line travels in the point's extensions so that gpx2svt can
// give it back byte for byte. A line of printable ASCII (0x20 to 0x7E) goes
// as it is, in <selvaro:line>. Any other line (a receiver's free field may
// hold bytes of 0x80 and above or control bytes, which XML 1.0 cannot hold
// even as character references) goes in <selvaro:escapedline>: every byte
// other than 0x21 to 0x7E, and "%" itself, as "%" and two upper-case hex
// digits; so the text is printable ASCII without blanks, which no XML tool
// changes.
bool gpx_line_is_plain(const std::string& line);
std::string gpx_escape_line(const std::string& line);
// The bytes of an escaped line; false when the text (XML white space around
// it allowed) is not such an escape.
bool gpx_unescape_line(const std::string& text, std::string* line);

// The application's rule, taken from the map's own track list: a line is a
// track point exactly when track_list_add_fix appends one (its position
// fields make a valid Position).
bool is_track_point(const FixRecord& record);

enum class FixPoint { point, skipped, out_of_range };

// One fix line to a GPX point. skipped: not a track point (as on the map);
// out_of_range: a point GPX cannot hold (latitude beyond 90, longitude
// beyond 180, or no finite number).
FixPoint gpx_point_from_fix(const FixRecord& record, GpxPoint* out);

struct GpxTrack {
  std::string name;
  std::vector<GpxPoint> points;
  long long lines = 0;
  long long bad_lines = 0;  // skipped, each with a warning
};

// Where the fix was lost, a track needs a new segment, not a straight line
// across the gap: more than gap_seconds between two points, or a jump that
// no walker or car makes (faster than jump_speed over at least jump_metres).
struct SegmentRule {
  double gap_seconds = 60;   // the jumps are the trip figures' (track_break.h)
};

// Where the breaks are, point by point as a track streams through: whether
// p starts a new segment (track_break.h: a gap, time running back, a jump).
// Points without a time continue the segment they are in.
struct SegmentSplitter {
  SegmentRule rule;
  bool has_last = false;  // the last point with a time
  double last_lat = 0;
  double last_lon = 0;
  UtcTime last_time;
  bool breaks_before(const GpxPoint& p);
};

// Sets new_segment on every point after a break, as SegmentSplitter does.
void split_segments(GpxTrack* track, const SegmentRule& rule);

// Seconds from a to b (negative when b is earlier).
double seconds_between(const UtcTime& a, const UtcTime& b);

// A bookmark of the card's bookmarks file, as a GPX waypoint.
struct GpxWaypoint {
  std::string name;
  double lat = 0;
  double lon = 0;
  int coord_decimals = 9;
};

// Reads the bookmarks file ("LAT N LON E uncommented" a line; a mark made
// without a fix has empty texts and is left out quietly). A line that holds
// no position is skipped with a warning ("FILE:LINE: ...") to warn, and
// counted in *bad_lines. Returns 0, or -1 with a message when the file
// cannot be read.
int load_bookmarks(const std::string& path, std::vector<GpxWaypoint>* out, long long* bad_lines,
                   std::FILE* warn, std::string* error);

// What reading a track file found.
struct SvtReadCounts {
  long long lines = 0;
  long long points = 0;
  long long bad_lines = 0;         // skipped, each with a warning
  long long older_days = 0;        // records of an older day after a newer one, left out
  long long first_older_line = 0;  // the line of the first of them
  long long bytes = 0;             // bytes read
};

// Reads the track file open as f (named path) with the fix-line reader, by
// the map's rule, and hands every point to on_point in order: a line of a
// recorded track (svt_is_recorded_track) is a point only when it has the
// daemon's record shape and is no fix of an earlier day than the record
// before it (RecordedDays, as the map and the trip figures leave them out),
// a line of any other file when its position parses. A line whose position
// GPX cannot hold is skipped with a warning ("FILE:LINE: ...") to warn and
// counted. byte_limit >= 0: reads no line that starts at or after that many
// bytes (what an earlier pass read, though the file grew since). Returns 0,
// or -1 with a message ("FILE: ...") on a read error. Memory does not grow
// with the file.
int read_svt_points(std::FILE* f, const std::string& path, long long byte_limit,
                    SvtReadCounts* counts, const std::function<void(const GpxPoint&)>& on_point,
                    std::string* error, Progress* progress, std::FILE* warn = stderr);

// The whole track file into memory, by read_svt_points (for small files and
// tests; svt2gpx streams). Returns 0, or -1 with a message ("FILE: ...")
// when the file cannot be read.
int load_svt_track(const std::string& path, GpxTrack* track, std::string* error,
                   Progress* progress, std::FILE* warn = stderr);

// The box around points, for the GPX metadata.
struct GpxBounds {
  double min_lat = 90, max_lat = -90, min_lon = 180, max_lon = -180;
  bool any = false;
  void add(double lat, double lon);
};

// Writes a GPX 1.1 document as its parts come, so that a track of any
// length costs no memory: start (the <metadata> with time, now_utc null:
// none, and the bounds, which the caller found by reading the tracks once
// before), then for each track start_track, point... , end_track, then
// finish. start and finish return 0, or -1 with a message when the writer
// failed (a failure in between shows at finish); the stream's own errors
// are the caller's to check.
class GpxStreamWriter {
 public:
  GpxStreamWriter() = default;
  GpxStreamWriter(const GpxStreamWriter&) = delete;
  GpxStreamWriter& operator=(const GpxStreamWriter&) = delete;
  ~GpxStreamWriter();

  int start(std::FILE* out, const GpxBounds& bounds, const std::vector<GpxWaypoint>& waypoints,
            const UtcTime* now_utc, std::string* error);
  void start_track(const std::string& name);
  // new_segment: the fix was lost before p (ignored for a track's first point).
  void point(const GpxPoint& p, bool new_segment);
  void end_track();
  int finish(std::string* error);

 private:
  struct State;
  State* state_ = nullptr;
};

// Writes the GPX 1.1 document: a <metadata> with time (now_utc; null: none)
// and the bounds of all points, the waypoints, then the tracks. Returns 0,
// or -1 when the writer failed (the stream's own errors are the caller's to
// check).
int write_gpx(std::FILE* out, const std::vector<GpxTrack>& tracks, std::string* error,
              Progress* progress = nullptr, const std::vector<GpxWaypoint>& waypoints = {},
              const UtcTime* now_utc = nullptr);

// The texts that svt2gpx writes for a point's values, and that gpx2svt
// checks the receiver's line against; empty for a value left out.
struct GpxPointTexts {
  std::string lat, lon, ele, time, geoid, fix, sat, hdop, speed, course;
};
GpxPointTexts gpx_point_texts(const GpxPoint& p);

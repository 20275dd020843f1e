// The two tracks in memory (reference and current) as singly linked lists
// of points in decimal degrees. The map frame that places them on the
// screen is the screens' (map_view.h).
//
// Points are carved out of blocks that the list owns, so a point costs its
// own 32 bytes (24 on the device) and no allocator header. Points are only
// ever removed by thinning a list that outgrew its budget (track_budget.h).
#pragma once

#include <cstdint>
#include <cstring>

#include "fix_record.h"

struct TrackPoint {
  double lon;         // signed decimal degrees, east positive
  double lat;         // signed decimal degrees, north positive
  float altitude;     // the fix's altitude field as a number; kNoAltitude when none
  TrackPoint* next;   // null at the end
};

// The altitude of a point whose fix had none (a 2D fix, an empty field):
// its place counts, its altitude does not. No reading of an altitude field
// gives it (the loader reads at most nine digits; a text that reads as
// -3.4e38 is taken as none too), and it is no NaN, so points still compare
// equal to themselves.
constexpr float kNoAltitude = -3.40282347e38f;  // -FLT_MAX

// Whether the point has an altitude: a compare of bits, cheap where floats
// are a library's work.
inline bool track_point_has_altitude(float altitude) {
  uint32_t bits;
  uint32_t none;
  std::memcpy(&bits, &altitude, sizeof bits);
  std::memcpy(&none, &kNoAltitude, sizeof none);
  return bits != none;
}
inline bool track_point_has_altitude(const TrackPoint& p) {
  return track_point_has_altitude(p.altitude);
}

struct TrackBlock;   // storage of the points, private to track.cpp
struct TrackBudget;  // track_budget.h
struct TripStats;    // trip_stats.h

struct TrackList {
  TrackPoint* head;          // first point, null when empty
  TrackPoint** tail_link;    // link filled by the next append: &head or &last->next
  int has_points;            // 0 until the first point; bounds valid only when 1
  double max_lon;
  double min_lon;
  double min_lat;
  double max_lat;
  TrackBlock* blocks;        // newest block first
  TripStats* trip;           // kept up to date with every point added; null: none
  TrackBudget* budget;       // null: no limit to the points held
  // A number no other list had in this program, renewed whenever points
  // leave the list or move (track_list_cut_after, thinning): whoever keeps
  // something per point sees a new or rearranged list by it, even when the
  // list took over a freed list's address. Only appends keep it.
  uint64_t generation;
};

// A new empty list on the heap; null when memory ran out (every function
// here treats a null list as an empty one).
TrackList* track_list_create();
// Releases the list and all its points.
void track_list_destroy(TrackList* list);
// Appends the fix's position as a point (altitude from its altitude field),
// or does nothing when the position does not parse or memory ran out. The
// list's trip statistics, when it has them, take the point in.
// The first point sets the bounds with a 0.0001-degree margin; later points
// only widen them.
void track_list_add_fix(TrackList* list, const FixRecord& fix);
// Which lines of a track file may become points.
enum class TrackLines {
  kAny,        // every line whose position parses: a reference track that
               // the user wrote may hold fewer than seventeen fields
  kWholeOnly,  // the daemon's records only (fix_text_is_recorded): a line of
               // another shape is an append cut by power loss, whose last
               // field (an altitude, say) may be cut to a wrong value, or
               // such a cut glued to stale bytes of an older track; and no
               // record of an earlier day than the one before (RecordedDays)
};

// Records of an older day after a newer one in a recording are not the
// hiker's: FAT may grow a file before its data reach the card, so after a
// power cut the tail of current.svt can hold an older, deleted track's
// bytes. Such a tail glued to a cut record has the record's shape, but
// its date (the older record's) lies before the date of the record before
// it, as do the whole older records after it. The hiker's own records
// never go back to an earlier day: a recording resumed after a gap, or
// past midnight, has a later date; a time that runs back within a day (a
// replay started again) stays a point, and the trip figures break there.
struct RecordedDays {
  int last = -1;  // yymmdd of the last record taken; -1: none yet
  // Whether a record of this date (a field's text: ddmmyy, ending at a
  // field end) belongs to the track; a date of another form is no
  // judgement.
  bool take(const char* date);
};
// The same for a record: only a fix the receiver took as valid is judged
// (a cold start's placeholder date, 1980 read as 2080, says nothing).
bool recorded_fix_takes_day(RecordedDays& days, const FixRecord& fix);

// Appends every usable fix line of the file at path (a host path: callers
// pass device_path(...)), the same points as read_track_line and
// track_list_add_fix would give, line by line. A file that does not open
// leaves the list as it is.
void track_list_load(TrackList* list, const char* path, TrackLines lines = TrackLines::kAny);
// Follows the recorded track (current.svt), which only grows by the
// daemon's appends: the trip figures of its records, read from where the
// last call stopped, whole lines only (a line the daemon is still
// appending is taken once it is whole).
struct TrackFollower {
  long long offset = 0;            // bytes taken so far
  RecordedDays days;               // the date of the last record taken
  unsigned long long device = 0;   // the file they were taken from
  unsigned long long inode = 0;
};
// Takes in what was appended since the last call, as track_list_load with
// TrackLines::kWholeOnly would count it. When the file is another one
// (Reset filed the old one), shorter than before, or missing, the figures
// start again from its start (none when missing). Returns whether the
// figures changed.
bool track_trip_follow(TrackFollower& follower, TripStats& stats, const char* path);
// The loader of both of the above in one read, for a caller that loads the
// recorded track's points and figures together or resumes a load
// (track_cache.h): reads the open file fd from where it stands, with days as
// the lines before left them. Whole lines go into list
// and trip (either may be null; trip as track_trip_follow counts, list as
// track_list_load reads); a last line without its newline into list only.
// Returns the bytes of the whole lines taken; days is left after them.
// whole_points (may be null) gets the number of points the whole lines
// added, or -1 when the list was thinned meanwhile.
long long track_list_load_lines(TrackList* list, TripStats* trip, int fd, TrackLines lines,
                                RecordedDays& days, long* whole_points = nullptr);
// Appends a point of these numbers as the loader does (bounds, budget), for
// a copy of points that a load once gave (track_cache.h).
void track_list_append(TrackList* list, double lon, double lat, float altitude);
// Number of points (walks the list).
long track_list_count(const TrackList* list);

// Ends the list at last (null: empties it) and releases the storage behind
// it, which later points then reuse. The points up to last must be the
// first ones in storage order, as the points of a list are until something
// relinks them: thinning moves the points it keeps forward along the list.
// Bounds stay as they are; the list gets a new generation.
void track_list_cut_after(TrackList* list, TrackPoint* last);

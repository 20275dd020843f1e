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
  float altitude;     // the fix's altitude field as a number; 0 when none
  TrackPoint* next;   // null at the end
};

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
               // such a cut glued to stale bytes of an older track
};

// Appends every usable fix line of the file at path (a host path: callers
// pass device_path(...)), the same points as read_track_line and
// track_list_add_fix would give, line by line. A file that does not open
// leaves the list as it is.
void track_list_load(TrackList* list, const char* path, TrackLines lines = TrackLines::kAny);
// Number of points (walks the list).
long track_list_count(const TrackList* list);

// Ends the list at last (null: empties it) and releases the storage behind
// it, which later points then reuse. The points up to last must be the
// first ones in storage order, as the points of a list are until something
// relinks them: thinning moves the points it keeps forward along the list.
// Bounds stay as they are; the list gets a new generation.
void track_list_cut_after(TrackList* list, TrackPoint* last);

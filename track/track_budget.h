// A memory budget for the two tracks in memory. A track that is never filed
// grows by about 3,600 points an hour for as long as recording lasts, and
// the navigation software shares the device's memory; so the reference and
// the current track together hold at most kTrackPointBudget points (about
// 6 MB on the device). Beyond it a list keeps its newest points whole and
// every stride-th of the older ones (counted in the order they were added),
// the stride doubling as the track grows: the older part is thinned evenly,
// so the map and the profile keep their shape. Only memory is thinned; the
// files are never touched, and whatever is computed as points are added
// (bounds, statistics) has seen every point.
#pragma once

#include "track.h"

// Points of both lists together.
constexpr long kTrackPointBudget = 250000;

// What a list may hold and how it was thinned so far. Owned by this module.
struct TrackBudget {
  long limit = 0;      // most points held; a list holds at most 3/4 of it after thinning
  long added = 0;      // points added to the list, thinned ones included
  long stride = 1;     // of the points added before boundary, every stride-th is held
  long boundary = 0;   // points added from here on are all held
  long held = 0;       // points the list holds
};

enum class TrackRole { kReference, kCurrent };

// Puts a newly created (empty) list under the budget: the reference track
// may take half of it, the current track what the reference leaves. Call
// before loading; again for a new current list (after "Reset"). A null list
// is ignored.
void track_budget_attach(TrackList* list, TrackRole role);

// Called by the track list after each point it appended to a list with a
// budget: thins the list once it holds more than its limit.
void track_budget_point_added(TrackList* list);

// Times any list was thinned since the program started: a change means the
// points of a list moved, so whatever keeps pointers into it starts afresh.
long track_budget_thinnings();

// The building block, for tests: thins a list with this budget as above.
void track_budget_thin(TrackList* list, TrackBudget* budget);

#include "track_budget.h"

#include <cstdio>

namespace {

TrackBudget g_reference;
TrackBudget g_current;
long g_thinnings = 0;

// After thinning a list holds at most a quarter of its limit as its newest
// points and half of it as the older ones: the next thinning is a quarter of
// the limit away, so each added point costs a few copies at most.
long newest_kept(long limit) { return limit / 4 > 0 ? limit / 4 : 1; }
long older_kept(long limit) { return limit / 2 > 0 ? limit / 2 : 1; }

// Points held of those added before boundary: 0, stride, 2 * stride, ...
long held_below(long boundary, long stride) { return (boundary + stride - 1) / stride; }

}  // namespace

void track_budget_attach(TrackList* list, TrackRole role) {
  if (list == nullptr) return;
  TrackBudget& budget = role == TrackRole::kReference ? g_reference : g_current;
  budget = TrackBudget{};
  if (role == TrackRole::kReference) {
    budget.limit = kTrackPointBudget / 2;
  } else {
    // The reference track is loaded first and never grows afterwards.
    budget.limit = kTrackPointBudget - g_reference.held;
  }
  list->budget = &budget;
}

void track_budget_point_added(TrackList* list) {
  TrackBudget* budget = list->budget;
  ++budget->added;
  if (++budget->held <= budget->limit || budget->limit <= 0) return;
  track_budget_thin(list, budget);
  if (g_thinnings++ == 0) {
    std::fputs("selvaro: tracks too long to hold every point in memory: older points are "
               "thinned evenly on the screen; the track files are not changed\n",
               stderr);
  }
}

long track_budget_thinnings() { return g_thinnings; }

void track_budget_thin(TrackList* list, TrackBudget* budget) {
  TrackBudget& b = *budget;
  long boundary = b.added - newest_kept(b.limit);
  if (boundary < b.boundary) boundary = b.boundary;
  long stride = b.stride;
  while (held_below(boundary, stride) > older_kept(b.limit)) stride *= 2;

  // Moves the points that stay to the front of the list, in order, so the
  // storage behind the last one can be reused. number: the order in which
  // the point under read was added.
  TrackPoint* write = list->head;
  TrackPoint* last = nullptr;
  long held = 0;
  long number = 0;
  for (const TrackPoint* read = list->head; read != nullptr; read = read->next) {
    if (number >= boundary || number % stride == 0) {
      write->lon = read->lon;
      write->lat = read->lat;
      write->altitude = read->altitude;
      last = write;
      write = write->next;
      ++held;
    }
    if (number < b.boundary) {
      number += b.stride;
      if (number > b.boundary) number = b.boundary;
    } else {
      ++number;
    }
  }
  track_list_cut_after(list, last);
  b.boundary = boundary;
  b.stride = stride;
  b.held = held;
}

#include "track_budget.h"

#include <malloc.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "temp_root.h"
#include "trip_stats.h"

namespace {

// A fix whose altitude is its number, so a held point tells which it was;
// the position walks north-east.
FixRecord numbered_fix(long n) {
  FixRecord fix{};
  std::snprintf(fix.latitude, kFieldSize, "45%07.4f", 10 + (n % 400000) * 0.0001);
  std::snprintf(fix.lat_hemisphere, kFieldSize, "N");
  std::snprintf(fix.longitude, kFieldSize, "007%07.4f", 10 + (n % 400000) * 0.0001);
  std::snprintf(fix.lon_hemisphere, kFieldSize, "E");
  std::snprintf(fix.altitude, kFieldSize, "%ld", n);
  return fix;
}

std::vector<long> numbers_held(const TrackList* list) {
  std::vector<long> held;
  for (const TrackPoint* p = list->head; p != nullptr; p = p->next) {
    held.push_back(static_cast<long>(p->altitude));
  }
  return held;
}

std::size_t heap_in_use() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

}  // namespace

// Whatever the count, the list holds the first point, then older points at
// one even spacing, then the newest points without a gap; never more than
// the limit, and the bounds still cover every point added.
TEST(TrackBudget, KeepsTheNewestAndThinsTheOlderEvenly) {
  const struct {
    long limit, added;
  } cases[] = {{100, 100}, {100, 101}, {100, 250}, {100, 1000}, {100, 12345}, {8, 9},
               {1000, 100000}, {4, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + " / " + std::to_string(c.added));
    TrackList* list = track_list_create();
    TrackBudget budget;
    budget.limit = c.limit;
    list->budget = &budget;
    for (long n = 0; n < c.added; ++n) track_list_add_fix(list, numbered_fix(n));

    const std::vector<long> held = numbers_held(list);
    ASSERT_FALSE(held.empty());
    EXPECT_LE(static_cast<long>(held.size()), c.limit);
    EXPECT_EQ(static_cast<long>(held.size()), budget.held);
    EXPECT_EQ(budget.added, c.added);
    EXPECT_EQ(held.front(), 0);
    EXPECT_EQ(held.back(), c.added - 1);
    // From the newest backwards: consecutive down to the boundary, then
    // one stride all the way down to the first point.
    std::size_t i = held.size() - 1;
    while (i > 0 && held[i - 1] == held[i] - 1 && held[i - 1] >= budget.boundary) --i;
    EXPECT_GE(static_cast<long>(held.size() - i), std::min(c.added, c.limit / 4));
    for (std::size_t j = 1; j <= i; ++j) {
      ASSERT_EQ(held[j - 1] % budget.stride, 0) << "point " << held[j - 1];
      ASSERT_TRUE(held[j] - held[j - 1] == budget.stride || held[j] == budget.boundary)
          << held[j - 1] << " then " << held[j];
    }
    if (c.added > c.limit) {
      // The older part still reaches over most of what was added.
      EXPECT_GE(static_cast<long>(i), c.limit / 8);
    }
    // The bounds are those of every point added.
    TrackList* whole = track_list_create();
    for (long n = 0; n < c.added; ++n) track_list_add_fix(whole, numbered_fix(n));
    EXPECT_EQ(list->max_lat, whole->max_lat);
    EXPECT_EQ(list->min_lat, whole->min_lat);
    EXPECT_EQ(list->max_lon, whole->max_lon);
    EXPECT_EQ(list->min_lon, whole->min_lon);
    track_list_destroy(whole);
    track_list_destroy(list);
  }
}

// Thinning moves points within the storage the list has: however long the
// track grows, its heap stays that of the limit.
TEST(TrackBudget, MemoryStaysWithinTheLimit) {
  constexpr long kLimit = 20000;
  TrackList* list = track_list_create();
  TrackBudget budget;
  budget.limit = kLimit;
  list->budget = &budget;
  const std::size_t before = heap_in_use();
  for (long n = 0; n < 300000; ++n) track_list_add_fix(list, numbered_fix(n));
  const std::size_t used = heap_in_use() - before;
  EXPECT_LE(used, static_cast<std::size_t>(kLimit) * sizeof(TrackPoint) + 8192 * sizeof(TrackPoint))
      << used / sizeof(TrackPoint) << " points' worth";
  EXPECT_EQ(track_list_count(list), budget.held);
  track_list_destroy(list);
}

// The two lists share the budget: the reference may take half of it, the
// current track the rest, also after it is made anew.
TEST(TrackBudget, ReferenceTakesHalfAndCurrentTheRest) {
  TrackList* reference = track_list_create();
  track_budget_attach(reference, TrackRole::kReference);
  ASSERT_NE(reference->budget, nullptr);
  EXPECT_EQ(reference->budget->limit, kTrackPointBudget / 2);
  for (long n = 0; n < 1000; ++n) track_list_add_fix(reference, numbered_fix(n));

  TrackList* current = track_list_create();
  track_budget_attach(current, TrackRole::kCurrent);
  EXPECT_EQ(current->budget->limit, kTrackPointBudget - 1000);
  track_list_destroy(current);
  current = track_list_create();
  track_budget_attach(current, TrackRole::kCurrent);
  EXPECT_EQ(current->budget->limit, kTrackPointBudget - 1000);
  EXPECT_EQ(current->budget->added, 0);

  const long thinnings = track_budget_thinnings();
  for (long n = 0; n <= kTrackPointBudget - 1000; ++n) track_list_add_fix(current, numbered_fix(n));
  EXPECT_EQ(track_budget_thinnings(), thinnings + 1);
  EXPECT_LE(track_list_count(reference) + track_list_count(current), kTrackPointBudget);
  track_list_destroy(current);
  track_list_destroy(reference);
}

// Points that do not parse are no points: they do not count.
TEST(TrackBudget, OnlyAppendedPointsCount) {
  TrackList* list = track_list_create();
  TrackBudget budget;
  budget.limit = 10;
  list->budget = &budget;
  FixRecord no_position{};
  for (int n = 0; n < 100; ++n) track_list_add_fix(list, no_position);
  EXPECT_EQ(budget.added, 0);
  EXPECT_EQ(list->head, nullptr);
  track_list_destroy(list);
}

// The trip figures are taken as each point is added: thinning afterwards
// changes none of them.
TEST(TrackBudget, TripFiguresSeeEveryPoint) {
  TrackList* thinned = track_list_create();
  TrackList* whole = track_list_create();
  TripStats thinned_trip, whole_trip;
  thinned->trip = &thinned_trip;
  whole->trip = &whole_trip;
  TrackBudget budget;
  budget.limit = 50;
  thinned->budget = &budget;
  for (long n = 0; n < 1000; ++n) {
    FixRecord fix = numbered_fix(n);
    std::snprintf(fix.altitude, kFieldSize, "%ld", 1000 + (n % 97) * 3);
    track_list_add_fix(thinned, fix);
    track_list_add_fix(whole, fix);
  }
  ASSERT_LT(track_list_count(thinned), 50);
  EXPECT_EQ(thinned_trip.points, 1000);
  EXPECT_EQ(thinned_trip.distance_um, whole_trip.distance_um);
  EXPECT_EQ(thinned_trip.ascent, whole_trip.ascent);
  EXPECT_EQ(thinned_trip.descent, whole_trip.descent);
  EXPECT_EQ(thinned_trip.highest_m, whole_trip.highest_m);
  track_list_destroy(thinned);
  track_list_destroy(whole);
}

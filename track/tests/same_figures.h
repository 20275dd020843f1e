// Two trip statistics of the same points compared field by field, the
// altitudes to the bit: for the tests that reach the figures two ways.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "trip_stats.h"

inline void expect_same_figures(const TripStats& a, const TripStats& b) {
  EXPECT_EQ(a.points, b.points);
  EXPECT_EQ(a.distance_um, b.distance_um);
  EXPECT_EQ(a.ascent, b.ascent);
  EXPECT_EQ(a.descent, b.descent);
  EXPECT_EQ(std::memcmp(&a.highest_m, &b.highest_m, sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(&a.lowest_m, &b.lowest_m, sizeof(float)), 0);
  EXPECT_EQ(a.first_time, b.first_time);
  EXPECT_EQ(a.last_time, b.last_time);
  EXPECT_EQ(a.elapsed_s, b.elapsed_s);
  EXPECT_EQ(a.moving_s, b.moving_s);
  EXPECT_EQ(a.moving_distance_um, b.moving_distance_um);
  EXPECT_EQ(a.breaks, b.breaks);
  EXPECT_EQ(a.last_lat, b.last_lat);
  EXPECT_EQ(a.climb.turn, b.climb.turn);
}

// Where a track breaks: between two timed points that no walk joins. The
// GPX export starts a new segment there, and the trip figures count no
// distance, no moving time and no climb across it.
#pragma once

constexpr long long kBreakGapMs = 60 * 1000;  // no fix for more than a minute
// A jump of at least kBreakJumpUm faster than kBreakJumpUmPerMs (100 m/s,
// 360 km/h); shorter jumps at a fast pace are receiver noise.
constexpr long long kBreakJumpUm = 200LL * 1000 * 1000;
constexpr long long kBreakJumpUmPerMs = 100LL * 1000;

// Whether the step from one timed point to the next is a break: time ran
// backwards (a restarted replay, a receiver's bad date), a gap, or a jump.
// dt_ms: milliseconds from the first point to the second; um: micrometres
// between them; gap_ms: a longer gap than the minute (svt2gpx's --gap).
// Integers only: the device counts every point with it.
inline bool track_step_breaks(long long dt_ms, long long um, long long gap_ms = kBreakGapMs) {
  if (dt_ms < 0 || dt_ms > gap_ms) return true;
  return um >= kBreakJumpUm && um > dt_ms * kBreakJumpUmPerMs;
}

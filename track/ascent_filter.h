// Ascent and descent of a walk from its altitudes, with GPS altitude noise
// left out. Fed one altitude at a time at a constant cost, so the trip
// figures and any other screen that counts climbing share one rule.
//
// The rule: a hysteresis band. A climb counts once the altitude has risen
// kAscentBandM above the last low point (a descent once it has fallen that
// far below the last high point); within a climb every new high counts.
// Receivers' altitude noise of up to +-3 m spans 6 m, so a band of 7 m never
// counts a hiker standing still, whatever the kind of noise (independent
// fixes, a slow swing, a drift), while a real climb is counted from its true
// low to its high within the noise at its two ends.
#pragma once

constexpr float kAscentBandM = 7.0f;          // metres
constexpr int kAscentUnitsPerMetre = 1024;    // altitudes are fed in 1/1024 m

struct AscentFilter {
  long long ascent = 0;   // 1/1024 m
  long long descent = 0;
  bool started = false;   // an altitude since the start or the last restart
  int climb = 0;          // +1 climbing, -1 descending, 0 not known yet
  int turn = 0;           // the last high (climbing) or low (descending)
  int low = 0;            // while climb is 0: lowest and highest so far
  int high = 0;

  // One altitude, in 1/1024 m (within +-2^20 m, so differences fit an int).
  void add(int units);
  // The next altitude starts afresh: a step from a break in the track (a
  // jump, a gap, time running back) is no climb.
  void restart() {
    started = false;
    climb = 0;
  }
  double ascent_m() const { return static_cast<double>(ascent) / kAscentUnitsPerMetre; }
  double descent_m() const { return static_cast<double>(descent) / kAscentUnitsPerMetre; }
};

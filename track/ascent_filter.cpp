/*
 * Applies the hysteresis band to each altitude: until a direction is known it tracks the low and
 * high, then counts every new extreme and switches direction only after a reversal of the full
 * band.
 */
#include "ascent_filter.h"

namespace {

// 7 m at 1024 units per metre is 7168 units.
constexpr int kBandUnits = static_cast<int>(kAscentBandM * kAscentUnitsPerMetre);

}  // namespace

void AscentFilter::add(int a) {
  if (!started) {
    started = true;
    climb = 0;
    low = high = a;
    return;
  }
  switch (climb) {
    case 0:
      // A rise from a 1000 m low to 1007 m counts all 7 m at once.
      if (a - low >= kBandUnits) {
        ascent += a - low;
        climb = 1;
        turn = a;
      } else if (high - a >= kBandUnits) {
        descent += high - a;
        climb = -1;
        turn = a;
      } else {
        if (a < low) low = a;
        if (a > high) high = a;
      }
      break;
    case 1:
      // A dip short of the band leaves turn at the high, so that noise never counts.
      if (a > turn) {
        ascent += a - turn;
        turn = a;
      } else if (turn - a >= kBandUnits) {
        descent += turn - a;
        climb = -1;
        turn = a;
      }
      break;
    default:
      if (a < turn) {
        descent += turn - a;
        turn = a;
      } else if (a - turn >= kBandUnits) {
        ascent += a - turn;
        climb = 1;
        turn = a;
      }
      break;
  }
}

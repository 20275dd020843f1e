// The map layer of the main screen: the reference and current tracks on the
// map, the altitude profile of the current track and the cross at its last
// point. Map positions and profile rows are kept from pass to pass while
// the frame stays the same and the lists only grow; the plain walk of every
// point, which they must reproduce pixel by pixel, is kept beside them
// (map_layer_use_cache).
#pragma once

#include "map_view.h"
#include "track.h"

// How the profile reads altitudes: corrected and converted exactly as the
// altitude readout is, so its labels and the readout agree.
struct ProfileUnits {
  bool imperial = false;
  int correction = 0;  // metres

  bool operator!=(const ProfileUnits& o) const {
    return imperial != o.imperial || correction != o.correction;
  }
  const char* name() const { return imperial ? "ft" : "m"; }
};

// An altitude of the fix or of a track point in the readout's units.
float corrected_altitude(float metres, const ProfileUnits& units);

// Draws both tracks and the profile into the map area for the frame, and
// shifts the last three profile altitudes into trend.
void draw_map_layer(const TrackList* reference, const TrackList* current, const MapFrame& frame,
                    const ProfileUnits& units, int trend[3]);

// Releases the kept positions and rows; the next pass places every point.
void map_layer_forget();
// Off: every pass walks every point (the tests' reference).
void map_layer_use_cache(bool on);

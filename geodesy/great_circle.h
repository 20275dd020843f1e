// Distance along the great circle of a sphere, for steps too long for a
// flat earth (a gap in the fixes, a lost fix in a GPX file).
//
// The haversine formula (R. W. Sinnott, "Virtues of the Haversine", Sky and
// Telescope 68 (2), 159, 1984), well conditioned for short and long
// distances alike, on a sphere of the mean earth radius R1 = (2a + b) / 3
// of the ellipsoid (H. Moritz, "Geodetic Reference System 1980", Bulletin
// Geodesique 54, 1980): within 0.5 % of the ellipsoid's distance. Rounding
// that would take the haversine outside 0..1 is held there, so antipodes
// give half the circumference and no input gives NaN from the root.
#pragma once

constexpr double kMeanEarthRadiusM = 6371008.8;

// Metres from (lat1, lon1) to (lat2, lon2), signed decimal degrees.
double great_circle_m(double lat1, double lon1, double lat2, double lon2);

// The same for a step given by its start latitude and its differences in
// latitude and longitude (degrees), for callers that hold the differences
// exactly: the end latitude is lat1 + dlat.
double great_circle_step_m(double lat1, double dlat, double dlon);

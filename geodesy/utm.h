// UTM grid coordinates on WGS 84: the classic transverse Mercator series
// (meridian arc to n^5, longitude difference to l^8), single-precision
// central meridian, plain 6-degree zones (no Norway/Svalbard exceptions).
#pragma once

#include "position.h"

// pos must be valid (nothing is stored otherwise). easting and northing in
// metres (false northing added when the northing is negative), zone 1..61,
// letter 'N' or 'S' by the hemisphere flag.
void to_utm(const Position& pos, double* easting, double* northing, int* zone, char* letter);

double degrees_to_radians(double d);
// Central meridian of a zone, radians, single precision.
float utm_zone_meridian(int zone);
// Meridian arc from the equator to phi (radians), metres.
double meridian_distance(double phi);
// Unscaled projection of (phi, lambda) on the meridian lambda0, radians.
void transverse_mercator(double phi, double lambda, float lambda0, double* x, double* y);

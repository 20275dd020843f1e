// Distance and bearing between two NMEA position texts (flat earth, single
// precision, 111.0 km per degree).
//
// Angle texts are read as in position.h; a text that is no angle reads as
// 0 degrees. A hemisphere text whose first byte is "S" (latitude) or "W"
// (longitude) makes the angle negative; anything else counts as N or E.
#pragma once

// Unsigned decimal degrees of an NMEA angle text.
float nmea_to_degrees(const char* text);

// Kilometres between point 1 and point 2 (each: latitude, its hemisphere,
// longitude, its hemisphere).
float destination_distance(const char* lat1, const char* ns1, const char* lon1, const char* ew1,
                           const char* lat2, const char* ns2, const char* lon2, const char* ew2);
// Degrees clockwise from north, 0..360, from point 1 to point 2.
float destination_bearing(const char* lat1, const char* ns1, const char* lon1, const char* ew1,
                          const char* lat2, const char* ns2, const char* lon2, const char* ew2);

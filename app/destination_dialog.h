// The "Set destination" screen: the destination from the current position
// or from the navigation application's route (its end or its start), or
// no destination at all.
#pragma once

#include "fix_record.h"

// Asks the navigation application for its route (up to about fifteen
// seconds without an answer, with kAskingNavigation on the screen), shows
// the five choices, carries out the one tapped and shows the result until a
// tap or for ten seconds. Taps made before the choices are drawn are
// dropped. A choice whose source has no position (no route, no fix) keeps
// the old destination and says so (kNoRoute, kNoPosition).
void run_destination_dialog(const FixRecord& fix);

constexpr char kAskingNavigation[] = "Asking the navigation application...";
constexpr char kNoRoute[] = "No route available";
constexpr char kNoPosition[] = "No GPS position";

// "<lat DMS>, <lon DMS>" of four position texts; ", " when they do not
// parse. out holds size bytes.
void position_label(const char* latitude, const char* lat_hemisphere, const char* longitude,
                    const char* lon_hemisphere, char* out, int size);

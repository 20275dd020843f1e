// The main menu: recording on and off, filing the current track away as a
// numbered past track, the destination screen, bookmarks, and the two ways
// back (to the altimeter, or out of the program).
#pragma once

#include "fix_record.h"
#include "track.h"

constexpr char kMenuWebAddress[] = "selvaro.example.org";

// run_main_menu's answer to "Trip": the main loop shows the trip screen.
constexpr int kMenuTrip = 1;
// ... and to "Route": the Route screen.
constexpr int kMenuRoute = 2;

// Shows the menu and carries out the choice: -1 for "Return to TomTom",
// kMenuTrip for "Trip", kMenuRoute for "Route", 0 for every other choice. A "Reset" that filed the
// track replaces current_track by an empty list, which keeps the old one's
// trip statistics, started again.
int run_main_menu(const FixRecord& fix, TrackList*& current_track);

// Files "current.svt" away as "past-N.svt" with the first N from 1 that the
// file system says is free, then creates a new empty "current.svt" (never
// over an existing one). Returns N; also when there was no current track
// and only the empty one was made. Returns -1 with errno set when nothing
// could be filed or made: every file is then left as it was.
int rotate_current_track();

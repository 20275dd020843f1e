// Which files on the card are the daemon's recordings, by name. Recordings
// take only lines of the daemon's record shape (power loss can leave torn
// records in them); any other track file (the reference track, a file made
// by gpx2svt) keeps the forgiving reading, as the map reads its reference
// track. The desktop tools ask here, so they read a file as the map does.
#pragma once

#include <string>

// The file's name without its folder and without ".svt": "past-3" for
// ".../tracks/past-3.svt".
std::string track_name_from_path(const std::string& path);

// Whether the file is one the daemon recorded: "current.svt", or
// "past-N.svt" with N one or more digits, in any case of letters.
bool svt_is_recorded_track(const std::string& path);

// When the file starts like a GPX (or any XML) document: the text of the
// refusal, naming gpx2svt; else empty.
std::string refuse_gpx_input(const std::string& path);

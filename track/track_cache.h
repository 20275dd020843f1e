// A compact copy of a loaded track beside its file on the card, so that a
// start-up reads a fifth of the bytes and does not parse the text again.
//
// The card is slow (2 to 5 MB/s) and the text is about 80 bytes a point; the
// copy holds the points' own bits (each double and float as the difference
// of its bits from the point before, zigzag varints: about 12 bytes a point)
// for the whole lines of the file it was made from, and for the recorded
// track also the trip figures and the record date at the end of those lines.
// The copy is only ever a shortcut: the points and figures are those the
// text gives, bit for bit, and any doubt reads the text.
//
// When a copy is taken (its key):
// - A reference track (TrackLines::kAny) must have the same size and
//   modification time as when the copy was made, and a copy is only made of
//   a file last changed at least kTrackCacheSettleSeconds before (FAT keeps
//   times in 2 s steps: a rewrite within the same step keeps the time).
// - The recorded track (TrackLines::kWholeOnly) only grows by the daemon's
//   appends: it must be at least as long as the lines the copy holds; what
//   follows them is read as text.
// - For both, samples of the covered bytes must match: the first and last
//   4 KiB and 512 bytes every 256 KiB (a file of another walk differs in its
//   first line already; Reset's new file too once it has grown past the
//   copy).
// A copy that is cut short, garbled, of another version or of another
// build's layout fails its checksums or header and is ignored.
#pragma once

#include <cstdint>

#include "track.h"
#include "trip_stats.h"

// Seconds a reference track must have been left alone before its copy
// counts: two FAT time steps.
constexpr long kTrackCacheSettleSeconds = 4;
// A copy is renewed when the text read beyond it exceeds this.
constexpr long long kTrackCacheStaleTail = 64 * 1024;

// What a load through the copy did, and what a later track_cache_store
// needs to write a new one.
struct TrackCacheNote {
  bool used = false;              // points came from the copy
  long long text_bytes = 0;       // bytes of the track read as text (after the copy's)
  bool store = false;             // a new copy is worth writing
  // The state after the whole lines (for the copy to write).
  TrackLines lines = TrackLines::kAny;
  long points = 0;                // the list's points of whole lines
  uint64_t generation = 0;        // the list's, right after the load
  long long covered = 0;          // bytes of whole lines
  long long size = 0;             // of the file when it was loaded
  long long mtime_s = 0;
  long mtime_ns = 0;
  uint64_t samples = 0;           // digest of the covered bytes' samples
  bool settled = false;           // a reference old enough for its time to count
  bool has_trip = false;
  TripStats trip;                 // the figures after the whole lines
  int days_last = -1;             // RecordedDays::last after them
};

// Loads the track at path into list (empty, budget attached if any) as
// track_list_load would, through the copy at cache_path when it still fits.
// With follower and trip (the recorded track), also the trip figures as a
// fresh track_trip_follow would count them, with follower set up for the
// next call: one read of the file for both. A missing track leaves all
// empty. note tells what was done. With CacheMiss::kLeaveEmpty a copy that
// does not fit reads nothing else: list, follower and trip stay empty and
// note->used false, for a caller that reads the text later.
enum class CacheMiss { kReadText, kLeaveEmpty };
void track_cache_load(TrackList* list, const char* path, const char* cache_path,
                      TrackLines lines, TrackFollower* follower, TripStats* trip,
                      TrackCacheNote* note, CacheMiss miss = CacheMiss::kReadText);

// Writes the copy that note asks for, from the list's first note.points
// points, through a temporary file, fsync and rename. Does nothing (false)
// when not asked, when the list changed other than by appends since the
// load, or when the card will not take it: a copy only saves time.
bool track_cache_store(const TrackList* list, const TrackCacheNote& note, const char* cache_path);


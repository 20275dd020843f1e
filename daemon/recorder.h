// The daemon's loop turn: publish each fix in the fix file and, while the
// recording flag file exists, append fixes to "current.svt" in batches of
// at most four lines, one open, write and close per batch.
//
// A batch closes on its fifth fix or when the minute (hhmm of utc_time)
// changes. The fix that closes a batch is published but not recorded, so the
// first fix after start-up is never recorded either.
#pragma once

#include "fix_record.h"

constexpr int kBatchSlots = 5;

struct FixBatch {
  FixRecord slots[kBatchSlots];
  int count;  // fixes held, 0-4; also the slot the next fix is read into
};

struct DaemonState {
  FixBatch batch;
  char batch_minute[100];  // utc_time of the fix that closed the last batch
};

// Registers the daemon in the power-event scripts under invocation_name (may
// be null: nothing is registered) and starts with an empty batch.
void daemon_start(DaemonState& state, const char* invocation_name);

// One loop turn without its two-second pause: reads a fix into the next slot
// and records it. Returns -1 when no GPS source opens (exit status 1), else 0.
int daemon_turn(DaemonState& state);

// The rest of a turn, for the fix already in slots[count]: publishes it and
// joins it to the batch or closes the batch.
void daemon_record_fix(DaemonState& state);

// Appends count (0-4) fix lines to the current track file in one write,
// creating the track directory and the file if need be. A file whose last
// line was torn (no final newline) gets a newline first. On failure prints
// "Problems in writing to /var/run" and returns -1; else 0. A batch that
// only partly fit (card full) is taken back out of the file.
int append_track_batch(const FixRecord* fixes, int count);

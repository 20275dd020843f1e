// What both conversion tools share around the conversion: the progress
// lines on standard error and an output that is complete or not there.
#pragma once

#include <cstdio>
#include <string>

// Seconds on a monotonic clock.
double monotonic_seconds();

// Progress of a long conversion. Nothing is shown during the first second;
// after that one line at most every second, so short runs stay quiet.
struct Progress {
  const char* tool = "";
  std::FILE* out = stderr;
  double (*now)() = monotonic_seconds;
  double start = 0;
  double last = 0;
  bool shown = false;
};

void progress_start(Progress* p, const char* tool);
// "tool: what: done units" or, when total is known (> 0), "... (42%)".
// Cheap enough to call every few thousand items, not for every item.
void progress_update(Progress* p, const char* what, long long done, long long total,
                     const char* units);
// A closing line with the total and the time taken, only when progress
// lines were shown.
void progress_finish(Progress* p, long long done, const char* units);

// The converted output: standard output for "-" (or an empty path), else a
// temporary file beside path that replaces path only when it is complete.
struct Output {
  std::string path;
  std::string temp_path;
  std::FILE* stream = nullptr;
};

// Returns 0, or -1 with a message in *error.
int output_open(Output* out, const std::string& path, std::string* error);
// Flushes, syncs and (for a file) renames into place; -1 with a message
// when any write failed, and then nothing replaces path.
int output_commit(Output* out, std::string* error);
// Drops what was written; path keeps what it had.
void output_abort(Output* out);

// svt2gpx: recorded track files to one GPX 1.1 file, one track per file.
#include <libxml/parser.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "gpx_write.h"
#include "tool_io.h"

namespace {

const char kUsage[] =
    "usage: svt2gpx [-o OUT.gpx] FILE.svt...\n"
    "Writes one GPX 1.1 track per track file, named after the file, to standard\n"
    "output or to OUT.gpx, which is replaced only when every file converted.\n"
    "As on the map, a recorded track keeps only whole records of the daemon;\n"
    "reference.svt keeps every line with a position.\n";

int usage_error(const char* what) {
  std::fprintf(stderr, "svt2gpx: %s\n%s", what, kUsage);
  return 2;
}

int run(int argc, char** argv) {
  std::vector<std::string> inputs;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(a, "-o") == 0 || std::strcmp(a, "--output") == 0) {
      if (++i == argc) return usage_error("-o needs a file name");
      output = argv[i];
      continue;
    }
    if (a[0] == '-') return usage_error((std::string("unknown option ") + a).c_str());
    inputs.push_back(a);
  }
  if (inputs.empty()) return usage_error("no track file");

  // Every file is read and checked before the first byte is written.
  Progress progress;
  progress_start(&progress, "svt2gpx");
  std::vector<GpxTrack> tracks(inputs.size());
  long long points = 0;
  std::string error;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (load_svt_track(inputs[i], &tracks[i], &error, &progress) != 0) {
      std::fprintf(stderr, "svt2gpx: %s\n", error.c_str());
      return 1;
    }
    if (tracks[i].points.empty()) {
      std::fprintf(stderr, "svt2gpx: %s: no positions in %lld lines; the track is empty\n",
                   inputs[i].c_str(), tracks[i].lines);
    }
    points += static_cast<long long>(tracks[i].points.size());
  }
  Output out;
  if (output_open(&out, output, &error) != 0) {
    std::fprintf(stderr, "svt2gpx: %s\n", error.c_str());
    return 1;
  }
  if (write_gpx(out.stream, tracks, &error, &progress) != 0) {
    output_abort(&out);
    std::fprintf(stderr, "svt2gpx: %s\n", error.c_str());
    return 1;
  }
  if (output_commit(&out, &error) != 0) {
    std::fprintf(stderr, "svt2gpx: %s\n", error.c_str());
    return 1;
  }
  progress_finish(&progress, points, "points");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int status;
  try {
    status = run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "svt2gpx: out of memory: the tracks are too large\n");
    status = 1;
  }
  xmlCleanupParser();
  return status;
}

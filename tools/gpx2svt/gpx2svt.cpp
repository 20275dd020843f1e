// gpx2svt: a route or track from a GPX file to a track file that selvaro
// shows as its reference track.
#include <libxml/parser.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "gpx_read.h"
#include "tool_io.h"
#include "program_info.h"

namespace {

// The same text serves --help and follows every usage error.
const char kUsage[] =
    "usage: gpx2svt [--source trk|rte|wpt] [--spacing M] [-o OUT.svt] IN.gpx\n"
    "Writes the points of IN.gpx (\"-\": standard input) as fix lines, to standard\n"
    "output or to OUT.svt, which is replaced only when the whole file converted.\n"
    "Takes the track points, else the route points, else the waypoints;\n"
    "--source chooses one kind. Points that svt2gpx wrote come back as recorded.\n"
    "--spacing M: fills in points at most M metres apart along each leg of a\n"
    "route or track (default 10; 0: none), so that the map draws a line; legs\n"
    "between two points recorded on the device stay as they were recorded.\n";

// Exit status 2 sets a usage error apart from a failed conversion, which returns 1.
int usage_error(const char* what) {
  std::fprintf(stderr, "gpx2svt: %s\n%s", what, kUsage);
  return 2;
}

int run(int argc, char** argv) {
  GpxSource source = GpxSource::automatic;
  double spacing = 10;
  std::string input;
  std::string output;
  bool have_input = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    const char* value = nullptr;
    // Accepts both "--source=trk" and "--source trk".
    if (std::strncmp(a, "--source=", 9) == 0) {
      value = a + 9;
    } else if (std::strcmp(a, "--source") == 0) {
      // The pre-increment takes the next argument as the value and fails when none is left.
      if (++i == argc) return usage_error("--source needs trk, rte or wpt");
      value = argv[i];
    }
    if (value != nullptr) {
      if (!parse_gpx_source(value, &source)) return usage_error("--source needs trk, rte or wpt");
      continue;
    }
    if (std::strcmp(a, "--spacing") == 0) {
      // Under a metre the points would only cost memory: the map shows none of them.
      char* end = nullptr;
      if (++i == argc) return usage_error("--spacing needs a number of metres");
      // strtod sets errno only on a range error, so a stale value must be cleared first.
      errno = 0;
      spacing = std::strtod(argv[i], &end);
      // The negated test also rejects NaN, since every comparison with it is false; "0.5" and
      // "1e9" are rejected, "0" and "25" accepted.
      if (errno != 0 || end == argv[i] || *end != '\0' || !(spacing == 0 || spacing >= 1) ||
          spacing > 1e8) {
        return usage_error("--spacing needs 0 or a number of metres from 1");
      }
      continue;
    }
    if (std::strcmp(a, "-o") == 0 || std::strcmp(a, "--output") == 0) {
      if (++i == argc) return usage_error("-o needs a file name");
      output = argv[i];
      continue;
    }
    // A lone "-" is not an option: it names standard input.
    if (a[0] == '-' && a[1] != '\0') return usage_error((std::string("unknown option ") + a).c_str());
    if (have_input) return usage_error("one input file only");
    input = a;
    have_input = true;
  }
  if (!have_input) return usage_error("no input file");

  // Started before the import so that the closing line counts the time spent reading.
  Progress progress;
  progress_start(&progress, "gpx2svt");
  GpxImport result;
  std::string error;
  if (gpx_import(input, source, &result, &error, &progress, spacing) != 0) {
    std::fprintf(stderr, "gpx2svt: %s\n", error.c_str());
    return 1;
  }
  // Warnings are printed but do not stop the conversion.
  for (const std::string& w : result.warnings) std::fprintf(stderr, "gpx2svt: %s\n", w.c_str());
  Output out;
  if (output_open(&out, output, &error) != 0) {
    std::fprintf(stderr, "gpx2svt: %s\n", error.c_str());
    return 1;
  }
  // A short write is not checked here; output_commit sees it through ferror and then leaves path
  // untouched.
  std::fwrite(result.lines.data(), 1, result.lines.size(), out.stream);
  if (output_commit(&out, &error) != 0) {
    std::fprintf(stderr, "gpx2svt: %s\n", error.c_str());
    return 1;
  }
  // The units are named after the kind of point actually used, as chosen by automatic selection.
  progress_finish(&progress, result.points, gpx_source_name(result.used));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --version is honoured only as the sole argument.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return print_version("gpx2svt");
  int status;
  try {
    status = run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "gpx2svt: out of memory: the input is too large\n");
    status = 1;
  }
  // Runs on every path through run, including the out-of-memory one.
  xmlCleanupParser();
  return status;
}

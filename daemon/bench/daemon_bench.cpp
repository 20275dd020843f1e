// Cost of the daemon's text work: one RMC+GGA cycle, one fix line, and the
// parser's throughput over tens of megabytes of real receivers' sentences,
// with Debian's gpsdecode on the same input for comparison.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "nmea.h"
#include "recorder.h"

namespace {

// Capture files read from SELVARO_TEST_DATA_DIR/nmea; one that cannot be opened just adds no
// lines.
const char* const kCaptures[] = {
    "ashtech-ac12_binary-payload-in-pashr-lines.log",
    "ch-4711_glonass-mouse_gp-gn-gl-talkers_fix-loss.log",
    "garmin-geko201_demo-mode_rmc-V_gga-quality-8_moving.log",
    "gps-320fw_coldboot_nul-bytes_spliced-lines_bad-checksums.log",
    "mtk-3301_powerup_89deg60min-placeholder_1980-dates.log",
    "quectel-eg25-g_multi-gnss_nofix-then-moving_negative-altitude.log",
    "telit-sl869_sydney-southern-hemisphere_nofix-then-moving.log",
};
// The gathered RMC and GGA lines are repeated until the text is at least this long (32 MiB).
constexpr std::size_t kStreamBytes = 32u << 20;

// One RMC and one GGA sentence with CRLF endings, the unit of the pair benchmark.
const char kPair[] =
    "$GPRMC,123520,A,4807.039,N,01131.001,E,022.4,084.4,230394,003.1,W*6A\r\n"
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";

// sentences counts the RMC and GGA lines in text, for the items-per-second rate.
struct Input {
  std::string text;
  long sentences = 0;
};

// The $GPRMC and $GPGGA lines of the captures, repeated to kStreamBytes.
const Input& big_input() {
  // Built on first call and shared by both throughput benchmarks; if no capture yields a line,
  // text stays empty and sentences is 0, which both treat as a reason to skip.
  static Input input = [] {
    std::string once;
    long count = 0;
    for (const char* name : kCaptures) {
      std::ifstream in(std::string(SELVARO_TEST_DATA_DIR) + "/nmea/" + name, std::ios::binary);
      std::string line;
      while (std::getline(in, line)) {
        if (line.compare(0, 7, "$GPRMC,") == 0 || line.compare(0, 7, "$GPGGA,") == 0) {
          once += line + "\n";
          ++count;
        }
      }
    }
    Input r;
    // Returning here also keeps the loop below from running forever on an empty once.
    if (once.empty()) return r;
    while (r.text.size() < kStreamBytes) {
      r.text += once;
      r.sentences += count;
    }
    return r;
  }();
  return input;
}

void BM_ParseRmcGgaPair(benchmark::State& state) {
  std::string text;
  // 4096 copies give the in-memory stream many pairs; each iteration makes one parse_nmea_stream
  // call, rewinds at end of file, and is counted as two sentences.
  for (int i = 0; i < 4096; ++i) text += kPair;
  std::FILE* feed = fmemopen(text.data(), text.size(), "rb");
  FixRecord record;
  for (auto _ : state) {
    parse_nmea_stream(feed, record);
    benchmark::DoNotOptimize(record);
    if (std::feof(feed)) std::rewind(feed);
  }
  std::fclose(feed);
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_ParseRmcGgaPair);

void BM_FormatFixLine(benchmark::State& state) {
  std::string text = kPair;
  std::FILE* feed = fmemopen(text.data(), text.size(), "rb");
  FixRecord record;
  // The record is filled once from a single pair, so the loop times formatting alone.
  parse_nmea_stream(feed, record);
  std::fclose(feed);
  char line[kFixLineMax + 2];
  for (auto _ : state) {
    benchmark::DoNotOptimize(fix_line_text(record, line, sizeof line));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FormatFixLine);

void BM_ParseStreamThroughput(benchmark::State& state) {
  const Input& input = big_input();
  if (input.sentences == 0) {
    state.SkipWithError("no captures in testdata/nmea");
    return;
  }
  // A private copy, because fmemopen takes a non-const buffer.
  std::string text = input.text;
  FixRecord record;
  for (auto _ : state) {
    std::FILE* feed = fmemopen(text.data(), text.size(), "rb");
    // Calls the parser until end of file, so one iteration covers the whole input.
    while (!std::feof(feed)) {
      parse_nmea_stream(feed, record);
      benchmark::DoNotOptimize(record);
    }
    std::fclose(feed);
  }
  state.SetItemsProcessed(state.iterations() * input.sentences);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseStreamThroughput)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same input through gpsdecode (a full NMEA decoder emitting JSON).
void BM_GpsdecodeThroughput(benchmark::State& state) {
  const char* gpsdecode = "/usr/bin/gpsdecode";
  const Input& input = big_input();
  if (access(gpsdecode, X_OK) != 0 || input.sentences == 0) {
    state.SkipWithError("gpsdecode not installed (Debian gpsd-clients)");
    return;
  }
  // mkstemp replaces the trailing XXXXXX with a unique name and opens the file; the input is
  // written in full so the child can read it as stdin.
  char path[] = "/tmp/selvaro-bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0 || write(fd, input.text.data(), input.text.size()) !=
                    static_cast<ssize_t>(input.text.size())) {
    state.SkipWithError("cannot write the input file");
    return;
  }
  close(fd);
  for (auto _ : state) {
    pid_t pid = fork();
    // The child sends stdin from the file and stdout to /dev/null, and exits with 127 if
    // redirecting or exec fails.
    if (pid == 0) {
      if (!std::freopen(path, "rb", stdin) || !std::freopen("/dev/null", "wb", stdout)) _exit(127);
      execl(gpsdecode, "gpsdecode", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    struct rusage usage;
    // wait4 also returns the child's resource usage, whose user plus system time becomes the
    // manual iteration time.
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("gpsdecode failed");
    // Its CPU time, comparable with the parser's CPU time on a busy machine.
    state.SetIterationTime(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6);
  }
  unlink(path);
  state.SetItemsProcessed(state.iterations() * input.sentences);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.text.size()));
}
// One run only, timed by the child's CPU time rather than wall clock.
BENCHMARK(BM_GpsdecodeThroughput)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// One whole loop turn on a device root in /tmp, recording on, without the
// pause: the feed is a file holding one receiver burst (from just after a
// GGA through the next RMC and GGA). Run under callgrind with
// --toggle-collect='daemon_turn*' for instructions per turn (1000 turns).
void BM_DaemonTurn(benchmark::State& state) {
  std::ifstream in(std::string(SELVARO_TEST_DATA_DIR) +
                       "/nmea/telit-sl869_sydney-southern-hemisphere_nofix-then-moving.log",
                   std::ios::binary);
  std::string line, burst;
  int ggas = 0;
  // Keeps the lines after the first GGA through the second: ggas is 1 while they are read, and the
  // second GGA is appended before the count reaches 2 and ends the loop.
  while (ggas < 2 && std::getline(in, line)) {
    if (ggas == 1) burst += line + "\n";
    if (line.compare(0, 7, "$GPGGA,") == 0) ++ggas;
  }
  char root[] = "/tmp/selvaro-turn-XXXXXX";
  if (burst.empty() || mkdtemp(root) == nullptr) {
    state.SkipWithError("no capture or no temporary directory");
    return;
  }
  const std::string r = root;
  // Parents come before children, since mkdir makes one level at a time.
  for (const char* d : {"/var", "/var/run", "/mnt", "/mnt/sdcard", "/mnt/sdcard/selvaro"}) {
    mkdir((r + d).c_str(), 0755);
  }
  std::ofstream(r + "/var/run/gpsfeed", std::ios::binary) << burst;
  std::ofstream(r + "/mnt/sdcard/selvaro/recording");
  // The root is set before daemon_start and cleared after the loop.
  setenv("SELVARO_ROOT", root, 1);
  static DaemonState daemon;
  daemon_start(daemon, nullptr);
  for (auto _ : state) {
    if (daemon_turn(daemon) != 0) state.SkipWithError("turn failed");
  }
  unsetenv("SELVARO_ROOT");
  // Removes the files the turns may leave, then the directories deepest first, ending with the
  // root itself through the empty suffix.
  for (const char* f : {"/var/run/gpsfeed", "/var/run/selvarod.actual",
                        "/mnt/sdcard/selvaro/recording", "/mnt/sdcard/selvaro/tracks/current.svt"}) {
    unlink((r + f).c_str());
  }
  for (const char* d : {"/mnt/sdcard/selvaro/tracks", "/mnt/sdcard/selvaro", "/mnt/sdcard",
                        "/mnt", "/var/run", "/var", ""}) {
    rmdir((r + d).c_str());
  }
}
BENCHMARK(BM_DaemonTurn)->Iterations(1000);

}  // namespace

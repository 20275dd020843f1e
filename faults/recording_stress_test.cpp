// Recording under kills and power cuts, and "Reset" racing the daemon's
// batches. Each test runs for SELVARO_STRESS_SECONDS (3 when unset; `make
// stress` gives a minute) and prints its figures; SELVARO_STRESS_SEED
// repeats a run.
//
// The daemon's loop runs as record_driver (the loop without its pause), so
// that kills land in every phase of a turn. After each kill, the bytes the
// run appended must be its batches in order, cut anywhere; nothing written
// before may change; the fix file must be whole or empty. At the end the
// track loader must take exactly the whole records.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fix_record.h"
#include "main_menu.h"
#include "process.h"
#include "stress_feed.h"
#include "temp_root.h"
#include "track.h"

namespace {

const char kTrack[] = "/mnt/sdcard/selvaro/tracks/current.svt";
const char kFixFile[] = "/var/run/selvarod.actual";

double budget_seconds() {
  const char* s = std::getenv("SELVARO_STRESS_SECONDS");
  double v = s != nullptr ? std::atof(s) : 0;
  return v > 0 ? v : 3;
}

unsigned stress_seed() {
  const char* s = std::getenv("SELVARO_STRESS_SEED");
  unsigned seed = s != nullptr ? static_cast<unsigned>(std::strtoul(s, nullptr, 10))
                               : static_cast<unsigned>(std::random_device{}());
  std::printf("SELVARO_STRESS_SEED=%u\n", seed);
  return seed;
}

// Memory-backed roots where the machine has them: a disk file system
// flushes a file truncated and rewritten (the fix file, every turn), which
// would make a turn take milliseconds and a run record little.
void prefer_memory_root() {
  if (access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
}

class Clock {
 public:
  double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// Empty (killed between truncation and write) or one whole line of a run.
bool fix_file_whole_or_empty(const std::string& text, int last_run) {
  if (text.empty()) return true;
  int run;
  long seq;
  return text.back() == '\n' && stress_parse_line(text.substr(0, text.size() - 1), &run, &seq) &&
         run <= last_run;
}

// What a run appended: its batches in order, cut anywhere, after the newline
// the daemon writes behind a torn last line.
::testing::AssertionResult appended_ok(const std::string& region, bool after_torn_line, int run) {
  if (region.empty()) return ::testing::AssertionSuccess();
  std::size_t off = 0;
  if (after_torn_line) {
    if (region[0] != '\n') {
      return ::testing::AssertionFailure() << "a fix was merged into a torn line: " << region;
    }
    off = 1;
  }
  const std::size_t need = region.size() - off;
  const std::string model = stress_track_bytes(run, static_cast<long>(need / 40 + 20));
  if (model.size() < need || region.compare(off, need, model, 0, need) != 0) {
    std::size_t i = 0;
    while (i < need && i < model.size() && region[off + i] == model[i]) ++i;
    return ::testing::AssertionFailure()
           << "run " << run << " appended other bytes than its batches at byte " << i << ": "
           << region.substr(off + i, 120);
  }
  return ::testing::AssertionSuccess();
}

struct Figures {
  long runs = 0;
  long cuts = 0;        // track file truncated after a kill
  long zero_fills = 0;  // tail of the file turned to zero bytes instead
  long lines = 0;       // lines checked at the end
  long whole = 0;       // exact records
  long cut_skipped = 0; // torn lines the loader skipped
  long cut_in_last_field = 0;  // torn in field 17 only: taken, values intact
  long bad = 0;         // anything else: corrupted or merged
  long lost = 0;        // lines seen after a round and gone at the end
  long loader_mismatch = 0;

  void print(const char* what) const {
    std::printf("%s: %ld runs, %ld cuts, %ld zero-filled cuts; %ld lines checked: %ld whole, "
                "%ld torn and skipped, %ld torn in the unread last field; %ld corrupted, "
                "%ld lost, %ld loader mismatches\n",
                what, runs, cuts, zero_fills, lines, whole, cut_skipped, cut_in_last_field, bad,
                lost, loader_mismatch);
  }
};

// Counts commas up to the end of the text as the fix-line reader sees it.
int commas_in(const std::string& line) {
  int n = 0;
  for (char c : line) {
    if (c == '\0' || c == '\r' || c == '*') break;
    n += c == ',';
  }
  return n;
}

// Classifies every line of the final file and compares the loader's points
// with the records the file holds.
void check_final_file(const std::string& file, const std::string& host_path, Figures& fig) {
  std::vector<float> altitudes;
  for (const std::string& line : split_lines(file)) {
    ++fig.lines;
    int run;
    long seq;
    if (stress_parse_line(line, &run, &seq)) {
      ++fig.whole;
      altitudes.push_back(static_cast<float>(seq + 0.5));
    } else if (commas_in(line) < kFixFieldCount - 1) {
      ++fig.cut_skipped;
    } else if (std::sscanf(line.c_str(), "%*[0-9.],4530.1234,N,00730.5000,E,1,08,%d,%ld.5,", &run,
                           &seq) == 2 &&
               stress_fix_line(run, seq).compare(0, line.rfind(',') + 1, line, 0,
                                                 line.rfind(',') + 1) == 0) {
      ++fig.cut_in_last_field;
      altitudes.push_back(static_cast<float>(seq + 0.5));
    } else {
      ++fig.bad;
      ADD_FAILURE() << "corrupted line: " << line;
    }
  }
  TrackList* list = track_list_create();
  track_list_load(list, host_path.c_str(), TrackLines::kWholeOnly);
  std::vector<float> loaded;
  for (const TrackPoint* p = list->head; p != nullptr; p = p->next) loaded.push_back(p->altitude);
  track_list_destroy(list);
  std::size_t same = 0;
  while (same < loaded.size() && same < altitudes.size() && loaded[same] == altitudes[same]) ++same;
  fig.loader_mismatch = static_cast<long>(std::max(loaded.size(), altitudes.size()) - same);
  EXPECT_EQ(fig.loader_mismatch, 0) << "the loader took " << loaded.size() << " points of "
                                    << altitudes.size() << " records";
}

// Starts the daemon loop again and again, kills it at a random moment and,
// with power_loss, then cuts the track file at a random byte of what that
// run appended (or turns that tail to zero bytes, as a card may leave it).
void kill_rounds(bool power_loss, Figures& fig) {
  prefer_memory_root();
  TempRoot root;
  root.mkdirs("/mnt/sdcard/selvaro/tracks");
  root.write_file("/mnt/sdcard/selvaro/recording", "");
  std::mt19937 rng(stress_seed());
  std::string expected;  // the track file as it must stand
  const std::string track = root.path(kTrack);
  const Clock clock;
  for (int run = 0; clock.seconds() < budget_seconds(); ++run) {
    const bool after_torn_line = !expected.empty() && expected.back() != '\n';
    {
      Process driver(SELVARO_RECORD_DRIVER, {"record_driver", std::to_string(run), "0", "1000"});
      // The kill lands in the loop, not in the program's start-up, however
      // slowly that goes (a sanitizer build, a loaded machine).
      ASSERT_TRUE(wait_until([&] { return driver.out().rfind("ready\n", 0) == 0; }, 30000))
          << "record_driver did not start: " << driver.out();
      sleep_ms(std::uniform_int_distribution<int>(0, 40)(rng));
      driver.kill(SIGKILL);
      const RunResult r = driver.wait(5000);
      ASSERT_EQ(r.signal, SIGKILL) << "the loop ended by itself: " << r.out << r.err;
    }
    ++fig.runs;
    const std::string fix = root.read_file(kFixFile);
    ASSERT_TRUE(fix_file_whole_or_empty(fix, run)) << "fix file: " << fix;

    const std::string file = root.read_file(kTrack);
    ASSERT_GE(file.size(), expected.size()) << "run " << run << " shortened the track";
    const std::size_t tail = std::min<std::size_t>(expected.size(), 512);
    ASSERT_EQ(file.compare(expected.size() - tail, tail, expected, expected.size() - tail, tail), 0)
        << "run " << run << " changed what was written before";
    std::string region = file.substr(expected.size());
    ASSERT_TRUE(appended_ok(region, after_torn_line, run));

    if (power_loss && !region.empty() && rng() % 3 != 0) {
      const std::size_t cut = std::uniform_int_distribution<std::size_t>(0, region.size())(rng);
      const off_t at = static_cast<off_t>(expected.size() + cut);
      if (rng() % 3 == 0) {
        // The size got to the card, the data did not.
        const std::string zeros(region.size() - cut, '\0');
        const int fd = open(track.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, zeros.data(), zeros.size(), at), static_cast<ssize_t>(zeros.size()));
        close(fd);
        region.replace(cut, std::string::npos, zeros);
        ++fig.zero_fills;
      } else {
        ASSERT_EQ(truncate(track.c_str(), at), 0);
        region.resize(cut);
        ++fig.cuts;
      }
    }
    expected += region;
  }
  const std::string file = root.read_file(kTrack);
  if (file != expected) {
    // Count the lines of what was written that are not in the file any more.
    const std::vector<std::string> now = split_lines(file);
    for (const std::string& line : split_lines(expected)) {
      if (std::find(now.begin(), now.end(), line) == now.end()) ++fig.lost;
    }
    ADD_FAILURE() << "the track file lost or changed what was written";
  }
  check_final_file(file, track, fig);
}

}  // namespace

TEST(RecordingStress, KilledAtRandomMoments) {
  Figures fig;
  kill_rounds(false, fig);
  fig.print("kill");
  EXPECT_EQ(fig.bad + fig.lost, 0);
  EXPECT_GT(fig.whole, 0);
}

TEST(RecordingStress, PowerLossCutsTheTrackFile) {
  Figures fig;
  kill_rounds(true, fig);
  fig.print("power loss");
  EXPECT_EQ(fig.bad + fig.lost, 0);
  EXPECT_GT(fig.cut_skipped, 0);
}

// "Reset" files current.svt away while the daemon appends: every batch must
// end up whole in exactly one file, none lost, none twice.
TEST(RecordingStress, ResetRacesTheBatches) {
  prefer_memory_root();
  TempRoot root;
  root.mkdirs("/mnt/sdcard/selvaro/tracks");
  root.write_file("/mnt/sdcard/selvaro/recording", "");
  std::mt19937 rng(stress_seed());
  // Each Reset looks for the first free number from 1: keep the count
  // within what a card sees in years.
  constexpr int kMaxRotations = 1500;
  const int mean_ms = std::max(1, static_cast<int>(budget_seconds() * 1000 / kMaxRotations));
  Process driver(SELVARO_RECORD_DRIVER, {"record_driver", "7", "0", "200"});
  int rotations = 0;
  int last_number = 0;  // a Reset before the first batch files nothing
  const Clock clock;
  while (clock.seconds() < budget_seconds() && rotations < kMaxRotations) {
    sleep_ms(std::uniform_int_distribution<int>(0, 2 * mean_ms)(rng));
    const int n = rotate_current_track();
    ASSERT_GE(n, 1);
    last_number = std::max(last_number, n);
    ++rotations;
  }
  driver.kill(SIGTERM);  // ends after the turn under way
  const RunResult r = driver.wait(5000);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  long turns = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "ready\nturns %ld", &turns), 1) << r.out;

  std::vector<std::string> found;
  long whole_files = 0;
  int files = 0;
  for (int n = 0; n <= last_number; ++n) {
    const std::string name =
        n == 0 ? kTrack : "/mnt/sdcard/selvaro/tracks/past-" + std::to_string(n) + ".svt";
    if (!root.exists(name)) continue;
    ++files;
    const std::string text = root.read_file(name);
    long last_seq = -1;
    bool in_order = true;
    for (const std::string& line : split_lines(text)) {
      int run;
      long seq;
      EXPECT_TRUE(stress_parse_line(line, &run, &seq)) << name << ": " << line;
      in_order = in_order && seq > last_seq;
      last_seq = seq;
      found.push_back(line);
    }
    EXPECT_TRUE(in_order) << name;
    whole_files += text.empty() || text.back() == '\n';
  }
  std::vector<std::string> expected = split_lines(stress_track_bytes(7, turns));
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> lost, extra;
  std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(),
                      std::back_inserter(lost));
  std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  std::printf("reset race: %ld turns, %d resets, %zu lines checked in %d files, %zu lost, "
              "%zu twice or foreign\n",
              turns, rotations, found.size(), files, lost.size(), extra.size());
  EXPECT_TRUE(lost.empty()) << lost.size() << " lines lost, first: " << lost.front();
  EXPECT_TRUE(extra.empty()) << extra.size() << " lines twice or foreign";
  EXPECT_EQ(whole_files, files);
}

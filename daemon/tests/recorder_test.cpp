/*
 * Tests the batching by writing a fix time straight into the slot the next fix would use and
 * calling daemon_record_fix, with no GPS read involved. Each test then compares the track file,
 * the fix file and the captured stdout under a fresh TempRoot.
 */
#include "recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "temp_root.h"

namespace {

const char kTrack[] = "/mnt/sdcard/selvaro/tracks/current.svt";
const char kFlag[] = "/mnt/sdcard/selvaro/recording";
const char kProblem[] = "Problems in writing to /var/run\n";

// The rest of one loop turn for a fix with this time.
void record(DaemonState& state, const std::string& utc_time) {
  // slots[count] is the slot that daemon_record_fix reads as the newest fix.
  FixRecord& slot = state.batch.slots[state.batch.count];
  fix_record_clear(slot);
  std::snprintf(slot.utc_time, sizeof slot.utc_time, "%s", utc_time.c_str());
  std::snprintf(slot.status, sizeof slot.status, "A");
  daemon_record_fix(state);
}

// Seventeen fields with only the time (first) and the status (thirteenth) set.
std::string line_with(const std::string& utc_time) { return utc_time + ",,,,,,,,,,,,A,,,,\n"; }

std::string lines_with(const std::vector<std::string>& times) {
  std::string text;
  for (const std::string& t : times) text += line_with(t);
  return text;
}

DaemonState fresh_state() {
  DaemonState s;
  // A null name, so nothing is written to the power-event scripts.
  daemon_start(s, nullptr);
  return s;
}

}  // namespace

TEST(Recorder, BatchRules) {
  struct Case {
    const char* what;
    std::vector<std::string> times;     // one fix per turn, recording on
    std::vector<std::string> recorded;  // the track file's lines afterwards
  };
  // For six fixes in one minute: 120000 differs from the zeroed batch_minute and closes an empty
  // batch; 120002 to 120008 raise count to 4; 120010 finds count at 4 and appends slots 0-3. For
  // empty times, the first one already equals the zeroed minute, so it is recorded.
  const Case cases[] = {
      {"one fix: an empty batch closes", {"120000"}, {}},
      {"six in a minute record the second to fifth",
       {"120000", "120002", "120004", "120006", "120008", "120010"},
       {"120002", "120004", "120006", "120008"}},
      {"a minute change after two appends those two",
       {"120000", "120002", "120004", "120100"}, {"120002", "120004"}},
      {"hhmm only is compared", {"120000.000", "120059.999", "1200", "1201"}, {"120059.999", "1200"}},
      {"a short time is another minute", {"120000", "12", "1200"}, {}},
      {"a new batch starts after a close",
       {"120000", "120002", "120004", "120006", "120008", "120010", "120012", "120100"},
       {"120002", "120004", "120006", "120008", "120012"}},
      {"empty times all compare equal", {"", "", "", "", "", ""}, {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    TempRoot root;
    root.write_file(kFlag, "");
    DaemonState s = fresh_state();
    for (const std::string& t : c.times) record(s, t);
    // For a single fix the track file exists but is empty: even an empty batch opens it with
    // O_CREAT.
    EXPECT_EQ(root.read_file(kTrack), lines_with(c.recorded)) << c.what;
    // The fix file always has the latest fix.
    EXPECT_EQ(root.read_file("/var/run/selvarod.actual"), line_with(c.times.back())) << c.what;
  }
}

TEST(Recorder, FlagIsLookedAtWhenTheBatchCloses) {
  TempRoot root;
  DaemonState s = fresh_state();
  // The flag is looked at only on a close, and without it no directory is made.
  record(s, "120000");  // no flag: nothing is created
  EXPECT_FALSE(root.exists("/mnt/sdcard/selvaro/tracks"));
  record(s, "120002");
  root.write_file(kFlag, "");  // fixes from before the flag are kept
  record(s, "120100");
  EXPECT_EQ(root.read_file(kTrack), lines_with({"120002"}));
  record(s, "120102");
  record(s, "120104");
  // The close finds no flag, yet count still returns to 0, so 120102 and 120104 are lost.
  unlink(root.path(kFlag).c_str());  // removed mid-batch: the batch is dropped
  record(s, "120200");
  EXPECT_EQ(root.read_file(kTrack), lines_with({"120002"}));
  EXPECT_EQ(root.read_file("/var/run/selvarod.actual"), line_with("120200"));
}

TEST(Recorder, TornLastLineGetsItsNewline) {
  struct Case {
    std::string before;
    std::string after;
  };
  const std::string batch = lines_with({"120002", "120004"});
  const Case cases[] = {
      {"", batch},
      {line_with("115900"), line_with("115900") + batch},
      {"115902,4530.12", "115902,4530.12\n" + batch},  // cut by power loss
  };
  for (const Case& c : cases) {
    TempRoot root;
    root.mkdirs("/mnt/sdcard/selvaro/tracks");
    root.write_file(kTrack, c.before);
    FixRecord fixes[2];
    for (FixRecord& f : fixes) fix_record_clear(f);
    std::snprintf(fixes[0].utc_time, kFieldSize, "120002");
    std::snprintf(fixes[1].utc_time, kFieldSize, "120004");
    for (FixRecord& f : fixes) std::snprintf(f.status, kFieldSize, "A");
    ASSERT_EQ(append_track_batch(fixes, 2), 0);
    EXPECT_EQ(root.read_file(kTrack), c.after) << c.before;
    // An empty batch writes nothing, not even the newline.
    ASSERT_EQ(append_track_batch(fixes, 0), 0);
    EXPECT_EQ(root.read_file(kTrack), c.after) << c.before;
  }
}

TEST(Recorder, UnwritableTrackFileIsReportedOncePerBatch) {
  TempRoot root;
  root.write_file(kFlag, "");
  root.mkdirs(kTrack);  // a directory where the file should be
  DaemonState s = fresh_state();
  testing::internal::CaptureStdout();
  // Every close tries to open the track file, even for an empty batch: 120000, 120100 and 120200
  // each close one, which gives three messages.
  for (const char* t : {"120000", "120002", "120004", "120100", "120102", "120200"}) record(s, t);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(kProblem) + kProblem + kProblem);
  EXPECT_EQ(root.read_file("/var/run/selvarod.actual"), line_with("120200"));
}

TEST(Recorder, MissingTrackDirectoryIsCreatedButNotItsParents) {
  {
    TempRoot root;
    root.write_file(kFlag, "");
    DaemonState s = fresh_state();
    record(s, "120000");
    // The first fix closes an empty batch, and mkdir creates the tracks directory below an
    // existing parent.
    EXPECT_TRUE(root.exists(kTrack));
    EXPECT_EQ(root.read_file(kTrack), "");
  }
  {
    // No card: the flag cannot exist either, and nothing is created.
    TempRoot root;
    rmdir(root.path("/mnt/sdcard/selvaro").c_str());
    DaemonState s = fresh_state();
    // Without the card directory the flag cannot exist, so the close never reaches mkdir.
    record(s, "120000");
    EXPECT_FALSE(root.exists("/mnt/sdcard/selvaro"));
  }
}

#include "recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "device_path.h"
#include "nmea.h"
#include "rc_script.h"
#include "write_all.h"

namespace {

const char kFlagPath[] = "/mnt/sdcard/selvaro/recording";
const char kTrackDir[] = "/mnt/sdcard/selvaro/tracks";
const char kTrackPath[] = "/mnt/sdcard/selvaro/tracks/current.svt";
constexpr int kMinuteLength = 4;  // hhmm of hhmmss[.sss]

void print_write_problem() {
  std::printf("Problems in writing to /var/run\n");
  std::fflush(stdout);
}

bool recording_on() {
  struct stat st;
  return stat(device_path(kFlagPath), &st) == 0;
}

// A last line without its newline was torn by power loss or a kill.
bool last_line_torn(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size == 0) return false;
  char last;
  return pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
}

}  // namespace

void daemon_start(DaemonState& state, const char* invocation_name) {
  if (invocation_name != nullptr) {
    register_suspend_kill(invocation_name);
    register_restart(invocation_name, "/etc/rc.resume");
    register_restart(invocation_name, "/etc/rc.boot");
  }
  std::memset(&state, 0, sizeof state);
}

int daemon_turn(DaemonState& state) {
  if (read_gps_fix(state.batch.slots[state.batch.count]) != 0) return -1;
  daemon_record_fix(state);
  return 0;
}

void daemon_record_fix(DaemonState& state) {
  FixBatch& batch = state.batch;
  const FixRecord& fix = batch.slots[batch.count];
  write_fix_file(fix);
  // strncmp stops at the end of either text: two empty times are equal.
  if (batch.count < kBatchSlots - 1 &&
      std::strncmp(fix.utc_time, state.batch_minute, kMinuteLength) == 0) {
    ++batch.count;
    return;
  }
  static_assert(sizeof state.batch_minute >= sizeof fix.utc_time, "batch minute holds a time");
  std::memcpy(state.batch_minute, fix.utc_time, sizeof fix.utc_time);
  if (recording_on()) append_track_batch(batch.slots, batch.count);
  batch.count = 0;
}

int append_track_batch(const FixRecord* fixes, int count) {
  if (count < 0) count = 0;
  if (count > kBatchSlots - 1) count = kBatchSlots - 1;
  // Fails harmlessly when the directory exists; the open below decides.
  mkdir(device_path(kTrackDir), 0777);
  // Written as root: a link at the track's name is not followed.
  int fd = open(device_path(kTrackPath), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                0666);
  if (fd < 0) {
    print_write_problem();
    return -1;
  }
  char text[1 + (kBatchSlots - 1) * (kFixLineMax + 1) + 1];
  std::size_t len = 0;
  if (count > 0 && last_line_torn(fd)) text[len++] = '\n';
  for (int i = 0; i < count; ++i) {
    len += static_cast<std::size_t>(fix_line_text(fixes[i], text + len, sizeof text - len));
  }
  // One write per batch, so a reader or a kill sees whole batches, and two
  // daemons' batches never interleave within a line; a card that filled up
  // mid-write keeps no part of the batch.
  const bool ok = append_whole(fd, text, len) == AppendResult::kWhole;
  close(fd);
  if (!ok) {
    print_write_problem();
    return -1;
  }
  return 0;
}

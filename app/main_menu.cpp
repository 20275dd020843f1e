#include "main_menu.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "destination_dialog.h"
#include "device_path.h"
#include "fb.h"
#include "font.h"
#include "main_screen.h"
#include "palette.h"
#include "position.h"
#include "route.h"
#include "tap_menu.h"
#include "touch.h"
#include "track_budget.h"
#include "trip_stats.h"

namespace {

constexpr char kRecordingFlag[] = "/mnt/sdcard/selvaro/recording";
constexpr char kTracksDir[] = "/mnt/sdcard/selvaro/tracks";
constexpr char kCurrentTrack[] = "/mnt/sdcard/selvaro/tracks/current.svt";

enum Choice { kStart = 1, kStop, kReset, kSetDest, kMark, kReturnTomTom, kReturnSelvaro, kTrip, kRoute };

bool recording_on() {
  struct stat st;
  return stat(device_path(kRecordingFlag), &st) == 0;
}

// The daemon records while the flag file exists; its content is never read,
// so one that is there already (or a link) is left as it is.
void start_recording() {
  const int fd = open(device_path(kRecordingFlag), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) close(fd);
}

void stop_recording() { unlink(device_path(kRecordingFlag)); }

// Creates an empty file, never opening one that exists. 0 also when the
// file appeared meanwhile (nothing of it is touched).
int create_empty(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) return close(fd);
  return errno == EEXIST ? 0 : -1;
}

const char* failure_reason(int error) {
  switch (error) {
    case EROFS: return "card is read-only";
    case ENOSPC: return "card is full";
    case ENOENT:
    case ENOTDIR: return "no tracks folder";
    default: return "card error";
  }
}

void reset_track(TrackList*& current_track) {
  const int number = rotate_current_track();
  const int error = errno;
  draw_text(font16x32, "current.svt", 0, 32, kWhite);
  if (number < 0) {
    // The old track stays where it was, on the card and on the screen.
    draw_text(font16x32, "kept, not filed:", 0, 64, kWhite);
    draw_text(font16x32, failure_reason(error), 0, 96, kWhite);
  } else {
    draw_text(font16x32, "renamed to", 0, 64, kWhite);
    // The trip figures follow the card's current.svt by themselves.
    track_list_destroy(current_track);
    current_track = track_list_create();
    track_budget_attach(current_track, TrackRole::kCurrent);
    track_list_load(current_track, device_path(kCurrentTrack), TrackLines::kWholeOnly);
    char name[32];
    std::snprintf(name, sizeof name, "past-%d.svt", number);
    draw_text(font16x32, name, 0, 96, kWhite);
  }
  fb_flush();
  touch_wait_tap(10);
}

// A bookmark is written only for a position: "nothing marked" must be
// true of the file too. The screen says what it amounted to.
void mark_position(const FixRecord& fix) {
  Position here;
  here.set_from_fix(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere);
  const bool written = here.valid != 0 && add_bookmark(fix) == 0;
  const char* first = "Position marked";
  const char* second = nullptr;
  if (here.valid == 0) {
    first = "No position:";
    second = "nothing marked";
  } else if (!written) {
    first = "Not marked:";
    second = "card error";
  }
  draw_text(font16x32, first, 10, 50, kWhite);
  if (second != nullptr) draw_text(font16x32, second, 10, 82, kWhite);
  fb_flush();
  touch_wait_tap(10);
}

}  // namespace

int rotate_current_track() {
  mkdir(device_path(kTracksDir), 0777);  // usually there already
  int number = 1;
  DevicePath past;
  for (;; ++number) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/past-%d.svt", kTracksDir, number);
    past = device_path(name);
    struct stat st;
    if (stat(past, &st) != 0) {
      // Only a name that surely does not exist is free: anything else might
      // be a filed track that a rename would overwrite. A link whose target
      // is missing is still a name in use, and not ours to replace.
      if (errno != ENOENT) return -1;
      if (lstat(past, &st) == 0) {
        errno = EEXIST;
        return -1;
      }
      if (errno == ENOENT) break;
      return -1;
    }
    if (number == INT_MAX) {
      errno = ENOSPC;
      return -1;
    }
  }
  const DevicePath current = device_path(kCurrentTrack);
  if (rename(current, past) != 0) {
    if (errno != ENOENT) return -1;
    // No current track: nothing to file, only the empty one to make.
    struct stat st;
    if (lstat(current, &st) == 0 || errno != ENOENT) {
      errno = EIO;
      return -1;
    }
    return create_empty(current) == 0 ? number : -1;
  }
  // The track is filed; the daemon also creates the file on its next batch.
  create_empty(current);
  return number;
}

int run_main_menu(const FixRecord& fix, TrackList*& current_track) {
  fb_clear(0);
  draw_text(font8x16, "Selvaro main menu", 10, 0, kWhite);
  draw_text(font8x16, "Selvaro Altimeter v 1.04", 10, 16, kCyan);
  draw_text(font8x16, kMenuWebAddress, 10, 32, kCyan);

  const bool recording = recording_on();
  ScreenButtons buttons;
  if (recording) {
    buttons.add(kStop, "Stop", "Record", 0, 80, 75, 155);
  } else {
    buttons.add(kStart, "Start", "Record", 0, 80, 75, 155);
    buttons.add(kReset, "Reset", "Record", 80, 80, 155, 155);
  }
  buttons.add(kSetDest, "Set dest", nullptr, 160, 80, 235, 155);
  buttons.add(kMark, "Mark", nullptr, 240, 80, 315, 155);
  buttons.add(kReturnTomTom, "Return to TomTom", nullptr, 0, 160, 155, 235);
  buttons.add(kReturnSelvaro, "Return to Selvaro", nullptr, 160, 160, 315, 235);
  buttons.add(kTrip, "Trip", nullptr, 240, 0, 315, 75);  // beside the header, above "Mark"
  buttons.add(kRoute, "Route", nullptr, 160, 50, 235, 75);  // under the header, left of "Trip"
  button_list_draw(buttons.list());
  fb_flush();

  switch (wait_for_button(buttons.list())) {
    case kStart: start_recording(); break;
    case kStop: stop_recording(); break;
    case kReset: reset_track(current_track); break;
    case kSetDest: run_destination_dialog(fix); break;
    case kMark: mark_position(fix); break;
    case kTrip: return kMenuTrip;
    case kRoute: return kMenuRoute;
    case kReturnTomTom: return -1;
    default: break;
  }
  return 0;
}

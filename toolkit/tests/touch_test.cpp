/*
 * Exercises the touch layer on two device nodes under a temporary root. The driver FIFO /dev/ts
 * carries TouchSample records and /dev/input/event0 carries InputEvent32 records, read through
 * touch_poll and touch_wait_tap. Other tests call the pure steps directly: touch_scale,
 * touch_apply_event, evdev_apply_event and the evdev map builders. TouchRoot makes the nodes and
 * holds its own end of the FIFO, so records can be queued before and after the toolkit opens it.
 * touch_close runs around each root so the module's open descriptor, touch_fd, is dropped and the
 * next poll reopens. Time-outs are checked with steady_clock against margins below their nominal
 * length.
 */
#include "touch.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fb.h"
#include "screen.h"
#include "temp_root.h"
#include "touch_event.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, truncated.
long ms_since(Clock::time_point t) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// The time fields stay zero; only type, code and value are read.
InputEvent32 event(uint16_t type, uint16_t code, int32_t value) { return {0, 0, type, code, value}; }
const InputEvent32 kPress = event(kEvKey, kBtnTouch, 1);
const InputEvent32 kRelease = event(kEvKey, kBtnTouch, 0);
InputEvent32 abs_x(int v) { return event(kEvAbs, kAbsX, v); }
InputEvent32 abs_y(int v) { return event(kEvAbs, kAbsY, v); }

// A device root with a touchscreen FIFO that the test also holds open, so
// it can queue records before and after the toolkit opens it.
struct TouchRoot {
  TempRoot root;
  int writer = -1;

  // The default text is xscale 1000, xtrans 100, yscale 1000, ytrans 100 and xyswap 0, in the
  // order the progress line prints them.
  explicit TouchRoot(bool event_device, const std::string& calibration = "1000 100 1000 100 0") {
    // Drops any device an earlier test left open, so the first poll opens this root's node.
    touch_close();
    prepare_device_standins(root);
    fb_open();  // a 320 x 240 screen for the scaling
    std::string node = "/dev/ts";
    if (event_device) {
      // The driver node made by prepare_device_standins is removed, leaving the event device as
      // the only touchscreen.
      unlink(root.path("/dev/ts").c_str());
      node = "/dev/input/event0";
      root.make_fifo(node);
      root.write_file("/dev/input/event0.calibration", calibration);
    }
    // Opening the FIFO read-write succeeds without a second party, and O_NONBLOCK makes a write
    // fail rather than block on a full pipe.
    writer = open(root.path(node).c_str(), O_RDWR | O_NONBLOCK);
  }
  ~TouchRoot() {
    close(writer);
    touch_close();
  }
  template <typename T>
  void send(const std::vector<T>& records) {
    // The whole batch goes in one write, so the toolkit finds all its records queued together.
    ASSERT_EQ(write(writer, records.data(), records.size() * sizeof(T)),
              static_cast<ssize_t>(records.size() * sizeof(T)));
  }
};

std::string poll_output(int timeout_s, TouchSample& s, int& result) {
  testing::internal::CaptureStdout();
  result = touch_poll(timeout_s, s);
  return testing::internal::GetCapturedStdout();
}

TEST(TouchDriver, OpensFlushesStaleSamplesAndKeepsTheNewest) {
  TouchRoot t(false);
  // These are flushed when the first poll opens the device, so that poll returns 0.
  t.send(std::vector<TouchSample>{{255, 1, 1, 0}, {0, 1, 1, 0}});  // before the first poll
  TouchSample s = {};
  int r = -1;
  EXPECT_EQ(poll_output(0, s, r),
            "Getting TS flags\n"
            "Setting TS O_NONBLOCK flags\n"
            "No longer writing ts calibration data: assuming it's already calibrated\n"
            "Setting TS O_SET_RAW_OFF flag\n"
            "touchscreen calibration done\n"
            "now flushing queue\n"
            "done flushing queue\n");
  EXPECT_EQ(r, 0);
  EXPECT_GE(touch_fd, 0);

  // The newest press; the release queued behind it comes with the next
  // poll, so a tap written in one piece is still a press and a release.
  t.send(std::vector<TouchSample>{{255, 10, 20, 0}, {255, 11, 21, 0}, {0, 12, 22, 0}});
  EXPECT_EQ(touch_poll(0, s), 1);
  EXPECT_EQ(s.pressure, 255);
  EXPECT_EQ(s.x, 11);
  EXPECT_EQ(s.y, 21);
  EXPECT_EQ(touch_poll(0, s), 1);
  EXPECT_EQ(s.pressure, 0);
  EXPECT_EQ(s.x, 12);
  EXPECT_EQ(touch_poll(0, s), 0);  // nothing left

  // The releases and the older press in front of the newest press are dropped; only (7, 8) comes
  // out and nothing follows it.
  t.send(std::vector<TouchSample>{{0, 1, 2, 0}, {0, 3, 4, 0}, {255, 5, 6, 0}, {255, 7, 8, 0}});
  EXPECT_EQ(touch_poll(0, s), 1);
  EXPECT_EQ(s.x, 7);
  EXPECT_EQ(touch_poll(0, s), 0);
}

TEST(TouchDriver, WaitsOutItsTimeOutAndSurvivesAGoneWriter) {
  TouchRoot t(false);
  TouchSample s = {};
  auto start = Clock::now();
  // A one-second time-out with no data; 900 ms allows for timer slack.
  EXPECT_EQ(touch_poll(1, s), 0);
  EXPECT_GE(ms_since(start), 900);

  // A writer that comes and goes (as tstap does) leaves one tap, not an
  // end-of-file that would read as endless taps.
  int w = open(t.root.path("/dev/ts").c_str(), O_WRONLY);
  TouchSample tap = {0, 5, 6, 0};
  // One TouchSample is 8 bytes here.
  ASSERT_EQ(write(w, &tap, sizeof tap), 8);
  close(w);
  // With the test's own end closed too, no writer remains on the FIFO.
  close(t.writer);
  t.writer = -1;
  EXPECT_EQ(touch_poll(0, s), 1);
  start = Clock::now();
  EXPECT_EQ(touch_poll(0, s), 0);
  // A zero time-out must return at once, even with no writer left.
  EXPECT_LT(ms_since(start), 500);
}

TEST(TouchDriver, RegularFileStandIn) {
  TempRoot root;
  touch_close();
  // One record's worth of bytes, present before the first open.
  root.write_file("/dev/ts", std::string(8, '\x01'));  // stale: flushed at open
  TouchSample s = {};
  testing::internal::CaptureStdout();
  EXPECT_EQ(touch_poll(0, s), 0);
  testing::internal::GetCapturedStdout();
  TouchSample tap = {0, 40, 50, 0};
  // Appended after the open's flush, so the next poll reads exactly this record.
  FILE* f = std::fopen(root.path("/dev/ts").c_str(), "ab");
  std::fwrite(&tap, sizeof tap, 1, f);
  std::fclose(f);
  EXPECT_EQ(touch_poll(1, s), 1);
  EXPECT_EQ(s.x, 40);
  EXPECT_EQ(touch_poll(0, s), 0);  // end of the file is not a sample
  touch_close();
}

TEST(TouchEvents, ScaleClampsAndMirrors) {
  struct Case {
    int raw, trans, scale, extent, want;
  } cases[] = {
      {500, 100, 1000, 320, 189},
      {300, 100, 1000, 240, 183},
      {100, 100, 1000, 320, 305},     // raw = trans scales to 15
      {1100, 100, 1000, 320, 15},     // raw = trans + scale to extent - 15
      {32767, 100, 1000, 320, 0},     // past the right edge: clamped, mirrored
      {-32768, 100, 1000, 320, 320},  // negative before clamping
      {32767, INT32_MIN, 1, 320, 0},  // would overflow 32 bits
      {-5, 100, -1000, 240, 203},     // negative scale: 22050 / 1000 truncates
      {500, 100, 0, 320, -1},  // no calibration: the reading is ignored
  };
  for (const Case& c : cases) {
    EXPECT_EQ(touch_scale(static_cast<int16_t>(c.raw), c.trans, c.scale, c.extent), c.want)
        << c.raw << " " << c.trans << " " << c.scale;
  }
}

TEST(TouchEvents, SequencesGiveSamples) {
  // The same calibration as TouchRoot's default text.
  const TouchCalibration cal = {1000, 100, 1000, 100, 0};
  // A scale of 0 on both axes, which touch_scale treats as no calibration.
  const TouchCalibration uncalibrated = {};
  struct Case {
    const char* name;
    TouchCalibration cal;
    std::vector<InputEvent32> events;
    // The return is 1 once a sample is complete: after a press gets both coordinates, after a
    // release, or after x and y arrive without a press. Uncalibrated readings leave x and y at -1
    // and return 0.
    int result;  // of the last event
    int pressure, x, y;
  } cases[] = {
      {"press x y", cal, {kPress, abs_x(500), abs_y(300)}, 1, 255, 189, 183},
      {"press y x", cal, {kPress, abs_y(300), abs_x(500)}, 1, 255, 189, 183},
      {"x alone", cal, {abs_x(500)}, 0, 0, 189, -1},
      {"release alone", cal, {kRelease}, 1, 0, -1, -1},
      {"x y without press", cal, {abs_x(500), abs_y(300)}, 1, 0, 189, 183},
      {"sync event", cal, {event(0, 0, 0)}, 0, 0, -1, -1},
      {"no calibration", uncalibrated, {kPress, abs_x(500), abs_y(300)}, 0, 255, -1, -1},
  };
  // touch_apply_event writes progress lines to this stream; /dev/null discards them.
  FILE* out = std::fopen("/dev/null", "w");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // x and y start at -1, so each case shows which fields an event writes.
    TouchSample s = {0, -1, -1, 0};
    int r = -1;
    for (const InputEvent32& ev : c.events) r = touch_apply_event(ev, c.cal, 320, 240, s, out);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(s.pressure, c.pressure);
    EXPECT_EQ(s.x, c.x);
    EXPECT_EQ(s.y, c.y);
  }
  std::fclose(out);
}

const InputEvent32 kSyn = event(kEvSyn, kSynReport, 0);
const InputEvent32 kLeftDown = event(kEvKey, kBtnLeft, 1);
const InputEvent32 kLeftUp = event(kEvKey, kBtnLeft, 0);

// The samples a standard touchscreen's events give, as "P x,y" (press) and
// "R x,y" (release), through a map of raw 0..32767 onto the panel.
std::vector<std::string> standard_samples(const std::vector<InputEvent32>& events,
                                          EvdevTouchState st = {}, int orientation = 1) {
  // Orientation 0 is the portrait panel, 240 x 320; anything else is landscape, 320 x 240.
  const int w = orientation == 0 ? 240 : 320, h = orientation == 0 ? 320 : 240;
  EvdevMap map;
  // Raw 0..32767 on both axes, not swapped, so 16384 lands at 16384 * 319 / 32767, about 159.5,
  // shown as 159.
  EXPECT_TRUE(evdev_map_from_edges(0, 32767, 0, 32767, false, w, h, map));
  std::vector<std::string> out;
  for (const InputEvent32& ev : events) {
    TouchSample s = {0, -1, -1, 0};
    // st carries the gathered axes and button across the events of this call; a sample appears
    // only when evdev_apply_event returns true.
    if (evdev_apply_event(ev, map, w, h, orientation, st, s)) {
      out.push_back(std::string(s.pressure == 255 ? "P " : s.pressure == 0 ? "R " : "? ") +
                    std::to_string(s.x) + "," + std::to_string(s.y));
    }
  }
  return out;
}

// Sequences as kernels send them: raw 16384 is pixel 159 across (of 0..319)
// and 119 down (of 0..239).
TEST(TouchStandardEvents, ReportsGatherInAnyOrder) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    std::vector<InputEvent32> events;
    V samples;
  } cases[] = {
      {"button first (uinput, most drivers)",
       {kPress, abs_x(16384), abs_y(16384), kSyn, kRelease, kSyn},
       {"P 159,119", "R 159,119"}},
      {"coordinates first (s3c2410)",
       {abs_x(16384), abs_y(16384), kPress, kSyn, kRelease, kSyn},
       {"P 159,119", "R 159,119"}},
      {"three taps on one spot: the kernel leaves the unchanged coordinates out",
       {abs_x(32767), abs_y(0), kPress, kSyn, kRelease, kSyn, kPress, kSyn, kRelease, kSyn, kPress,
        kSyn, kRelease, kSyn},
       {"P 319,0", "R 319,0", "P 319,0", "R 319,0", "P 319,0", "R 319,0"}},
      {"BTN_LEFT of an absolute pointer (QEMU's tablet)",
       {abs_x(0), abs_y(32767), kSyn, kLeftDown, kSyn, kLeftUp, kSyn},
       {"P 0,239", "R 0,239"}},
      {"a drag gives the moving press, the release where it ended",
       {kPress, abs_x(0), abs_y(0), kSyn, abs_x(16384), kSyn, abs_y(16384), kSyn, kRelease, kSyn},
       {"P 0,0", "P 159,0", "P 159,119", "R 159,119"}},
      {"nothing before the report", {kPress, abs_x(1), abs_y(1)}, {}},
      {"hovering moves no finger", {abs_x(1), abs_y(1), kSyn, abs_x(2), kSyn}, {}},
      {"a press whose place was never sent is none, nor its release",
       {kPress, kSyn, kRelease, kSyn},
       {}},
      {"an empty report or an unknown event changes nothing",
       {abs_x(0), abs_y(0), kPress, kSyn, kSyn, event(kEvKey, 325, 1), kSyn,
        event(kEvAbs, 24, 80), kSyn, kRelease, kSyn},
       {"P 0,0", "R 0,0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(standard_samples(c.events), c.samples);
  }
  // Coordinates known from the axes' current values at opening: a first
  // tap on that very spot sends no coordinate at all.
  EvdevTouchState known;
  // As if the axes' values had been read when the device opened.
  known.raw_x = known.raw_y = 16384;
  known.have_x = known.have_y = true;
  EXPECT_EQ(standard_samples({kPress, kSyn, kRelease, kSyn}, known),
            (V{"P 159,119", "R 159,119"}));
  // The portrait panel is turned like the drawing: logical x runs down the
  // panel's rows, logical y from its right edge.
  EXPECT_EQ(standard_samples({abs_x(0), abs_y(32767), kPress, kSyn}, {}, 0), (V{"P 319,239"}));
  EXPECT_EQ(standard_samples({abs_x(32767), abs_y(0), kPress, kSyn}, {}, 0), (V{"P 0,0"}));
}

TEST(TouchStandardEvents, CalibrationFiles) {
  struct Case {
    const char* name;
    // Edge files give min and max raw x, then min and max raw y, with an optional swap flag; a
    // pointercal file gives seven coefficients and may add the resolution it was made on.
    bool pointercal;  // else our own edges file
    const char* text;
    bool valid;
    int32_t raw_x, raw_y;
    int x, y;  // landscape 320 x 240
  } cases[] = {
      {"edges", false, "100 3900 200 3800\n", true, 3900, 200, 319, 0},
      {"edges, middle", false, "100 3900 200 3800", true, 2000, 2000, 159, 119},
      {"edges mirrored", false, "3900 100 3800 200", true, 3900, 200, 0, 239},
      {"edges swapped: raw Y across", false, "0 1000 0 2000 1", true, 2000, 1000, 319, 239},
      {"edges clamped", false, "100 3900 200 3800", true, -50, 99999, 0, 239},
      {"edges, empty range", false, "100 100 200 3800", false, 0, 0, 0, 0},
      {"edges, too few", false, "100 3900 200", false, 0, 0, 0, 0},
      {"pointercal identity", true, "65536 0 0 0 65536 0 65536", true, 10, 20, 10, 20},
      {"pointercal offsets", true, "65536 0 655360 0 65536 -655360 65536", true, 10, 20, 20, 10},
      {"pointercal made on 640 x 480", true, "65536 0 0 0 65536 0 65536 640 480", true, 640, 240,
       319, 120},
      {"pointercal, a6 of 0", true, "1 0 0 0 1 0 0", false, 0, 0, 0, 0},
      {"pointercal, six numbers", true, "1 0 0 0 1 0", false, 0, 0, 0, 0},
      {"pointercal, words", true, "calibrated", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EvdevMap map;
    const bool ok = c.pointercal ? evdev_map_from_pointercal(c.text, 320, 240, map)
                                 : evdev_map_from_edges_text(c.text, 320, 240, map);
    ASSERT_EQ(ok, c.valid);
    if (!ok) continue;
    // Preset to -2 so that an output left unwritten would show.
    int16_t x = -2, y = -2;
    // Orientation 1 is the landscape panel.
    evdev_to_screen(map, c.raw_x, c.raw_y, 320, 240, 1, x, y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST(TouchEventDevice, ProgressLinesAndTheCalibrationExample) {
  TouchRoot t(true);
  // Queued before the first poll, so the flush at open discards both events.
  t.send(std::vector<InputEvent32>{kPress, kRelease});  // stale
  TouchSample s = {};
  int r = -1;
  EXPECT_EQ(poll_output(0, s, r),
            "Getting ts calibration data\n"
            "No need for setting again calibration data\n"
            "xscale=1000,xtrans=100,yscale=1000,ytrans=100,xyswap=0\n"
            "touchscreen calibration done\n"
            "now flushing queue\n"
            "flushing input queue\n"
            "..input queue flushed\n"
            "done flushing queue\n"
            "entering event poll\n"
            "exiting event poll: no event received\n");
  EXPECT_EQ(r, 0);

  // The type-0 event is logged as unknown and ignored. The press then gathers ABS_X and ABS_Y and
  // scales to (189, 183), the values touch_scale gives for 500 and 300.
  t.send(std::vector<InputEvent32>{kPress, event(0, 0, 0), abs_x(500), abs_y(300)});
  EXPECT_EQ(poll_output(0, s, r),
            "entering event poll\n"
            "Button pressure -> Start of dataset\n"
            "another event read in loop\n"
            "unknown event type 0 code 0 received\n"
            "another event read in loop\n"
            "ABS_X found (500)\n"
            "another event read in loop\n"
            "ABS_Y found\n"
            "Full dataset\n");
  EXPECT_EQ(r, 1);
  EXPECT_EQ(s.pressure, 255);
  EXPECT_EQ(s.x, 189);
  EXPECT_EQ(s.y, 183);
}

// Without a wait here the main loop of the altimeter would spin.
TEST(TouchEventDevice, PollHonoursItsTimeOut) {
  TouchRoot t(true);
  TouchSample s = {};
  testing::internal::CaptureStdout();
  auto start = Clock::now();
  EXPECT_EQ(touch_poll(1, s), 0);
  EXPECT_GE(ms_since(start), 900);

  // t is captured by reference; join runs before t goes out of scope.
  std::thread late([&t] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    t.send(std::vector<InputEvent32>{kRelease});
  });
  start = Clock::now();
  // A lone release ends the wait as one sample, well before the five-second time-out.
  EXPECT_EQ(touch_poll(5, s), 1);
  EXPECT_LT(ms_since(start), 2000);
  late.join();
  testing::internal::GetCapturedStdout();
}

TEST(TouchEventDevice, DrainEmptiesTheQueueInWholeEvents) {
  TouchRoot t(true);
  TouchSample s = {};
  testing::internal::CaptureStdout();
  touch_poll(0, s);
  t.send(std::vector<InputEvent32>{kPress, abs_x(1), abs_y(2), kRelease});
  // Returns 0 after discarding every queued event. The next batch decodes fully, so no part of a
  // record was left behind to shift the stream.
  EXPECT_EQ(drain_input(touch_fd), 0);
  t.send(std::vector<InputEvent32>{kPress, abs_x(500), abs_y(300)});
  EXPECT_EQ(touch_poll(0, s), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.x, 189);
  EXPECT_EQ(s.y, 183);
  // An invalid descriptor gives -1.
  EXPECT_EQ(drain_input(-1), -1);
}

TEST(TouchWaitTap, ReturnsOnlyAfterTheFingerIsLifted) {
  for (bool event_device : {false, true}) {
    SCOPED_TRACE(event_device ? "event device" : "driver");
    TouchRoot t(event_device);
    testing::internal::CaptureStdout();
    // The first call only opens the device and flushes it.
    EXPECT_EQ(touch_wait_tap(0), 0);  // opens; nothing there
    if (event_device) {
      t.send(std::vector<InputEvent32>{kPress, abs_x(500), abs_y(300)});
    } else {
      t.send(std::vector<TouchSample>{{255, 5, 5, 0}});
    }
    std::thread lift([&t, event_device] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (event_device) {
        t.send(std::vector<InputEvent32>{abs_x(510), kRelease});
      } else {
        // The driver sample with pressure 200 sits between press and release; the wait still ends
        // only at pressure 0.
        t.send(std::vector<TouchSample>{{200, 6, 6, 0}, {0, 6, 6, 0}});
      }
    });
    auto start = Clock::now();
    EXPECT_EQ(touch_wait_tap(10), 1);
    // A return before about 300 ms would mean the press alone had ended the wait.
    EXPECT_GE(ms_since(start), 250);
    lift.join();
    testing::internal::GetCapturedStdout();
  }
}

// A release alone is no tap: its press was taken before, or had no place.
TEST(TouchWaitTap, ReleaseAloneIsNoTap) {
  TouchRoot t(false);
  testing::internal::CaptureStdout();
  EXPECT_EQ(touch_wait_tap(0), 0);  // opens
  t.send(std::vector<TouchSample>{{0, 5, 5, 0}});
  auto start = Clock::now();
  // A release with no press before it is ignored, so the wait runs its full second.
  EXPECT_EQ(touch_wait_tap(1), 0);
  EXPECT_GE(ms_since(start), 900);
  t.send(std::vector<TouchSample>{{0, 5, 5, 0}, {255, 6, 6, 0}, {0, 6, 6, 0}});
  EXPECT_EQ(touch_wait_tap(1), 1);
  // The release that ended the tap was taken with it, so nothing is left.
  EXPECT_EQ(touch_wait_tap(0), 0);  // that tap's release went with it
  testing::internal::GetCapturedStdout();
}

// A node that is always readable and never gives data (a failing driver)
// on either device: every wait lasts its time-out, and it is said once.
TEST(TouchFailingDevice, WaitsAreWaitedOutAndSaidOnce) {
  for (const char* node : {"/dev/ts", "/dev/input/event0"}) {
    SCOPED_TRACE(node);
    TempRoot root;
    touch_close();
    root.mkdirs("/dev/input");
    // /dev/null is always readable and reads return zero bytes, standing in for a driver that
    // gives nothing.
    ASSERT_EQ(symlink("/dev/null", root.path(node).c_str()), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    TouchSample s = {};
    auto start = Clock::now();
    EXPECT_EQ(touch_poll(1, s), 0);
    EXPECT_EQ(touch_wait_tap(1), 0);
    // Two one-second waits must each run out: together at least 1800 ms.
    EXPECT_GE(ms_since(start), 1800);
    EXPECT_EQ(touch_poll(0, s), 0);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string said = "touchscreen: the device gives no data";
    EXPECT_NE(err.find(said), std::string::npos) << err;
    // The first and last match are at the same position, so the message was printed exactly once.
    EXPECT_EQ(err.find(said), err.rfind(said)) << err;
    touch_close();
  }
}

// With no device node in the root, touch_poll ends the process with status 1 and prints its
// message to standard output.
TEST(TouchDeathTest, NoTouchscreenEndsTheProgram) {
  TempRoot root;
  const std::string out = root.path("/out");
  touch_close();
  EXPECT_EXIT(
      {
        if (!std::freopen(out.c_str(), "w", stdout)) std::_Exit(9);
        TouchSample s;
        touch_poll(0, s);
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(root.read_file("/out"), "Unable to open touchscreen\n");
}

}  // namespace

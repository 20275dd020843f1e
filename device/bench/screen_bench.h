// What the screen benchmarks draw on: a device root of stand-ins, the
// screen open, the loop's state with two empty tracks. The tracks go when
// it does.
#pragma once

#include "fb.h"
#include "main_screen.h"
#include "screen.h"
#include "settings.h"
#include "temp_root.h"
#include "track.h"

struct ScreenBench {
  TempRoot root;
  LoopState state;
  AppSettings settings;

  ScreenBench() {
    prepare_device_standins(root);
    fb_open();
    state.reference_track = track_list_create();
    state.current_track = track_list_create();
  }
  ~ScreenBench() {
    main_screen_forget_tracks();
    track_list_destroy(state.reference_track);
    track_list_destroy(state.current_track);
  }
  ScreenBench(const ScreenBench&) = delete;
  ScreenBench& operator=(const ScreenBench&) = delete;
};

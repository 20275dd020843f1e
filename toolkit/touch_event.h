// Turning input events into touch samples: pure functions over records, so
// tests feed them event tables without a device.
#pragma once

#include <cstdint>
#include <cstdio>

#include "touch.h"

// The input event of a 32-bit ARM system (not the host's struct).
struct InputEvent32 {
  uint32_t sec;
  uint32_t usec;
  uint16_t type;
  uint16_t code;
  int32_t value;
};
static_assert(sizeof(InputEvent32) == 16, "the device's input event is 16 bytes");

constexpr uint16_t kEvKey = 1;
constexpr uint16_t kEvAbs = 3;
constexpr uint16_t kBtnTouch = 330;
constexpr uint16_t kAbsX = 0;
constexpr uint16_t kAbsY = 1;

// Screen coordinate of a raw reading on an axis of extent pixels: the
// calibrated range [trans, trans + scale] maps to [15, extent - 15], the
// result is clamped to [0, extent] and mirrored (extent - value). raw is the
// event value as a signed 16-bit number. Computed in 64 bits and clamped
// before narrowing, so no reading overflows. A scale of 0 (a driver that
// gave no calibration) gives -1: the reading is ignored.
int touch_scale(int16_t raw, int32_t trans, int32_t scale, int extent);

// Applies one event to the sample, printing its progress line on out.
// Returns 1 when the sample is complete (both coordinates, or a release).
int touch_apply_event(const InputEvent32& ev, const TouchCalibration& cal, int width, int height,
                      TouchSample& s, FILE* out);

// IEEE 754 numbers read from their bits: comparisons and fixed-point
// conversions that would otherwise run through software floating point on
// the device (ARMv5, soft float). Each gives exactly what its plain form
// gives; float_bits_test.cpp holds them side by side over every sign,
// exponent and rounding edge.
#pragma once

#include <cstdint>
#include <cstring>

// An integer in the order of the values as the floating-point comparison
// puts them, both zeros alike: a < b exactly when order_key(a) <
// order_key(b). For finite values and infinities; NaN has no place.
inline int64_t order_key(double v) {
  int64_t b;
  std::memcpy(&b, &v, sizeof b);
  const int64_t magnitude = b & INT64_MAX;
  return b < 0 ? -magnitude : magnitude;
}
inline int32_t order_key(float v) {
  int32_t b;
  std::memcpy(&b, &v, sizeof b);
  const int32_t magnitude = b & INT32_MAX;
  return b < 0 ? -magnitude : magnitude;
}

// v * 2^shift truncated toward zero (shift 0..52), with v's sign; false
// when |v| * 2^shift reaches 2^52, or v is infinite or NaN.
inline bool scaled_trunc(double v, int shift, int64_t* out) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  // |v| * 2^shift = mantissa * 2^-s; a subnormal's s is far beyond 53.
  const int s = 1075 - static_cast<int>(b >> 52 & 0x7ff) - shift;
  if (s <= 0) return false;
  const uint64_t mantissa = (b & ((uint64_t{1} << 52) - 1)) | uint64_t{1} << 52;
  const int64_t m = s >= 53 ? 0 : static_cast<int64_t>(mantissa >> s);
  *out = b >> 63 ? -m : m;
  return true;
}

// The same for a float (shift 0..30): false when |v| * 2^shift reaches
// 2^31, or v is infinite or NaN.
inline bool scaled_trunc(float v, int shift, int32_t* out) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  // |v| * 2^shift = mantissa * 2^up, the mantissa below 2^24.
  const int exponent = static_cast<int>(b >> 23 & 0xff);
  const int up = exponent + shift - 150;
  if (up > 7) return false;
  const int32_t mantissa = static_cast<int32_t>((b & 0x7fffff) | 0x800000);
  int32_t m = exponent == 0 ? 0  // zero or subnormal: below one unit
                            : (up >= 0 ? mantissa << up : (up <= -32 ? 0 : mantissa >> -up));
  if (b >> 31) m = -m;
  *out = m;
  return true;
}

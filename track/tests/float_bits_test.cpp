// The bit readers of IEEE numbers against the floating-point arithmetic
// they stand for, over every exponent, both signs and both zeros.
#include "float_bits.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// memcpy is the defined way in C++ to read a bit pattern as a double.
double double_of(uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
float float_of(uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Every exponent (NaN left out), each with the smallest, a middle and the
// largest mantissa, both signs.
std::vector<double> all_doubles() {
  std::vector<double> out;
  // Exponents stop below 0x7ff, whose patterns are infinities and NaN; the infinities are added at
  // the end. Exponent 0 with mantissa 0 gives both zeros, and with mantissa 1 the smallest
  // subnormal.
  for (uint64_t exponent = 0; exponent < 0x7ff; ++exponent) {
    for (uint64_t mantissa : {uint64_t{0}, uint64_t{1}, uint64_t{1} << 51, (uint64_t{1} << 52) - 1}) {
      const double v = double_of(exponent << 52 | mantissa);
      out.push_back(v);
      out.push_back(-v);
    }
  }
  out.push_back(std::numeric_limits<double>::infinity());
  out.push_back(-std::numeric_limits<double>::infinity());
  return out;
}
std::vector<float> all_floats() {
  std::vector<float> out;
  // The same for single precision, whose all-ones exponent is 0xff.
  for (uint32_t exponent = 0; exponent < 0xff; ++exponent) {
    for (uint32_t mantissa : {0u, 1u, 1u << 22, (1u << 23) - 1}) {
      const float v = float_of(exponent << 23 | mantissa);
      out.push_back(v);
      out.push_back(-v);
    }
  }
  out.push_back(std::numeric_limits<float>::infinity());
  out.push_back(-std::numeric_limits<float>::infinity());
  return out;
}

// The degrees and altitudes the programs meet: every quadrant, both zeros,
// the date line, next to each of them.
const double kPlaces[] = {0.0, -0.0, 180.0, -180.0, 90.0, -90.0, 7.5, -7.5, 45.5, -33.9,
                          179.999999, -179.999999, 1e-300, -1e-300, 0.5, -0.5};

}  // namespace

TEST(FloatBits, OrderKeysOrderAsTheComparisonDoes) {
  std::vector<double> doubles = all_doubles();
  for (double p : kPlaces) {
    doubles.push_back(p);
    // Adds each place's neighbours one step away on either side.
    doubles.push_back(std::nextafter(p, 1e300));
    doubles.push_back(std::nextafter(p, -1e300));
  }
  for (double a : doubles) {
    for (double b : kPlaces) {
      // The keys must order as < does, so 0.0 and -0.0, which compare equal, must get keys neither
      // below nor above the other.
      ASSERT_EQ(order_key(a) < order_key(b), a < b) << a << " " << b;
      ASSERT_EQ(order_key(a) > order_key(b), a > b) << a << " " << b;
      ASSERT_EQ(order_key(b) < order_key(a), b < a) << a << " " << b;
    }
  }
  const std::vector<float> floats = all_floats();
  for (float a : floats) {
    for (float b : {0.0f, -0.0f, 1234.5f, -1234.5f, -250.0f, 8848.9f, FLT_MIN, -FLT_MIN, FLT_MAX,
                    -FLT_MAX}) {
      ASSERT_EQ(order_key(a) < order_key(b), a < b) << a << " " << b;
      ASSERT_EQ(order_key(a) > order_key(b), a > b) << a << " " << b;
    }
  }
}

TEST(FloatBits, ScaledTruncationIsTheTruncatedProduct) {
  for (double v : all_doubles()) {
    for (int shift : {0, 1, 16, 23, 30, 52}) {
      // 12345 is left in place so that a failed call which writes nothing is not mistaken for a
      // result.
      int64_t got = 12345;
      const bool ok = scaled_trunc(v, shift, &got);
      const double product = std::ldexp(v, shift);  // exact: a power of two
      // Success is expected exactly when the scaled value is below 2^52 in magnitude; then the
      // result is the product cut toward zero, for example -0.75 with shift 0 gives 0 and 1.5 with
      // shift 1 gives 3.
      const bool fits = std::fabs(product) < 0x1p52;
      ASSERT_EQ(ok, fits) << v << " " << shift;
      if (ok) {
        ASSERT_EQ(got, static_cast<int64_t>(std::trunc(product))) << v << " " << shift;
      }
    }
  }
  for (float v : all_floats()) {
    for (int shift : {0, 1, 7, 16, 23, 30}) {
      int32_t got = 12345;
      const bool ok = scaled_trunc(v, shift, &got);
      const double product = std::ldexp(static_cast<double>(v), shift);
      // For single precision the bound is 2^31, so -2^31 itself counts as not fitting.
      const bool fits = std::fabs(product) < 0x1p31;
      ASSERT_EQ(ok, fits) << v << " " << shift;
      if (ok) {
        ASSERT_EQ(got, static_cast<int32_t>(std::trunc(product))) << v << " " << shift;
      }
    }
  }
}

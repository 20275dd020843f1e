#include "track_numbers.h"

#include <cstring>

namespace {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

int bit_length(uint64_t v) {
  int n = 0;
  if (v >> 32) {
    n = 32;
    v >>= 32;
  }
  return n + (v ? 32 - __builtin_clz(static_cast<uint32_t>(v)) : 0);
}

// x / D with the remainder, for a constant D below 2^16: long division in
// 16-bit digits, so each step is a 32-bit division by a constant (a multiply)
// rather than a software 64-bit division.
template <uint32_t D>
uint64_t divide(uint64_t x, uint32_t* rem) {
  static_assert(D > 0 && D <= 65536, "one 16-bit digit and a remainder fit 32 bits");
  uint32_t r = 0;
  uint64_t q = 0;
  for (int shift = 48; shift >= 0; shift -= 16) {
    const uint32_t cur = r << 16 | static_cast<uint32_t>(x >> shift & 0xffff);
    const uint32_t digit = cur / D;
    r = cur - digit * D;
    q = q << 16 | digit;
  }
  *rem = r;
  return q;
}

// x / 10^d for d 0..4.
uint64_t divide_pow10(uint64_t x, int d, uint32_t* rem) {
  switch (d) {
    case 0: *rem = 0; return x;
    case 1: return divide<10>(x, rem);
    case 2: return divide<100>(x, rem);
    case 3: return divide<1000>(x, rem);
    default: return divide<10000>(x, rem);
  }
}

// x / 10^d for d 0..9 and x below 2^32, by constants.
uint32_t divide_pow10_32(uint32_t x, int d, uint32_t* rem) {
  static const uint32_t kPow10[10] = {1,      10,      100,      1000,      10000,
                                      100000, 1000000, 10000000, 100000000, 1000000000};
  uint32_t q;
  switch (d) {
    case 0: q = x; break;
    case 1: q = x / 10u; break;
    case 2: q = x / 100u; break;
    case 3: q = x / 1000u; break;
    case 4: q = x / 10000u; break;
    case 5: q = x / 100000u; break;
    case 6: q = x / 1000000u; break;
    case 7: q = x / 10000000u; break;
    case 8: q = x / 100000000u; break;
    default: q = x / 1000000000u; break;
  }
  *rem = x - q * kPow10[d];
  return q;
}

// q, plus something below its last bit when inexact, rounded to nearest
// even with `bits` significant bits (q has more). Adds the bits dropped to
// *exp.
uint64_t round_to_bits(uint64_t q, bool inexact, int bits, int* exp) {
  int shift = bit_length(q) - bits;
  uint64_t mant = q >> shift;
  const uint64_t half = uint64_t{1} << (shift - 1);
  const uint64_t low = q & ((half << 1) - 1);
  if (low > half || (low == half && (inexact || (mant & 1)))) ++mant;
  if (mant >> bits) {
    mant >>= 1;
    ++shift;
  }
  *exp += shift;
  return mant;
}

float float_of(uint32_t mant, int exp, bool negative) {
  // mant has 24 bits: value = mant * 2^exp, a normal float.
  const uint32_t bits = (negative ? 0x80000000u : 0u) |
                        static_cast<uint32_t>(exp + 23 + 127) << 23 | (mant & 0x7fffffu);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

double seconds_to_degrees(uint32_t m, int e) {
  if (m == 0) return 0.0;
  // Normalised to 24 bits, then m * 2^38 / 3600 = (m * 2^38 / 225) * 2^-4:
  // a quotient of 54 or 55 bits, enough for 53 and the rounding.
  const int n = bit_length(m);
  m <<= 24 - n;
  e -= 24 - n;
  uint32_t rem;
  const uint64_t q = divide<225>(uint64_t{m} << 38, &rem);
  int exp = e - 42;
  const uint64_t mant = round_to_bits(q, rem != 0, 53, &exp);
  const uint64_t bits =
      static_cast<uint64_t>(exp + 52 + 1023) << 52 | (mant & ((uint64_t{1} << 52) - 1));
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

bool AngleReader::degrees(const char* text, const char* end, bool negative, double* out) {
  const char* p = text;
  uint32_t v = 0;
  int integer_digits = 0;
  for (; p < end && is_digit(*p); ++p, ++integer_digits) {
    if (integer_digits == 7) return false;
    v = v * 10 + static_cast<uint32_t>(*p - '0');
  }
  uint32_t fraction = 0;
  int d = 0;
  if (p < end && *p == '.') {
    for (++p; p < end && is_digit(*p); ++p, ++d) {
      if (d == 9) return false;
      fraction = fraction * 10 + static_cast<uint32_t>(*p - '0');
    }
  }
  // v from 1 up to 2^22: the float of the text then lies in v's binade
  // with at least two bits below the point.
  if (p != end || integer_digits == 0 || v == 0 || v >= (1u << 22)) return false;

  // strtof rounds ddmm.mmmm to a multiple of v's last float bit, 2^-u; the
  // reader's f - v is that multiple, k * 2^-u (k = 2^u when it rounds up to
  // v + 1). Ties go to the even k, as v / 2^-u is even.
  const int u = 23 - (31 - __builtin_clz(v));
  uint64_t k = 0;
  if (fraction != 0) {
    const uint64_t scaled = uint64_t{fraction} << u;
    uint64_t q;
    uint32_t rem;
    static const uint32_t kPow10[10] = {1,      10,      100,      1000,      10000,
                                        100000, 1000000, 10000000, 100000000, 1000000000};
    const uint32_t divisor = kPow10[d];
    if ((scaled >> 32) == 0) {
      q = divide_pow10_32(static_cast<uint32_t>(scaled), d, &rem);
    } else if (d <= 4) {
      q = divide_pow10(scaled, d, &rem);
    } else {
      q = scaled / divisor;
      rem = static_cast<uint32_t>(scaled - q * divisor);
    }
    if (2 * uint64_t{rem} > divisor || (2 * uint64_t{rem} == divisor && (q & 1))) ++q;
    k = q;
  }
  // The seconds, (float)(fraction * 60.0): k * 60 * 2^-u (below 2^29)
  // rounded to a float.
  uint32_t m = static_cast<uint32_t>(k) * 60;
  int e = -u;
  if (m >> 24) {
    const int shift = 8 - __builtin_clz(m);  // bits beyond 24
    const uint32_t half = 1u << (shift - 1), low = m & ((half << 1) - 1);
    m >>= shift;
    e += shift;
    if (low > half || (low == half && (m & 1))) ++m;
    if (m >> 24) {  // rounded up to 2^24
      m >>= 1;
      ++e;
    }
  }
  const double seconds = seconds_to_degrees(m, e);

  if (static_cast<int32_t>(v) != whole_of_) {
    whole_of_ = static_cast<int32_t>(v);
    whole_ = static_cast<double>(static_cast<int32_t>(v / 100)) +
             static_cast<double>(static_cast<int32_t>(v % 100)) / 60.0;
    whole_nano_minutes_ = int64_t{v / 100} * 60000000000LL + int64_t{v % 100} * 1000000000LL;
  }
  const double degrees = whole_ + seconds;
  *out = negative ? -degrees : degrees;
  return true;
}

int64_t AngleReader::nano_minutes(const char* text, const char* end) const {
  static const uint32_t kScale[10] = {1000000000u, 100000000u, 10000000u, 1000000u, 100000u,
                                      10000u,      1000u,      100u,      10u,       1u};
  const char* p = text;
  while (p < end && *p != '.') ++p;
  uint32_t fraction = 0;
  int d = 0;
  if (p < end) {
    for (++p; p < end; ++p, ++d) fraction = fraction * 10 + static_cast<uint32_t>(*p - '0');
  }
  return whole_nano_minutes_ + static_cast<int64_t>(uint64_t{fraction} * kScale[d]);
}

bool decimal_text_float(const char* text, const char* end, float* out) {
  const char* p = text;
  if (p == end) {
    *out = 0.0f;
    return true;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t n = 0;
  int digits = 0;   // significant ones
  int integer = 0;  // all before the point
  // Leading zeros are no significant digits; nine others fit 32 bits.
  auto take = [&](char c) {
    if (n == 0 && c == '0') return true;
    if (++digits > 9) return false;
    n = n * 10 + static_cast<uint32_t>(c - '0');
    return true;
  };
  for (; p < end && is_digit(*p); ++p, ++integer) {
    if (!take(*p)) return false;
  }
  int d = 0;
  if (p < end && *p == '.') {
    for (++p; p < end && is_digit(*p); ++p, ++d) {
      if (d == 4 || !take(*p)) return false;
    }
  }
  // "." or "-" alone is no number: strtof reads nothing there.
  if (p != end || (integer == 0 && d == 0)) return false;
  if (n == 0) {
    *out = negative ? -0.0f : 0.0f;
    return true;
  }
  int exp = 0;
  uint64_t mant;
  if (d == 0) {
    const int length = bit_length(n);
    if (length > 24) {
      mant = round_to_bits(n, false, 24, &exp);
    } else {
      mant = uint64_t{n} << (24 - length);
      exp = length - 24;
    }
  } else {
    // n * 2^s / 10^d with a quotient of 27 or 28 bits.
    static const int kPow10Bits[5] = {1, 4, 7, 10, 14};
    const int s = 27 - bit_length(n) + kPow10Bits[d];
    uint32_t rem;
    const uint64_t q = divide_pow10(uint64_t{n} << s, d, &rem);
    exp = -s;
    mant = round_to_bits(q, rem != 0, 24, &exp);
  }
  *out = float_of(static_cast<uint32_t>(mant), exp, negative);
  return true;
}

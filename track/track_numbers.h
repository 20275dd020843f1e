// The numbers of a track point from the texts of a fix line, in integer
// arithmetic, bit for bit as the general reader's float and double
// arithmetic forms them (strtof, the minutes' fraction in single precision,
// the seconds divided by 3600 in double). The device has no FPU: a software
// double division costs hundreds of instructions, and long tracks are loaded
// at start-up.
//
// Each reader handles the forms receivers write and says false for any other
// text, which the caller then reads the general way.
#pragma once

#include <cstdint>

// Signed decimal degrees of an angle text "ddmm.mmmm" (any number of
// integer digits up to seven, at most nine decimals, nothing else) as
// Position::to_degrees gives them. Degrees and whole minutes change rarely
// along a track, so their sum is kept from the last call.
class AngleReader {
 public:
  // text up to end; negative for S and W.
  bool degrees(const char* text, const char* end, bool negative, double* out);
  // Unsigned nano-minutes of arc of the text the last call of degrees()
  // took (returned true for): exact, for the trip statistics.
  int64_t nano_minutes(const char* text, const char* end) const;

 private:
  int32_t whole_of_ = -1;  // the ddmm whose sum is kept
  double whole_ = 0;       // deg + min / 60.0
  int64_t whole_nano_minutes_ = 0;
};

// strtof of a text "[+-]digits[.digits]" (at most nine digits, four
// decimals) filling text..end; an empty text is 0 as strtof gives it.
bool decimal_text_float(const char* text, const char* end, float* out);

// The seconds of an angle, exposed for tests: float sec = m * 2^e (m of at
// most 24 bits) divided by 3600 in double precision, rounded as IEEE does.
double seconds_to_degrees(uint32_t m, int e);

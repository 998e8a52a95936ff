// The 16 significant digits of a float, the first step of its text.
//
// A float's text is its exact value rounded to 16 significant digits (ties
// to even), then to 7. Two ways give the same digits: the standard
// conversion, for every float, and exact integer arithmetic on the float's
// bits, for the range where the value and its fraction fit in 64 bits (all
// but the very large and the very small), which is several times faster and
// is what a frame's values take.
#pragma once

namespace kvx {

// The significant digits of a magnitude: it is 0.<digit> times 10 to the
// power `point`, with `count` digits (at least one) and no trailing 0.
struct Digits {
  char digit[17];
  int count;
  int point;
};

inline void dropTrailingZeros(Digits& d) {
  while (d.count > 1 && d.digit[d.count - 1] == '0') --d.count;
}

// `magnitude` is finite and above 0.
Digits digitsByConversion(float magnitude);
// False, with `d` unset, outside the range that integers can do.
bool digitsByIntegers(float magnitude, Digits& d);

inline Digits sixteenDigits(float magnitude) {
  Digits d;
  if (!digitsByIntegers(magnitude, d)) d = digitsByConversion(magnitude);
  return d;
}

}  // namespace kvx

#include "text/float_digits.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kvx {
namespace {

constexpr int kDigits = 16;

// Writes the decimal digits of `value` (above 0) at `out`; returns how many.
int putInteger(char* out, uint64_t value) {
  char reversed[20];
  int n = 0;
  while (value > 0) {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  for (int i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  return n;
}

// Adds one at the last of the `count` digits, carrying; all nines become
// "1" one place higher.
void roundUp(Digits& d) {
  int i = d.count - 1;
  while (i >= 0 && d.digit[i] == '9') d.digit[i--] = '0';
  if (i >= 0) {
    ++d.digit[i];
    return;
  }
  d.digit[0] = '1';
  d.count = 1;
  ++d.point;
}

}  // namespace

Digits digitsByConversion(float magnitude) {
  // The double holds the float exactly, and the standard conversion with a
  // precision rounds the exact value correctly: "d.ddddddddddddddde[+-]xx".
  char exact[40];
  const std::to_chars_result written =
      std::to_chars(exact, exact + sizeof exact - 1, static_cast<double>(magnitude),
                    std::chars_format::scientific, kDigits - 1);
  *written.ptr = '\0';
  Digits d;
  d.digit[0] = exact[0];
  std::memcpy(d.digit + 1, exact + 2, kDigits - 1);
  d.point = std::atoi(exact + 18) + 1;
  d.count = kDigits;
  dropTrailingZeros(d);
  return d;
}

bool digitsByIntegers(float magnitude, Digits& d) {
  // magnitude = mantissa * 2^exponent, with a 24-bit mantissa.
  int exponent = 0;
  const float fraction = std::frexp(magnitude, &exponent);
  const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 24));
  exponent -= 24;
  if (exponent >= 0) {
    // A whole number: exact when it fits 64 bits.
    if (exponent > 39) return false;
    const uint64_t whole = mantissa << exponent;
    char all[20];
    const int n = putInteger(all, whole);
    d.point = n;
    if (n <= kDigits) {
      std::memcpy(d.digit, all, static_cast<size_t>(n));
      d.count = n;
    } else {
      // Rounded at the 16th digit, ties to even: the rest decides.
      std::memcpy(d.digit, all, kDigits);
      d.count = kDigits;
      const char first = all[kDigits];
      bool restZero = true;
      for (int i = kDigits + 1; i < n; ++i) restZero = restZero && all[i] == '0';
      const bool odd = (d.digit[kDigits - 1] - '0') % 2 != 0;
      const bool up = first > '5' || (first == '5' && (!restZero || odd));
      if (up) roundUp(d);
    }
    dropTrailingZeros(d);
    return true;
  }
  // A fraction of 2^shift: its digits come one at a time from the rest
  // times ten, which must fit 64 bits.
  const int shift = -exponent;
  if (shift > 59) return false;
  const uint64_t one = uint64_t{1} << shift;
  const uint64_t mask = one - 1;
  const uint64_t whole = mantissa >> shift;
  uint64_t rest = mantissa & mask;
  int count = 0;
  int point = 0;
  if (whole > 0) {
    count = putInteger(d.digit, whole);
    point = count;
  }
  while (count < kDigits && rest != 0) {
    rest *= 10;
    const char digit = static_cast<char>('0' + (rest >> shift));
    rest &= mask;
    if (count == 0 && digit == '0') {
      --point;  // a zero before the first significant digit
      continue;
    }
    d.digit[count++] = digit;
  }
  d.count = count;
  d.point = point;
  // What is left is rest / 2^shift of a unit in the last digit.
  const uint64_t half = one >> 1;
  if (rest > half || (rest == half && rest != 0 && (d.digit[count - 1] - '0') % 2 != 0)) roundUp(d);
  dropTrailingZeros(d);
  return true;
}

}  // namespace kvx

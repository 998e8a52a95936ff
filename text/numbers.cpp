#include "text/numbers.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text/float_digits.h"

namespace kvx {

namespace {

// ---------------------------------------------------------------------------
// Float text

// The longest text is "-1.234567E+38": 13 characters.
constexpr size_t kSingleTextMax = 16;

// The second rounding, to 7 digits, decided by the 8th digit alone.
void roundToSevenDigits(Digits& d) {
  if (d.count <= 7) return;
  const bool up = d.digit[7] >= '5';
  d.count = 7;
  if (up) {
    int i = d.count - 1;
    while (i >= 0 && d.digit[i] == '9') d.digit[i--] = '0';
    if (i >= 0) {
      ++d.digit[i];
    } else {
      d.digit[0] = '1';
      d.count = 1;
      ++d.point;
    }
  }
  dropTrailingZeros(d);
}

size_t putDigits(char* out, const char* digits, int count) {
  std::memcpy(out, digits, static_cast<size_t>(count));
  return static_cast<size_t>(count);
}

// Fixed notation: "1234500", "12.345", ".0012345".
size_t layOutFixed(char* out, const Digits& d) {
  size_t len = 0;
  const int e = d.point - d.count;
  if (e >= 0) {
    len += putDigits(out, d.digit, d.count);
    for (int i = 0; i < e; ++i) out[len++] = '0';
  } else if (d.point > 0) {
    len += putDigits(out, d.digit, d.point);
    out[len++] = '.';
    len += putDigits(out + len, d.digit + d.point, d.count - d.point);
  } else {
    out[len++] = '.';
    for (int i = 0; i < -d.point; ++i) out[len++] = '0';
    len += putDigits(out + len, d.digit, d.count);
  }
  return len;
}

// Scientific notation: "1.2345E+08", "1E-09", "3.402823E+38".
size_t layOutScientific(char* out, const Digits& d) {
  size_t len = 0;
  out[len++] = d.digit[0];
  if (d.count > 1) {
    out[len++] = '.';
    len += putDigits(out + len, d.digit + 1, d.count - 1);
  }
  out[len++] = 'E';
  int exponent = d.point - 1;
  out[len++] = exponent >= 0 ? '+' : '-';
  if (exponent < 0) exponent = -exponent;
  if (exponent >= 100) out[len++] = static_cast<char>('0' + exponent / 100);
  out[len++] = static_cast<char>('0' + exponent / 10 % 10);
  out[len++] = static_cast<char>('0' + exponent % 10);
  return len;
}

// Writes the text of `value` into `out` (room for kSingleTextMax) and
// returns its length.
size_t formatSingleTo(char* out, float value) {
  // Every float the program holds is finite; should another one arrive, an
  // infinity is written as the largest float and a NaN as 0 rather than as
  // garbage.
  if (std::isnan(value) || value == 0.0f) {
    out[0] = '0';
    return 1;
  }
  if (std::isinf(value)) value = std::copysign(FLT_MAX, value);

  Digits d = sixteenDigits(std::fabs(value));
  roundToSevenDigits(d);

  size_t len = 0;
  if (value < 0) out[len++] = '-';
  // With the exponent e of the last digit, e + count is `point`. Fixed
  // notation needs at most 7 digits on either side of the point.
  const int e = d.point - d.count;
  if (e >= -7 && d.point <= 7) return len + layOutFixed(out + len, d);
  return len + layOutScientific(out + len, d);
}

// ---------------------------------------------------------------------------
// Reading numbers

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Blanks that the decimal form skips wherever they stand.
bool isSkipped(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The value of `c` as a digit of `base` (8 or 16), or -1.
int basedDigit(char c, int base) {
  int d = -1;
  if (isDigit(c)) {
    d = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    d = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    d = c - 'a' + 10;
  }
  return d < base ? d : -1;
}

// A reading position in the decimal form, where blanks never count.
struct DecimalCursor {
  std::string_view text;
  size_t pos;

  // The next character that is not skipped, or '\0' at the end.
  char peek() {
    while (pos < text.size() && isSkipped(text[pos])) ++pos;
    return pos < text.size() ? text[pos] : '\0';
  }
  void take() { ++pos; }
};

// The range of the 64-bit fixed-point type with four fraction digits that
// the "@" suffix asks for. The value is compared as it stands, so the bounds
// are those decimal numbers rounded to the nearest double.
constexpr double kFixedPointMin = -922337203685477.5808;
constexpr double kFixedPointMax = 922337203685477.5807;

// The characters that a number's type suffix consumes.
bool isSuffix(char c) { return c == '!' || c == '#' || c == '%' || c == '&' || c == '@'; }

// Checks the type suffix `c` against the value read. `plain` tells whether
// the number was written with sign and digits alone.
Result<double> applySuffix(char c, double value, bool plain) {
  switch (c) {
    case '%':
      if (!plain || !(value >= -32768.0 && value <= 32767.0)) return Fault::typeMismatch;
      break;
    case '&':
      if (!plain || !(value >= -2147483648.0 && value <= 2147483647.0)) {
        return Fault::typeMismatch;
      }
      break;
    case '@':
      if (!(value >= kFixedPointMin && value <= kFixedPointMax)) return Fault::typeMismatch;
      break;
    default:  // "!", "#", or anything that just ends the number
      break;
  }
  return value;
}

// "&H", "&O" or "&": a 32-bit value; one below 65536 reads as a 16-bit
// two's-complement number. `pos` is at the "&". Digits beyond 32 bits
// shift the high ones out: the value keeps its low 32 bits.
Result<double> parseBased(std::string_view t, size_t pos, size_t* end) {
  ++pos;
  int base = 8;
  if (pos < t.size() && (t[pos] == 'H' || t[pos] == 'h')) {
    base = 16;
    ++pos;
  } else if (pos < t.size() && (t[pos] == 'O' || t[pos] == 'o')) {
    ++pos;
  }
  bool negative = false;
  if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) {
    negative = t[pos] == '-';
    ++pos;
  }
  uint32_t bits = 0;
  for (; pos < t.size(); ++pos) {
    const int d = basedDigit(t[pos], base);
    if (d < 0) break;
    bits = bits * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
  }
  if (negative) bits = 0u - bits;
  const double value = bits < 65536u ? static_cast<double>(static_cast<int16_t>(bits))
                                     : static_cast<double>(static_cast<int32_t>(bits));
  const char suffix = pos < t.size() ? t[pos] : '\0';
  if (end != nullptr) *end = pos + (isSuffix(suffix) ? 1 : 0);
  return applySuffix(suffix, value, true);
}

// Only this many significant digits of a decimal number are used.
constexpr int kSignificantDigits = 19;

// The magnitude digits x 10^exponent rounded to the nearest double, or
// overflow. `digits` holds 1 to 19 digits, the first not 0.
Result<double> decimalValue(const char* digits, int count, int64_t exponent) {
  // The magnitude lies in [10^(lead-1), 10^lead).
  const int64_t lead = count + exponent;
  if (lead > 309) return Fault::overflow;  // at least 1E+309
  if (lead < -330) return 0.0;             // far below half the smallest denormal
  // Within these bounds the exponent is small; the C library rounds the
  // decimal value correctly, giving a denormal or 0 where it is tiny.
  char text[48];
  std::snprintf(text, sizeof text, "%.*se%lld", count, digits, static_cast<long long>(exponent));
  const double value = std::strtod(text, nullptr);
  if (std::isinf(value)) return Fault::overflow;
  return value;
}

Result<double> parseDecimal(std::string_view t, size_t pos, size_t* end) {
  DecimalCursor c{t, pos};
  bool negative = false;
  bool started = false;  // a sign, digit or point was read
  char ch = c.peek();
  if (ch == '+' || ch == '-') {
    negative = ch == '-';
    started = true;
    c.take();
  }

  char digits[kSignificantDigits];
  int count = 0;
  int64_t exponent = 0;  // of the last digit kept
  bool point = false;
  bool plain = true;  // sign and digits only
  for (;;) {
    ch = c.peek();
    if (isDigit(ch)) {
      started = true;
      if (count == 0 && ch == '0') {
        if (point) --exponent;
      } else if (count < kSignificantDigits) {
        digits[count++] = ch;
        if (point) --exponent;
      } else if (!point) {
        ++exponent;  // a digit beyond the 19th still moves the point
      }
      c.take();
    } else if (ch == '.' && !point) {
      point = true;
      plain = false;
      started = true;
      c.take();
    } else {
      break;
    }
  }
  if (!started) {
    if (end != nullptr) *end = 0;
    return 0.0;
  }

  ch = c.peek();
  if (ch == 'E' || ch == 'e' || ch == 'D' || ch == 'd') {
    plain = false;
    c.take();
    bool exponentNegative = false;
    ch = c.peek();
    if (ch == '+' || ch == '-') {
      exponentNegative = ch == '-';
      c.take();
    }
    int64_t written = 0;
    while (isDigit(ch = c.peek())) {
      written = written * 10 + (ch - '0');
      if (written > 32767) written = 32767;
      c.take();
    }
    exponent += exponentNegative ? -written : written;
  }

  double magnitude = 0.0;
  if (count > 0) {
    const Result<double> value = decimalValue(digits, count, exponent);
    if (!value.ok()) return value;
    magnitude = value.value();
  }
  // "-" with nothing after it, or with zeros only, is a negative zero.
  const double value = negative ? -magnitude : magnitude;
  const char suffix = c.peek();
  if (end != nullptr) *end = c.pos + (isSuffix(suffix) ? 1 : 0);
  return applySuffix(suffix, value, plain);
}

}  // namespace

void appendSingle(std::string& out, float value) {
  char text[kSingleTextMax];
  out.append(text, formatSingleTo(text, value));
}

std::string formatSingle(float value) {
  std::string out;
  appendSingle(out, value);
  return out;
}

std::string formatInteger(int16_t value) {
  char text[8];
  const int len = std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  return std::string(text, static_cast<size_t>(len));
}

std::string frameExtension(int16_t frame) {
  const std::string padded = "000" + formatInteger(frame);
  return padded.substr(padded.size() - 3);
}

std::string consoleInteger(int16_t value) {
  char text[8];
  const int magnitude = value < 0 ? -static_cast<int>(value) : value;
  const int len =
      std::snprintf(text, sizeof text, "%c%d ", value < 0 ? '-' : ' ', magnitude);
  return std::string(text, static_cast<size_t>(len));
}

Result<double> parseNumber(std::string_view text, size_t* used) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n')) {
    ++pos;
  }
  if (pos < text.size() && text[pos] == '&') return parseBased(text, pos, used);
  return parseDecimal(text, pos, used);
}

Result<int16_t> roundToInt16(double value) {
  // -32768.5 rounds to the even -32768 and 32767.5 to 32768, so this is the
  // range that rounds into 16 bits; a NaN fails it too.
  if (!(value >= -32768.5 && value < 32767.5)) return Fault::overflow;
  // Nearest, ties to even, whatever the rounding mode. Both steps are exact
  // in this range.
  double whole = std::floor(value);
  const double fraction = value - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return static_cast<int16_t>(whole);
}

Result<float> roundToSingle(double value) {
  // 2^128 - 2^103 lies halfway between the largest float and 2^128, and
  // rounds to the even 2^128: from there up the float would be infinite.
  constexpr double kOverflow = 0x1.ffffffp+127;
  const double magnitude = std::fabs(value);
  if (!(magnitude < kOverflow)) return Fault::overflow;
  // Above the largest float the conversion has no neighbour on one side;
  // give the rounded result directly.
  if (magnitude > FLT_MAX) return value > 0 ? FLT_MAX : -FLT_MAX;
  return static_cast<float>(value);
}

}  // namespace kvx

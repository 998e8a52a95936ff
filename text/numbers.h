// Conversions between numbers and their texts.
//
// These decide the exact characters of frame files, batch files and console
// messages. The results are those of exact decimal arithmetic: a float's text
// is its value rounded to 16 significant digits, then to 7 by looking at the
// 8th digit alone. Faults are returned as values; no conversion raises a
// floating-point trap, and no infinity or NaN is ever produced.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/fault.h"

namespace kvx {

// Text of a 32-bit float: at most 7 significant digits, no "0" before the
// point, scientific form ("1.5E-07") beyond 7 digits before or after it.
std::string formatSingle(float value);
// Appends the same text to `out` (for the frame-file path: no allocation
// once `out` has room).
void appendSingle(std::string& out, float value);

// Decimal digits with "-" when negative; no blank in front.
std::string formatInteger(int16_t value);

// The three-digit frame extension of a frame file: the last three digits
// of the frame number, zeros in front ("007", "120").
std::string frameExtension(int16_t frame);

// Console form: a blank or "-", the digits, and one trailing blank.
std::string consoleInteger(int16_t value);

// Reads as much of `text` as forms a number and ignores the rest (text that
// is no number gives 0). Faults: overflow beyond the 64-bit range, and type
// mismatch for a "%" or "&" suffix that the value does not fit. When `used`
// is given it receives how many bytes of `text` the number took, its type
// suffix included (0 when nothing could begin a number); the rest is what
// the reading ignored.
Result<double> parseNumber(std::string_view text, size_t* used = nullptr);

// Nearest whole number, ties to even; overflow outside -32768..32767.
Result<int16_t> roundToInt16(double value);

// Nearest 32-bit float, ties to even; overflow above the largest float.
Result<float> roundToSingle(double value);

}  // namespace kvx

/*
 * Checks both directions between numbers and their text, and the narrowing of doubles to 16-bit
 * integers and floats. Most tests are tables of inputs and exact results, run through expectTexts,
 * expectValues or expectFaults, with rows placed on both sides of a rounding or range limit.
 * parseNumber yields a double, which roundToInt16 and roundToSingle then narrow; two tests follow
 * that whole path, and one of them ends in formatSingle. Comparisons are exact, without tolerance,
 * so a result one step off fails.
 */
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace kvx {
namespace {

// Names a float by its exact bits where a decimal literal would hide which neighbour is meant;
// 0x00000001, for example, is the smallest denormal.
float fromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

// ---------------------------------------------------------------------------
// formatSingle

struct SingleCase {
  float value;
  const char* text;
};

// The message gives the value in hexadecimal because neighbouring floats can look alike in short
// decimal form: 0.1f and the float just below it both print as 0.1.
void expectTexts(const SingleCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(formatSingle(cases[i].value), cases[i].text)
        << "case " << i << ", float " << std::hexfloat << cases[i].value;
  }
}

TEST(FormatSingle, WritesTheDocumentedTexts) {
  const SingleCase cases[] = {
      {0.5f, ".5"},
      {-0.25f, "-.25"},
      {1.0f / 3.0f, ".3333333"},
      {2.0f / 3.0f, ".6666667"},
      {0.1f, ".1"},
      {100.0f, "100"},
      {1234567.0f, "1234567"},
      {1234567.5f, "1234568"},
      {12345678.0f, "1.234568E+07"},
      {10000000.0f, "1E+07"},
      {16777216.0f, "1.677722E+07"},
      {123.456f, "123.456"},
      {-98765.43f, "-98765.43"},
      {0.001f, ".001"},
      {0.0000001f, ".0000001"},
      {0.0000015f, ".0000015"},
      {0.00000015f, "1.5E-07"},
      {0.00012345f, "1.2345E-04"},
      {0.1234567f, ".1234567"},
      {0.01234567f, "1.234567E-02"},
      {std::nextafter(0.1f, 0.0f), "9.999999E-02"},
      {0.29999998f, ".3"},
      {1E-10f, "1E-10"},
      {1E+20f, "1E+20"},
      {3.4028235E+38f, "3.402823E+38"},
      {0.0f, "0"},
      {-0.0f, "0"},
  };
  expectTexts(cases, std::size(cases));
}

// Only the 8th of the 16 digits decides the second rounding: a tail of
// 4999... stays below, however close to the half it is.
TEST(FormatSingle, SecondRoundingLooksAtTheEighthDigitOnly) {
  // In the first row, rounding to eight digits on the way would turn 12345674999... into 12345675,
  // and the next step would then wrongly give 1.234568E+19.
  const SingleCase cases[] = {
      // 12345674999745958... x 10^12
      {fromBits(0x5F2B54A6), "1.234567E+19"},
      // 1234567500000000 x 10^-9: exactly 12345675
      {12345675.0f, "1.234568E+07"},
      // 123456.75
      {123456.75f, "123456.8"},
      // .9999999403953552: the 8th digit is 4
      {std::nextafter(1.0f, 0.0f), ".9999999"},
  };
  expectTexts(cases, std::size(cases));
}

// Seven nines that round up become the single digit 1 one place higher,
// and the notation is chosen after that.
TEST(FormatSingle, CarryOutOfSevenNinesShortensToOne) {
  // For the first row, choosing the notation before the carry would see .009999999, which needs
  // nine places, and would write 1E-02 instead of .01.
  const SingleCase cases[] = {
      // 9.999999776482582E-03, the float nearest .01
      {fromBits(0x3C23D70A), ".01"},
      // 9.999999974752427E-07: 1E-06 has room in fixed notation
      {fromBits(0x358637BD), ".000001"},
      // 99999997952
      {fromBits(0x51BA43B7), "1E+11"},
      // 9.999999980506448E+18
      {fromBits(0x5F0AC723), "1E+19"},
  };
  expectTexts(cases, std::size(cases));
}

// Fixed notation takes at most 7 digits on either side of the point.
TEST(FormatSingle, ChoosesNotationAtTheSevenDigitBounds) {
  // 8388607.5 rounds to seven digits and stays fixed, while 99999992 has eight before the point
  // and takes an exponent. Below one, .0000123 just fits its seven places and .00000123 would need
  // eight.
  const SingleCase cases[] = {
      {9999999.0f, "9999999"},
      {8388607.5f, "8388608"},
      {1E+7f, "1E+07"},
      {99999992.0f, "9.999999E+07"},
      {1.5f, "1.5"},
      {0.0000099f, ".0000099"},
      {0.0000123f, ".0000123"},
      {0.00000123f, "1.23E-06"},
      {0.000001f, ".000001"},
      {1E-8f, "1E-08"},
      {-1E-8f, "-1E-08"},
      {1.0f, "1"},
      {-1.0f, "-1"},
  };
  expectTexts(cases, std::size(cases));
}

// The largest denormal and FLT_MIN are different floats with the same seven digits, so a text does
// not always identify its float.
TEST(FormatSingle, WritesTheExtremeFloats) {
  const SingleCase cases[] = {
      {fromBits(0x00000001), "1.401298E-45"},   // smallest denormal
      {-fromBits(0x00000001), "-1.401298E-45"},
      {fromBits(0x007FFFFF), "1.175494E-38"},   // largest denormal
      {FLT_MIN, "1.175494E-38"},
      {-FLT_MAX, "-3.402823E+38"},              // the longest text
  };
  expectTexts(cases, std::size(cases));
}

TEST(FormatSingle, AppendAddsTheSameTextWithoutReallocating) {
  std::string out = "X=";
  out.reserve(64);
  // Taken after reserve, which may move the buffer itself; the 16 characters written in total fit
  // the reserved room, so the pointer has to survive both appends.
  const char* storage = out.data();
  appendSingle(out, -98765.43f);
  appendSingle(out, 1E-10f);
  EXPECT_EQ(out, "X=-98765.431E-10");
  EXPECT_EQ(out.data(), storage);
}

// ---------------------------------------------------------------------------
// formatInteger and the console form

TEST(FormatInteger, WritesDigitsWithMinusOnly) {
  // -32768 is the edge case: its magnitude does not fit int16_t, so the digits cannot come from
  // negating within that type.
  const struct {
    int16_t value;
    const char* text;
  } cases[] = {{7, "7"},        {120, "120"},       {0, "0"},
               {-5, "-5"},      {32767, "32767"},   {-32768, "-32768"}};
  for (const auto& c : cases) EXPECT_EQ(formatInteger(c.value), c.text) << c.value;
}

// A number that is not negative gets a blank where the minus would stand, so 12 takes four
// characters and -3 takes three.
TEST(ConsoleInteger, PutsSignPlaceBeforeAndBlankAfter) {
  const struct {
    int16_t value;
    const char* text;
  } cases[] = {{12, " 12 "},        {-3, "-3 "},          {0, " 0 "},
               {32767, " 32767 "},  {-32768, "-32768 "}};
  for (const auto& c : cases) EXPECT_EQ(consoleInteger(c.value), c.text) << c.value;
}

// ---------------------------------------------------------------------------
// parseNumber

struct ParseCase {
  std::string text;
  double value;
};

// A refused text ends the table, since its value must not be read. Negative zero equals zero here,
// so the sign of a zero needs its own test.
void expectValues(const ParseCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Result<double> r = parseNumber(cases[i].text);
    ASSERT_TRUE(r.ok()) << "\"" << cases[i].text << "\" fault " << static_cast<int>(r.fault());
    EXPECT_EQ(r.value(), cases[i].value) << "\"" << cases[i].text << "\"";
  }
}

// The unnamed namespace keeps this type apart from the one of the same name in the name tests. The
// text is a std::string so that rows can be built by repetition.
struct FaultCase {
  std::string text;
  Fault fault;
};

void expectFaults(const FaultCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Result<double> r = parseNumber(cases[i].text);
    EXPECT_EQ(r.fault(), cases[i].fault) << "\"" << cases[i].text << "\"";
  }
}

// Reading stops quietly at the first character that cannot continue the number: 1,000 gives 1, 5+3
// gives 5, and ABC gives 0 without a fault.
TEST(ParseNumber, ReadsTheDocumentedTexts) {
  const ParseCase cases[] = {
      {"12", 12},     {"  -3.5", -3.5}, {"\t42", 42},    {"1 000", 1000},
      {"12ABC", 12},  {"ABC", 0},       {"", 0},         {".5", 0.5},
      {"5.", 5},      {"+7", 7},        {"1E3", 1000},   {"1e3", 1000},
      {"1D3", 1000},  {"1d3", 1000},    {"2.5E-3", 0.0025}, {"1E", 1},
      {"1E+", 1},     {"1,000", 1},     {"1.2.3", 1.2},  {"5+3", 5},
      {"&H1F", 31},   {"&HFFFF", -1},   {"&O17", 15},    {"&17", 15},
      {"1E-400", 0},  {"10%", 10},
  };
  expectValues(cases, std::size(cases));
}

// Line ends count as blanks too, and a blank may split digits, point, exponent and suffix alike.
TEST(ParseNumber, SkipsBlanksAnywhereInTheDecimalForm) {
  const ParseCase cases[] = {
      {"- 7", -7},
      {"1\r\n2", 12},
      {"\r5", 5},
      {"\n 1 . 5 E - 2", 0.015},
      {"1 2 %", 12},
      {"  ", 0},
  };
  expectValues(cases, std::size(cases));
}

// Values up to &HFFFF are taken as signed 16-bit, so &H8000 is 32768 - 65536 = -32768. &H10000 no
// longer fits and is read as signed 32-bit, where &HFFFFFFFF is again -1. A minus applies after
// the prefix, and &-10 is octal, hence -8.
TEST(ParseNumber, ReadsHexAndOctalAs16BitUnlessLarger) {
  const ParseCase cases[] = {
      {"&H8000", -32768},
      {"&H7FFF", 32767},
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&H80000000", -2147483648.0},
      {"&h1f", 31},
      {"&o17", 15},
      {"&H-1", -1},
      {"&-10", -8},
      {" &H10", 16},
      {"&18", 1},     // 8 is no octal digit
      {"&HG", 0},
      {"& H10", 0},   // no blanks inside this form
      {"&H10 %", 16}, // nor before its suffix
  };
  expectValues(cases, std::size(cases));
}

// In the last row the digits alone mean 1E-400 and the exponent alone 1E400, both outside a
// double. The two scales must be added before any scaling to arrive at 1.
TEST(ParseNumber, UsesOnlyNineteenSignificantDigits) {
  const ParseCase cases[] = {
      // 2^53 + 1 is halfway between two doubles; the exact text lies just
      // above it, but its 20th digit is not used, so the tie goes to even.
      {"9007199254740993.0001", 9007199254740992.0},
      {"9007199254740993.001", 9007199254740994.0},
      // Digits past the 19th still count for the size.
      {"1" + std::string(30, '0'), 1E30},
      {"1234567890123456789999", 1234567890123456789E3},
      {std::string(400, '1') + "E-400", 0.1111111111111111111},
      // Leading zeros only fix the position.
      {"000.000123", 0.000123},
      {"." + std::string(399, '0') + "1E400", 1},
  };
  expectValues(cases, std::size(cases));
}

// 99999999999 does not fit a 32-bit integer, so the exponent must stop growing while it is read or
// it could wrap round. At the bottom, half the smallest denormal is about 2.47E-324: 3E-324 rounds
// up to the denormal and 2E-324 down to zero.
TEST(ParseNumber, CapsTheExponentAndRoundsTinyValuesQuietly) {
  const ParseCase cases[] = {
      {"1E-32767", 0},
      {"1E-99999999999", 0},
      {"0E99999", 0},
      {"." + std::string(400, '0') + "1", 0},
      {"1.7976931348623157E308", DBL_MAX},
      {"1.7976931348623158E308", DBL_MAX},  // below 2^1024 - 2^970
      {"4.9406564584124654E-324", std::numeric_limits<double>::denorm_min()},
      {"3E-324", std::numeric_limits<double>::denorm_min()},
      {"2E-324", 0},  // below half the smallest denormal
      {"2.2250738585072014E-308", DBL_MIN},
  };
  expectValues(cases, std::size(cases));
}

TEST(ParseNumber, MinusWithoutDigitsGivesNegativeZero) {
  for (const char* text : {"-", "-0", "- .", "-ABC"}) {
    const Result<double> r = parseNumber(text);
    ASSERT_TRUE(r.ok()) << text;
    EXPECT_EQ(r.value(), 0.0) << text;
    // The comparison above accepts either zero, so only the sign bit shows that the minus was
    // kept.
    EXPECT_TRUE(std::signbit(r.value())) << text;
  }
  EXPECT_FALSE(std::signbit(parseNumber("0").value()));
}

// The limit is the midpoint above DBL_MAX, about 1.79769313486231581E308: a text ending in 158
// still rounds down to DBL_MAX, one ending in 159 does not.
TEST(ParseNumber, OverflowsBeyondTheLargestDouble) {
  const FaultCase cases[] = {
      {"1E400", Fault::overflow},
      {"-1E400", Fault::overflow},
      {"1E32767", Fault::overflow},
      {"1E99999", Fault::overflow},
      {"1.7976931348623159E308", Fault::overflow},
      {std::string(310, '9'), Fault::overflow},
      {"1E400%", Fault::overflow},  // the overflow comes before the suffix
  };
  expectFaults(cases, std::size(cases));
}

// The suffix checks the value after the & form has applied its sign: &HFFFF% passes because it is
// already -1. Reading ends at the suffix, so the ABC after 12% is ignored.
TEST(ParseNumber, AcceptsSuffixesTheValueFits) {
  const ParseCase cases[] = {
      {"-32768%", -32768},   {"32767%", 32767},   {"5 %", 5},
      {"12%ABC", 12},        {"2147483647&", 2147483647.0},
      {"-2147483648&", -2147483648.0},             {"1.5!", 1.5},
      {"1E2#", 100},         {"1.5@", 1.5},       {"-1E3@", -1000},
      {"922337203685477.5807@", 922337203685477.5807},
      {"&HFFFF%", -1},       {"&H10000&", 65536}, {"5$", 5},
      {"-%", 0},
  };
  expectValues(cases, std::size(cases));
}

// For % the form counts as well as the size: 1E2 and 5. are whole and small enough, yet a point or
// an exponent is refused.
TEST(ParseNumber, RejectsSuffixesTheValueDoesNotFit) {
  const FaultCase cases[] = {
      {"1.5%", Fault::typeMismatch},
      {"40000%", Fault::typeMismatch},
      {"32768%", Fault::typeMismatch},
      {"-32769%", Fault::typeMismatch},
      {"1E2%", Fault::typeMismatch},
      {"5.%", Fault::typeMismatch},
      {"2147483648&", Fault::typeMismatch},
      {"1.5&", Fault::typeMismatch},
      {"1E400#", Fault::overflow},
      {"922337203685478@", Fault::typeMismatch},
      {"-1E20@", Fault::typeMismatch},
      {"&H10000%", Fault::typeMismatch},
  };
  expectFaults(cases, std::size(cases));
}

// ---------------------------------------------------------------------------
// roundToInt16 and roundToSingle

TEST(RoundToInt16, RoundsToNearestWithTiesToEven) {
  const struct {
    double value;
    int16_t rounded;
  } cases[] = {
      {0.5, 0},           {1.5, 2},         {2.5, 2},       {-2.5, -2},
      {3.5, 4},           {-0.5, 0},        {2.6, 3},       {-2.6, -3},
      {0.49999999999999994, 0},             {-0.0, 0},      {32767.4, 32767},
      {-32768, -32768},   {-32768.5, -32768},               {32766.5, 32766},
  };
  for (const auto& c : cases) {
    const Result<int16_t> r = roundToInt16(c.value);
    ASSERT_TRUE(r.ok()) << c.value;
    EXPECT_EQ(r.value(), c.rounded) << c.value;
  }
}

// The range applies to the rounded value: 32767.5 ties to 32768 and is out. NaN compares false
// with every bound, so it must be caught too, because converting it to an integer is undefined.
TEST(RoundToInt16, OverflowsOutside16Bits) {
  for (double value : {32767.5, 32768.0, -32768.50000000001, -32769.0, 1E300, -1E300,
                       std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(roundToInt16(value).fault(), Fault::overflow) << value;
  }
}

TEST(RoundToInt16, RoundsParsedSettings) {
  const struct {
    const char* text;
    int16_t rounded;
  } cases[] = {{"2.5", 2},         {"3.5", 4},     {"-0.5", 0},
               {"32767.4", 32767}, {"-32768", -32768}};
  for (const auto& c : cases) {
    const Result<int16_t> r = roundToInt16(parseNumber(c.text).value());
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(r.value(), c.rounded) << c.text;
  }
  EXPECT_EQ(roundToInt16(parseNumber("32768").value()).fault(), Fault::overflow);
}

TEST(RoundToSingle, RoundsToNearestFloatWithTiesToEven) {
  // Halfway between FLT_MAX, which is 2^128 - 2^104, and 2^128, the next step a float would take
  // if its exponent allowed it.
  const double overflowStart = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  const struct {
    double value;
    float rounded;
  } cases[] = {
      {0.1, 0.1f},
      {1.0 + std::ldexp(1.0, -24), 1.0f},                       // tie to even, down
      {1.0 + 3 * std::ldexp(1.0, -24), 1.0f + std::ldexp(1.0f, -22)},  // tie to even, up
      {FLT_MAX, FLT_MAX},
      {std::nextafter(overflowStart, 0.0), FLT_MAX},
      {-std::nextafter(overflowStart, 0.0), -FLT_MAX},
      {1E-45, fromBits(0x00000001)},
      {std::ldexp(1.0, -150), 0.0f},                            // tie to even zero
      {std::nextafter(std::ldexp(1.0, -150), 1.0), fromBits(0x00000001)},
      {1E-300, 0.0f},
  };
  for (const auto& c : cases) {
    const Result<float> r = roundToSingle(c.value);
    ASSERT_TRUE(r.ok()) << c.value;
    // Comparing bits also tells 0 from -0, which == would not.
    EXPECT_EQ(std::bit_cast<uint32_t>(r.value()), std::bit_cast<uint32_t>(c.rounded))
        << std::hexfloat << c.value;
  }
}

// The midpoint itself overflows, since the tie goes to the even neighbour 2^128; the double just
// below it still gives FLT_MAX.
TEST(RoundToSingle, OverflowsFromTheRoundingPointAboveTheLargestFloat) {
  const double overflowStart = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  for (double value : {overflowStart, -overflowStart, 1E39, DBL_MAX,
                       std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(roundToSingle(value).fault(), Fault::overflow) << value;
  }
}

TEST(RoundToSingle, LargestFloatTextRoundTrips) {
  const Result<float> r = roundToSingle(parseNumber("3.4028235E+38").value());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), FLT_MAX);
  EXPECT_EQ(formatSingle(r.value()), "3.402823E+38");
  EXPECT_EQ(roundToSingle(parseNumber("3.5E38").value()).fault(), Fault::overflow);
}

}  // namespace
}  // namespace kvx

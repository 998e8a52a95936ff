/*
 * Checks the values a variable shows frame by frame, both for keyframed and for repeating
 * variables. The parameterized suite builds a one-variable table and runs it through the start
 * state and repeated advances, so it covers initialization and advanceFrame together. The single
 * tests skip initialization: they plant a current value and an increment by hand, call
 * advanceFrame once and look at what an overflow leaves behind. Values are compared by bit
 * pattern, so a result that is merely close fails.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <string>
#include <vector>

#include "engine/advance.h"
#include "helpers.h"

namespace kvx {
namespace {

using testing::bits;
using testing::bitsOf;
using testing::cycle;

float fromBits(uint32_t b) { return std::bit_cast<float>(b); }

// One variable and the values it must show. `repeating` chooses the definition: when true only
// `repeat` is used, otherwise only `keys`.
struct FrameCase {
  const char* what;
  std::vector<std::pair<int16_t, float>> keys;  // a keyframed case's keys
  bool repeating;
  RepeatSpec repeat;
  std::vector<float> frames;  // values at frames 1, 2, ...
  // Fault number left after the whole run, from the start state or from an advance.
  Fault fault;
};

FrameCase keyed(const char* what, std::vector<std::pair<int16_t, float>> keys,
                std::vector<float> frames) {
  return FrameCase{what, std::move(keys), false, {}, std::move(frames), Fault::none};
}

FrameCase cycled(const char* what, RepeatSpec repeat, std::vector<float> frames,
                 Fault fault = Fault::none) {
  return FrameCase{what, {}, true, repeat, std::move(frames), fault};
}

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.what; }

class FrameValues : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameValues, FollowStartStateAndOneAdvancePerFrame) {
  const FrameCase& c = GetParam();
  auto table = testing::emptyTable();
  if (c.repeating) {
    testing::addRepeating(*table, "!V", c.repeat);
  } else {
    testing::addKeyframed(*table, "!V", c.keys);
  }
  FaultStatus faults;
  // framesOf also advances once after the last value it records, so a fault raised by that extra
  // advance would show up in the next check.
  EXPECT_EQ(bitsOf(testing::framesOf(*table, 1, c.frames.size(), faults)), bitsOf(c.frames));
  EXPECT_EQ(faults.number, static_cast<int16_t>(c.fault));
}

// Written as bits because the expected middle frames are sums of this rounded float, not decimal
// fractions.
const float kThird = fromBits(0x3EAAAAAB);

// FiveAndNine rises by (10 - 2) / (9 - 5) = 2 per frame, but only from frame 5 on; before that the
// lowest key is held. ZeroAndTen has no key at frame 1, so no slope starts: 5 is held and frame 10
// jumps to 15. PhaseFiveShowsThree must show 3 at frame 5, which puts 10 at frame 1.
// SingleStepHoldsStart divides by 1 - 1 = 0, so its increment stays 0.
INSTANTIATE_TEST_SUITE_P(
    Variables, FrameValues,
    ::testing::Values(
        keyed("OneAndFour", {{1, 0}, {4, 1}}, {0, kThird, kThird + kThird, 1, 1, 1}),
        keyed("FiveAndNine", {{5, 2}, {9, 10}}, {2, 2, 2, 2, 2, 4, 6, 8, 10, 10, 10}),
        keyed("ZeroAndTen", {{0, 5}, {10, 15}}, {5, 5, 5, 5, 5, 5, 5, 5, 5, 15, 15}),
        keyed("SingleKeyAtOne", {{1, 3}}, {3, 3, 3}),
        keyed("NoKeys", {}, {0, 0, 0}),
        // A key far beyond the last frame shown: the slope carries on.
        keyed("KeyNotReached", {{1, 0}, {100, 99}}, {0, 1, 2, 3, 4}),
        keyed("ThreeKeys", {{1, 0}, {3, 4}, {4, -1}}, {0, 2, 4, -1, -1}),
        cycled("ZeroToTenInEleven", cycle(0, 10, 11, 1, 0),
               {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1}),
        cycled("PhaseFiveShowsThree", cycle(0, 10, 11, 5, 3),
               {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}),
        cycled("Descending", cycle(10, 0, 6, 3, 4), {8, 6, 4, 2, 0, 10, 8}),
        cycled("Tie", cycle(0, 10, 3, 1, 2.5f), {0, 5, 10, 0, 5}),
        // The tenth sum of the nearest float to 0.1 is above 1: ten frames.
        cycled("TenthsCycleHasTenFrames", cycle(0, 1, 11, 1, 0),
               {0, fromBits(0x3DCCCCCD), fromBits(0x3E4CCCCD), fromBits(0x3E99999A),
                fromBits(0x3ECCCCCD), 0.5f, fromBits(0x3F19999A), fromBits(0x3F333334),
                fromBits(0x3F4CCCCE), fromBits(0x3F666668), 0, fromBits(0x3DCCCCCD)}),
        cycled("PhaseFrameZeroStartsOutsideTheCycle", cycle(0, 10, 11, 0, 10), {11, 0, 1, 2}),
        cycled("SingleStepHoldsStart", cycle(3, 7, 1, 5, 0), {3, 3, 3, 3},
               Fault::divisionByZero),
        cycled("IncompleteHoldsZero", cycle(0, 0, 0, 0, 0), {0, 0, 0}),
        // Increment -10 from 0 toward 10: every sum lies below the end value.
        cycled("ZeroStepsPhaseFive", cycle(0, 10, 0, 5, 0), {0, 0, 0})),
    [](const auto& info) { return std::string(info.param.what); });

// The table is empty, so the fault at 32767 can only come from the frame counter, which keeps its
// value instead of turning negative.
TEST(FrameAdvance, RaisesTheFrameAndNeverWrapsIt) {
  auto table = testing::emptyTable();
  FaultStatus faults;
  int16_t frame = 1;
  advanceFrame(*table, frame, faults);
  EXPECT_EQ(frame, 2);
  EXPECT_FALSE(faults.any());
  frame = 32767;
  advanceFrame(*table, frame, faults);
  EXPECT_EQ(frame, 32767);
  EXPECT_EQ(faults.number, static_cast<int16_t>(Fault::overflow));
}

TEST(FrameAdvance, OverflowingSumKeepsTheValueAndTheKeyTestStillRuns) {
  auto table = testing::emptyTable();
  // The next frame is 2 and this key lies at 5, so only the addition touches the variable, and its
  // overflow leaves FLT_MAX in place.
  Variable& held = testing::addKeyframed(*table, "!H", {{5, 1}});
  held.currentValue = FLT_MAX;
  held.increment = FLT_MAX;
  // Here frame 2 has a key, which must replace the value despite the failed addition. It is the
  // last key, so the increment becomes 0.
  Variable& keyed = testing::addKeyframed(*table, "!K", {{2, 5}});
  keyed.currentValue = FLT_MAX;
  keyed.increment = FLT_MAX;
  FaultStatus faults;
  int16_t frame = 1;
  advanceFrame(*table, frame, faults);
  EXPECT_EQ(faults.number, static_cast<int16_t>(Fault::overflow));
  EXPECT_EQ(bits(held.currentValue), bits(FLT_MAX));
  EXPECT_EQ(bits(keyed.currentValue), bits(5.0f));
  EXPECT_EQ(bits(keyed.increment), 0u);
}

// The failed addition leaves -FLT_MAX, which for a negative increment is already past the end
// value 10, so the variable returns to its start value 1.
TEST(FrameAdvance, OverflowingSumOfRepeatingVariableStillWraps) {
  auto table = testing::emptyTable();
  Variable& r = testing::addRepeating(*table, "!R", cycle(1, 10, 11, 1, 0));
  r.currentValue = -FLT_MAX;
  r.increment = -FLT_MAX;
  FaultStatus faults;
  int16_t frame = 1;
  advanceFrame(*table, frame, faults);
  EXPECT_EQ(faults.number, static_cast<int16_t>(Fault::overflow));
  EXPECT_EQ(bits(r.currentValue), bits(1.0f));
}

// The slope from frame 2 to 3 would be 6e38, above the float limit of about 3.4e38. The key's
// value is taken all the same; only the increment stays as it was.
TEST(FrameAdvance, OverflowingSlopeAtAKeyKeepsTheFormerIncrement) {
  auto table = testing::emptyTable();
  Variable& v = testing::addKeyframed(*table, "!X", {{2, -3e38f}, {3, 3e38f}});
  v.increment = 0.5f;
  FaultStatus faults;
  int16_t frame = 1;
  advanceFrame(*table, frame, faults);
  EXPECT_EQ(faults.number, static_cast<int16_t>(Fault::overflow));
  EXPECT_EQ(bits(v.currentValue), bits(-3e38f));
  EXPECT_EQ(bits(v.increment), bits(0.5f));
}

}  // namespace
}  // namespace kvx

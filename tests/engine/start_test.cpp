#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <string>
#include <utility>
#include <vector>

#include "engine/start.h"
#include "helpers.h"
#include "text/console.h"

namespace kvx {
namespace {

using testing::bits;

constexpr float kThird = std::bit_cast<float>(0x3EAAAAABu);  // nearest float to 1/3

struct KeyframedStart {
  const char* what;
  std::vector<std::pair<int16_t, float>> keys;  // ascending frames
  float value;
  float increment;
};

void PrintTo(const KeyframedStart& c, std::ostream* os) { *os << c.what; }

class KeyframedStartState : public ::testing::TestWithParam<KeyframedStart> {};

TEST_P(KeyframedStartState, TakesFrameOnesKeyOrHoldsTheLowestKey) {
  const KeyframedStart& c = GetParam();
  auto table = testing::emptyTable();
  testing::addKeyframed(*table, "!X", c.keys);
  Console console(-1, false, false);
  FaultStatus faults;
  initializeVariables(*table, console, faults);
  EXPECT_EQ(bits((*table)[1].currentValue), bits(c.value));
  EXPECT_EQ(bits((*table)[1].increment), bits(c.increment));
  EXPECT_FALSE(faults.any());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyframedStartState,
    ::testing::Values(KeyframedStart{"OneAndFour", {{1, 0}, {4, 1}}, 0, kThird},
                      KeyframedStart{"OnlyKeyAtOne", {{1, 7.5f}}, 7.5f, 0},
                      KeyframedStart{"ZeroAndTen", {{0, 5}, {10, 15}}, 5, 0},
                      KeyframedStart{"FiveAndNine", {{5, 2}, {9, 10}}, 2, 0},
                      KeyframedStart{"NegativeOneAndThree", {{-1, 4}, {1, 6}, {3, 2}}, 6, -2},
                      KeyframedStart{"NoKeys", {}, 0, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(KeyframedStartFaults, SlopeBeyondFloatRangeLeavesIncrementZero) {
  auto table = testing::emptyTable();
  testing::addKeyframed(*table, "!X", {{1, -3e38f}, {2, 3e38f}});
  Console console(-1, false, false);
  FaultStatus faults;
  initializeVariables(*table, console, faults);
  EXPECT_EQ(bits((*table)[1].currentValue), bits(-3e38f));
  EXPECT_EQ(bits((*table)[1].increment), 0u);
  EXPECT_EQ(faults.number, static_cast<int16_t>(Fault::overflow));
}

struct RepeatingStart {
  const char* what;
  RepeatSpec repeat;
  float value;      // at frame 1
  float increment;
  Fault fault;
};

void PrintTo(const RepeatingStart& c, std::ostream* os) { *os << c.what; }

class RepeatingStartState : public ::testing::TestWithParam<RepeatingStart> {};

TEST_P(RepeatingStartState, ShowsTheNearestStepAtThePhaseFrame) {
  const RepeatingStart& c = GetParam();
  auto table = testing::emptyTable();
  testing::addRepeating(*table, "!R", c.repeat);
  Console console(-1, false, false);
  FaultStatus faults;
  initializeVariables(*table, console, faults);
  EXPECT_EQ(bits((*table)[1].currentValue), bits(c.value));
  EXPECT_EQ(bits((*table)[1].increment), bits(c.increment));
  EXPECT_EQ(faults.number, static_cast<int16_t>(c.fault));
}

using testing::cycle;

INSTANTIATE_TEST_SUITE_P(
    Cycles, RepeatingStartState,
    ::testing::Values(
        // best 3, offset 2 reduced to -9: ten additions.
        RepeatingStart{"PhaseFiveShowsThree", cycle(0, 10, 11, 5, 3), 10, 1, Fault::none},
        // best 3, offset 0: one addition.
        RepeatingStart{"Descending", cycle(10, 0, 6, 3, 4), 8, -2, Fault::none},
        // Distances 2.5, 2.5, 7.5: the tie keeps step 0.
        RepeatingStart{"TieGoesToLowerStep", cycle(0, 10, 3, 1, 2.5f), 0, 5, Fault::none},
        // best 10, offset -10: eleven additions, a value beyond the end.
        RepeatingStart{"PhaseFrameZero", cycle(0, 10, 11, 0, 10), 11, 1, Fault::none},
        // No step within 999999 of the phase value: best stays 0, so frame 3
        // shows step 0 and frame 1 step 9 (step 10 would give 8).
        RepeatingStart{"PhaseValueOutOfReach", cycle(0, 10, 11, 3, 1e7f), 9, 1, Fault::none},
        // One step: the increment divides by zero and stays 0.
        RepeatingStart{"SingleStep", cycle(3, 7, 1, 5, 0), 3, 0, Fault::divisionByZero},
        RepeatingStart{"SingleStepEqualEnds", cycle(3, 3, 1, 1, 3), 3, 0, Fault::divisionByZero},
        // No step count: no walk and no reduction, offset 5 adds nothing.
        RepeatingStart{"ZeroStepsPhaseFive", cycle(0, 10, 0, 5, 0), 0, -10, Fault::none},
        RepeatingStart{"NegativeStepsPhaseFive", cycle(0, 10, -3, 5, 0), 0, -2.5f, Fault::none},
        RepeatingStart{"NegativeStepsPhaseZero", cycle(0, 10, -3, 0, 0), -2.5f, -2.5f, Fault::none},
        RepeatingStart{"IncompleteDefinition", cycle(0, 0, 0, 0, 0), 0, -0.0f, Fault::none},
        // Offset -30000: 30001 additions of 1.
        RepeatingStart{"FarNegativePhaseFrame", cycle(0, 1, 2, -30000, 0), 30001, 1, Fault::none},
        // -32768 - 1 leaves the 16-bit range: the offset keeps 0, one addition.
        RepeatingStart{"PhaseOffsetOverflowFaults", cycle(0, 10, 11, -32768, 1), 1, 1, Fault::overflow}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RepeatingStartFaults, AnOverflowingAdditionIsNotMade) {
  auto table = testing::emptyTable();
  // Steps 2^126 and 1.5 * 2^127; best 1, offset -2: three additions of
  // 2^127, the last two of which leave the float range.
  testing::addRepeating(*table, "!R", cycle(0x1p126f, 0x1.8p127f, 2, -1, 0x1.8p127f));
  Console console(-1, false, false);
  FaultStatus faults;
  initializeVariables(*table, console, faults);
  EXPECT_EQ(bits((*table)[1].increment), bits(0x1p127f));
  EXPECT_EQ(bits((*table)[1].currentValue), bits(0x1.8p127f));
  EXPECT_EQ(faults.number, static_cast<int16_t>(Fault::overflow));
}

TEST(RepeatingStartFaults, AnOverflowingDistanceKeepsTheDistanceBeforeIt) {
  auto table = testing::emptyTable();
  // Steps -3e38, 0, 3e38 against 3e38: the first distance (6e38) faults and
  // the distance stays at its starting 0, which no later step can beat.
  testing::addRepeating(*table, "!R", cycle(-3e38f, 3e38f, 3, 1, 3e38f));
  Console console(-1, false, false);
  FaultStatus faults;
  initializeVariables(*table, console, faults);
  EXPECT_EQ(bits((*table)[1].increment), bits(3e38f));
  EXPECT_EQ(bits((*table)[1].currentValue), bits(-3e38f));
  EXPECT_EQ(faults.number, static_cast<int16_t>(Fault::overflow));
}

TEST(RepeatingStartFaults, AFaultedDistanceOrOffsetKeepsWhatTheVariableBeforeLeft) {
  auto table = testing::emptyTable();
  // !A: steps 0 to 10 against 3, best 3, offset 5 - 3 = 2 reduced to -9;
  // ten additions give 10. It leaves the distance |10 - 3| = 7 and the
  // offset -9.
  testing::addRepeating(*table, "!A", cycle(0, 10, 11, 5, 3));
  // !B: the same walk (best 3), but -32768 - 3 leaves the 16-bit range, so
  // the offset keeps -9 from !A: ten additions give 10 (a fresh offset of 0
  // would give one addition, 1). It leaves the distance 7 again.
  testing::addRepeating(*table, "!B", cycle(0, 10, 11, -32768, 3));
  // !C: increment (-2^127 - 2^127) / 2 = -2^127; steps 2^127, 0, -2^127
  // against -2^127. The first distance (2^128) faults and keeps 7 from !B:
  // best 0 at 7; step 1 is 2^127 away; step 2 is 0 away: best 2. Offset
  // 1 - 2 = -1: two additions give -2^127. (A fresh distance of 0 would keep
  // best 0 and give 2^127.)
  testing::addRepeating(*table, "!C", cycle(0x1p127f, -0x1p127f, 3, 1, -0x1p127f));
  Console console(-1, false, false);
  FaultStatus faults;
  initializeVariables(*table, console, faults);
  EXPECT_EQ(bits((*table)[1].currentValue), bits(10.0f));
  EXPECT_EQ(bits((*table)[2].currentValue), bits(10.0f));
  EXPECT_EQ(bits((*table)[3].increment), bits(-0x1p127f));
  EXPECT_EQ(bits((*table)[3].currentValue), bits(-0x1p127f));
  EXPECT_EQ(faults.number, static_cast<int16_t>(Fault::overflow));
}

TEST(StartProgress, PrintsOneDotPerVariableOfEitherKind) {
  auto table = testing::emptyTable();
  testing::addKeyframed(*table, "!A", {{1, 0}});
  testing::addRepeating(*table, "!R", cycle(0, 10, 11, 1, 0));
  testing::addKeyframed(*table, "!B", {});
  Console console(-1, false, false);
  FaultStatus faults;
  initializeVariables(*table, console, faults);
  EXPECT_EQ(console.captured(), "Initializing...\r\n");

  auto empty = testing::emptyTable();
  Console quiet(-1, false, false);
  initializeVariables(*empty, quiet, faults);
  EXPECT_EQ(quiet.captured(), "Initializing\r\n");
}

}  // namespace
}  // namespace kvx

/*
 * Checks sortKeys through its two visible effects, the reordered keys and the progress text. The
 * text has one dot per comparison, so the dot counts fix the exact method: neighbours are compared
 * from the front, and after an exchange the scan starts again at the first pair. A faster sort
 * would give the same order but fail these tests. Keys are written straight into the table,
 * without the definition code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/keys.h"
#include "helpers.h"
#include "text/console.h"

namespace kvx {
namespace {

using testing::bits;

struct SortCase {
  const char* what;
  std::vector<int16_t> frames;  // in definition order
  // Comparisons made, including the final scan that finds nothing to exchange.
  int dots;
};

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.what; }

class KeySorting : public ::testing::TestWithParam<SortCase> {};

TEST_P(KeySorting, PrintsOneDotPerComparisonAndEndsInAscendingOrder) {
  const SortCase& c = GetParam();
  auto table = testing::emptyTable();
  Variable& v = testing::addKeyframed(*table, "!X", {});
  for (int16_t frame : c.frames) {
    // Each key's value names its frame, so the values must move along.
    v.keys[v.keyCount++] = Key{frame, frame * 10.0f};
  }
  Console console = Console::capturing();
  sortKeys(*table, console);

  // Heading and line end are printed even when there is nothing to compare.
  EXPECT_EQ(console.captured(), "Sorting keyframed variables" + std::string(c.dots, '.') + "\r\n");
  ASSERT_EQ(v.keyCount, static_cast<int16_t>(c.frames.size()));
  std::vector<int16_t> sorted = c.frames;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < v.keyCount; ++i) {
    EXPECT_EQ(v.keys[i].frame, sorted[i]) << "key " << i + 1;
    EXPECT_EQ(bits(v.keys[i].value), bits(sorted[i] * 10.0f)) << "key " << i + 1;
  }
}

// FiveOneThree: 5 and 1 are exchanged (1 dot); the new scan passes 1, 5 and exchanges 5 and 3 (3
// dots); the last scan passes two pairs (5 dots). Keys already in order cost one dot less than
// their number. ExtremeFrames differ by 65535, which would turn into -1 if cut to 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeySorting,
    ::testing::Values(SortCase{"NoKey", {}, 0}, SortCase{"OneKey", {7}, 0},
                      SortCase{"FourInOrder", {1, 2, 5, 9}, 3},
                      SortCase{"TwoDescending", {2, 1}, 2},
                      SortCase{"ThreeDescending", {3, 2, 1}, 6},
                      SortCase{"FiveOneThree", {5, 1, 3}, 5},
                      SortCase{"ZeroAndNegativeBeforeOne", {1, 0, -3}, 6},
                      SortCase{"ExtremeFrames", {32767, -32768}, 2}),
    [](const auto& info) { return std::string(info.param.what); });

// One heading and one line end cover the whole table, with the dots of its variables run together.
// The repeating variable stands between the two others, so the pass must go on beyond it.
TEST(KeySortingTable, VisitsEveryKeyframedVariableAndLeavesRepeatingOnesAlone) {
  auto table = testing::emptyTable();
  testing::addKeyframed(*table, "!A", {{2, 20}, {1, 10}});
  Variable& r = testing::addRepeating(*table, "!R", testing::cycle(0, 10, 11, 1, 0));
  r.keys[0] = Key{9, 1};  // never looked at
  r.keys[1] = Key{3, 2};
  testing::addKeyframed(*table, "!B", {{3, 30}, {2, 20}, {1, 10}});
  Console console = Console::capturing();
  sortKeys(*table, console);

  EXPECT_EQ(console.captured(), "Sorting keyframed variables........\r\n");  // 2 + 6
  EXPECT_EQ((*table)[1].keys[0].frame, 1);
  EXPECT_EQ((*table)[3].keys[0].frame, 1);
  EXPECT_EQ((*table)[3].keys[2].frame, 3);
  EXPECT_EQ(r.keys[0].frame, 9);
}

TEST(KeySortingTable, EmptyTablePrintsHeadingAndLineEnd) {
  auto table = testing::emptyTable();
  Console console = Console::capturing();
  sortKeys(*table, console);
  EXPECT_EQ(console.captured(), "Sorting keyframed variables\r\n");
}

TEST(KeySortingTable, FiftyReversedKeysPrintEveryComparison) {
  auto table = testing::emptyTable();
  Variable& v = testing::addKeyframed(*table, "!X", {});
  // Frames run from 50 down to 1, the order that needs the most exchanges.
  for (int i = 0; i < kMaxKeys; ++i) v.keys[v.keyCount++] = Key{static_cast<int16_t>(50 - i), 0};
  Console console = Console::capturing();
  sortKeys(*table, console);
  // Every exchange at pair k has cost k comparisons since the last restart
  // (1225 exchanges in all), and a last clean scan costs 49 more.
  const std::string& out = console.captured();
  // Moving the key behind pair j to the front exchanges at pairs j down to 1 and costs j(j + 1) /
  // 2 dots. Summed for j from 1 to 49 this is 49 * 50 * 51 / 6 = 20825, and the clean scan brings
  // it to 20874.
  EXPECT_EQ(std::count(out.begin(), out.end(), '.'), 20874);
  for (int i = 0; i < kMaxKeys; ++i) EXPECT_EQ(v.keys[i].frame, i + 1);
}

}  // namespace
}  // namespace kvx

/*
 * Checks how tokenizeLine splits a line into a TokenList, whose slots count from 1. The table's
 * rows each run on a new list; a separate test reuses one list, since leftovers can show only
 * there.
 */
#include "control/tokens.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvx {
namespace {

struct TokenCase {
  const char* line;
  std::vector<std::string> tokens;
};

// gtest finds this by argument-dependent lookup and names a failed case by its line, not its raw
// bytes.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.line; }

class TokenizerTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizerTable, SplitsTheLineAsTheLanguageSays) {
  TokenList list;
  const TokenCase& c = GetParam();
  const int16_t count = tokenizeLine(c.line, list);
  ASSERT_EQ(count, static_cast<int16_t>(c.tokens.size())) << c.line;
  for (int i = 0; i < count; ++i) EXPECT_EQ(list[i + 1], c.tokens[i]) << c.line;
  for (int i = count + 1; i <= TokenList::kSlots; ++i) EXPECT_EQ(list[i], "") << c.line;
}

// Blanks before the first "=" vanish and that "=" closes the first token, so "!X 10 =5" gives
// "!X10=" and "5"; a later "=" is ordinary, as in "Y=Z".
INSTANTIATE_TEST_SUITE_P(
    Lines, TokenizerTable,
    ::testing::Values(
        TokenCase{"FRAMES=100", {"FRAMES=", "100"}},
        TokenCase{"FRAMES  =   100", {"FRAMES=", "100"}},
        TokenCase{"!X 10 2.5", {"!X", "10", "2.5"}},
        TokenCase{"!R REP 0 360 36 1 0", {"!R", "REP", "0", "360", "36", "1", "0"}},
        TokenCase{"COMMAND=RENDER  SCENE.SCN /W320", {"COMMAND=", "RENDER", "SCENE.SCN", "/W320"}},
        TokenCase{"A B = C  D", {"AB=", "C", "D"}},
        TokenCase{"X=Y=Z", {"X=", "Y=Z"}},
        TokenCase{"=", {"="}},
        TokenCase{"ERRORS=", {"ERRORS="}},
        // Lower case is upper-cased; the tokenizer trims its own input.
        TokenCase{"  frames = 10  ", {"FRAMES=", "10"}},
        // A tab is an ordinary character, not a separator.
        TokenCase{"\tFRAMES=1", {"\tFRAMES=", "1"}},
        TokenCase{"!X 10 =5", {"!X10=", "5"}},
        TokenCase{"", {}},
        // Only ten tokens are kept.
        TokenCase{"A B C D E F G H I J K L", {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}}));

TEST(Tokenizer, ClearsSlotsThatAnEarlierLineFilled) {
  TokenList list;
  tokenizeLine("!R REP 0 1 2 3 4", list);
  EXPECT_EQ(tokenizeLine("!R", list), 1);
  // The first line filled slots 1 to 7, so 2 and 7 are the ends of the stale range.
  EXPECT_EQ(list[2], "");
  EXPECT_EQ(list[7], "");
}

}  // namespace
}  // namespace kvx

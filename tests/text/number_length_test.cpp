// How much of a token parseNumber takes: the rest is what a run ignores,
// which kvx-check reports.
#include <gtest/gtest.h>

#include "text/numbers.h"

namespace kvx {
namespace {

TEST(NumberLength, CountsWhatTheNumberTook) {
  const struct {
    const char* text;
    size_t used;
  } cases[] = {
      {"12", 2},    {"3O", 1},   {"4,5", 1},     {"1.2.3", 3}, {"ABC", 0},  {"", 0},
      {"12ABC", 2}, {"5+3", 1},  {"1E", 2},      {"1E+", 3},   {"2.5E-3", 6},
      {"10%", 3},   {"7#X", 2},  {"&H1F", 4},    {"&H1FG", 4}, {"&17", 3},
      {"-", 1},     {"\t42", 3}, {"1\t000", 5}, {".", 1},
  };
  for (const auto& c : cases) {
    size_t used = 99;
    ASSERT_TRUE(parseNumber(c.text, &used).ok()) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
}

}  // namespace
}  // namespace kvx

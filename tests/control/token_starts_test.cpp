// Where tokenizeLine finds each token, for kvx-check's columns.
#include <gtest/gtest.h>

#include <vector>

#include "control/tokens.h"

namespace kvx {
namespace {

TEST(TokenStarts, EachTokenStartsWhereItsFirstByteStands) {
  const struct {
    const char* line;
    // Offsets count from 0 in the line as given, before blanks are trimmed or words joined: in "A
    // B = C  D" the token "AB=" starts at 0 and "C" at 6.
    std::vector<size_t> starts;
  } cases[] = {
      {"FRAMES=100", {0, 7}},
      {"FRAMES  =   100", {0, 12}},
      {"!X 10 2.5", {0, 3, 6}},
      {"  !X   10", {2, 7}},
      {"A B = C  D", {0, 6, 9}},
      {"X=Y=Z", {0, 2}},
  };
  for (const auto& c : cases) {
    TokenList tokens;
    TokenStarts starts{};
    const int16_t count = tokenizeLine(c.line, tokens, &starts);
    ASSERT_EQ(static_cast<size_t>(count), c.starts.size()) << c.line;
    // Starts are indexed from 0, while TokenList numbers its tokens from 1.
    for (size_t i = 0; i < c.starts.size(); ++i) EXPECT_EQ(starts[i], c.starts[i]) << c.line;
  }
}

}  // namespace
}  // namespace kvx

#include <gtest/gtest.h>

#include <string>

#include "output/substitute.h"

namespace kvx {
namespace {

// The rule replaceAll must match: after every replacement the search starts
// again at the beginning of the changed text.
std::string restartingReplace(std::string text, const std::string& find, const std::string& with) {
  for (int guard = 0; guard < 100000; ++guard) {
    std::string upper = text;
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    size_t at = upper.find(find);
    if (at == std::string::npos) return text;
    text = text.substr(0, at) + with + text.substr(at + find.size());
  }
  return "<endless>";
}

struct ReplaceCase {
  std::string text, find, with, expected;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.text << " / " << c.find; }

class ReplaceAllTable : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTable, GivesTheRestartingResult) {
  const ReplaceCase& c = GetParam();
  std::string text = c.text;
  replaceAll(text, c.find, c.with);
  EXPECT_EQ(text, c.expected);
  std::string upperWith = c.with;
  for (char& ch : upperWith) ch = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
  if (upperWith.find(c.find) == std::string::npos) {
    EXPECT_EQ(text, restartingReplace(c.text, c.find, c.with));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAllTable,
    ::testing::Values(
        ReplaceCase{"x = !x; y = !X1;", "!X", "3", "x = 3; y = 31;"},
        ReplaceCase{"A!XB", "!X", "3", "A3B"},
        ReplaceCase{"no markers", "!X", "3", "no markers"},
        ReplaceCase{"", "!X", "3", ""},
        ReplaceCase{"!X", "!X", "", ""},
        ReplaceCase{"!x!X!x", "!X", "-12.5", "-12.5-12.5-12.5"},
        // A replacement that forms a new occurrence with the text before it.
        ReplaceCase{"!!XX", "!X", "", ""},
        ReplaceCase{"AAAB", "AB", "B", "B"},
        // ... and with the text after it.
        ReplaceCase{"!AB", "!A", "!", "!B"},
        // Case of the rest of the text is kept; the replacement keeps its own.
        ReplaceCase{"keep !frame here", "!FRAME", "12", "keep 12 here"},
        ReplaceCase{"!x", "!X", "lower", "lower"},
        // A replacement holding its own find text is not replaced again.
        ReplaceCase{"a!Xb!Xc", "!X", "<!x>", "a<!x>b<!x>c"}));

TEST(ReplaceAll, MatchesTheRestartingRuleOnGeneratedTexts) {
  // Small alphabets make replacements form new occurrences often.
  const std::string alphabet = "ab!";
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 3000; ++round) {
    auto word = [&](size_t max) {
      std::string w;
      size_t n = next() % (max + 1);
      for (size_t i = 0; i < n; ++i) w += alphabet[(next() >> 8) % alphabet.size()];
      return w;
    };
    std::string text = word(24);
    std::string find = word(3);
    std::string with = word(4);
    if (find.empty()) continue;
    for (char& c : find) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    std::string upperWith = with;
    for (char& c : upperWith) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    if (upperWith.find(find) != std::string::npos) continue;
    const std::string expected = restartingReplace(text, find, with);
    if (expected == "<endless>") continue;
    std::string got = text;
    replaceAll(got, find, with);
    ASSERT_EQ(got, expected) << "text " << text << " find " << find << " with " << with;
  }
}

TEST(ReplaceAll, HandlesManyMarkersOnOneLongLine) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "<!V>";
  replaceAll(text, "!V", "123.5");
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += "<123.5>";
  EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace kvx

namespace kvx {
namespace {

TEST(ReplaceAll, StopsBeforePassingItsLimit) {
  // Every "5-" becomes "-55", which forms a new "5-" to its left: each dash
  // doubles the fives. Unbounded, "5---" ends as "---55555555".
  std::string text = "5---";
  EXPECT_TRUE(replaceAll(text, "5-", "-55"));
  EXPECT_EQ(text, "---55555555");

  text = "5---";
  EXPECT_FALSE(replaceAll(text, "5-", "-55", 8));
  EXPECT_EQ(text, "--555-55");  // the step to nine bytes is not made

  text = "5" + std::string(40, '-');
  EXPECT_FALSE(replaceAll(text, "5-", "-55", substitutionLimit(text.size())));
  EXPECT_LE(text.size(), 32767u);
}

TEST(ReplaceAll, LimitIsTheLongestTextOrSixteenTimesTheLine) {
  EXPECT_EQ(substitutionLimit(0), 32767u);
  EXPECT_EQ(substitutionLimit(2047), 32767u);
  EXPECT_EQ(substitutionLimit(4096), 65536u);
}

}  // namespace
}  // namespace kvx

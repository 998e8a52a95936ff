#include "text/strings.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

TEST(Strings, PartsAndSearchKeepTheirEdgeRules) {
  EXPECT_EQ(findText("A.B", "."), 2u);
  EXPECT_EQ(findText("AB", "."), 0u);
  EXPECT_EQ(findText("AB", ""), 1u);
  EXPECT_EQ(findText("", ""), 0u);
  EXPECT_EQ(findText("A", "AB"), 0u);
  EXPECT_EQ(leftPart("ABC", 5), "ABC");
  EXPECT_EQ(leftPart("ABC", 0), "");
  EXPECT_EQ(rightPart("ABC", 2), "BC");
  EXPECT_EQ(rightPart("ABC", 9), "ABC");
  EXPECT_EQ(middlePart("ABC", 4, 32767), "");
  EXPECT_EQ(middlePart("ABC", 2, 32767), "BC");
}

TEST(Strings, TrimsRemoveBlanksOnlyAndCaseMapsLettersOnly) {
  EXPECT_EQ(trimLeft("  \tX"), "\tX");
  EXPECT_EQ(trimRight("X\t  "), "X\t");
  EXPECT_EQ(trimBlanks("   "), "");
  EXPECT_EQ(upperCase("abz{\xE4}"), "ABZ{\xE4}");
}

}  // namespace
}  // namespace kvx

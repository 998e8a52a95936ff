/*
 * Pins trimming to the space character, so tabs survive, and upperCase to a-z, leaving byte E4
 * unchanged.
 */
#include "text/strings.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

TEST(Strings, TrimsRemoveBlanksOnlyAndCaseMapsLettersOnly) {
  EXPECT_EQ(trimLeft("  \tX"), "\tX");
  EXPECT_EQ(trimRight("X\t  "), "X\t");
  EXPECT_EQ(trimBlanks("   "), "");
  EXPECT_EQ(upperCase("abz{\xE4}"), "ABZ{\xE4}");
}

}  // namespace
}  // namespace kvx

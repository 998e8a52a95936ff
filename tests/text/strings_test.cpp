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

TEST(Strings, LowerCaseAndTheLastPartOfANameOrAPath) {
  EXPECT_EQ(lowerCase("ABz{\x8E}"), "abz{\x8E}");
  EXPECT_EQ(lastPathPart("/a/b.txt"), "b.txt");
  EXPECT_EQ(lastPathPart("b\\c"), "b\\c");  // a backslash is part of a POSIX name
  EXPECT_EQ(lastPathPart("a/"), "");
  EXPECT_EQ(lastNamePart("ARCH\\ANIM.001"), "ANIM.001");
  EXPECT_EQ(lastNamePart("a/b\\c"), "c");
  EXPECT_EQ(lastNamePart("ANIM.VAR"), "ANIM.VAR");
  EXPECT_EQ(forwardSlashes("ARCH\\SUB\\ANIM.001"), "ARCH/SUB/ANIM.001");
}

}  // namespace
}  // namespace kvx

// Drive letters in names: a POSIX host has no drives, so every letter is
// "Device unavailable"; the Windows build (under wine, whose drive Z: is
// the root of the file system that holds the scratch folder) opens a name
// on an existing drive relative to that drive's current directory.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

const Files kAnimation = {{"ANIM.KVX", "FRAMES=1\r\n"}, {"ANIM.000", "x\r\n"}};

TEST(Drives, LetterThatNamesNoDriveCannotBeOpened) {
  Outcome o = run({"q:anim"}, kAnimation);
  EXPECT_EQ(o.console, banner() + crlf({"ERROR: Unable to open Q:ANIM.KVX"}));
  EXPECT_EQ(o.files.size(), 2u);
}

TEST(Drives, LetterOfAnExistingDriveNamesItsCurrentDirectory) {
  Outcome o = run({"z:anim"}, kAnimation);
  if (!programIsWindows()) {
    EXPECT_EQ(o.console, banner() + crlf({"ERROR: Unable to open Z:ANIM.KVX"}));
    EXPECT_EQ(o.files.size(), 2u);
    return;
  }
  // The derived names keep the drive.
  EXPECT_EQ(o.console, parsedRun(1, 0, 0) + frameProgress({1}) + kRunComplete);
  EXPECT_EQ(o.files["ANIM.001"], "x\r\n");
  EXPECT_EQ(o.files["ANIM.BAT"], crlf({"@echo off", "REM KVX Kavex animation file",
                                       "  copy Z:ANIM.001 Z:ANIM.VAR", "  "}));
  EXPECT_EQ(o.files.size(), 4u);
}

}  // namespace
}  // namespace kvx::e2e

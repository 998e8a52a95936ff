#include "text/console.h"

#include <gtest/gtest.h>

#include <string>

namespace kvx {
namespace {

TEST(Console, ItemThatDoesNotFitStartsANewRow) {
  Console pipe = Console::capturing();
  for (int i = 0; i < 100; ++i) pipe.write(".");
  EXPECT_EQ(pipe.captured(), std::string(80, '.') + "\r\n" + std::string(20, '.'));

  Console split = Console::capturing();
  split.write(std::string(75, 'x'));
  split.write("FRAME ");  // 6 columns do not fit the 5 left
  EXPECT_EQ(split.captured(), std::string(75, 'x') + "\r\nFRAME ");
}

TEST(Console, PipeKeepsLongItemsWholeAndLineEndAfterAFullRowLeavesNoEmptyRow) {
  Console pipe = Console::capturing();
  pipe.write(std::string(90, 'a'));  // first on its row: written whole
  pipe.write("b");                   // the row is over-full: new row
  pipe.lineEnd();
  EXPECT_EQ(pipe.captured(), std::string(90, 'a') + "\r\nb\r\n");
  EXPECT_EQ(pipe.used(), 0);

  Console full = Console::capturing();
  full.write(std::string(80, 'c'));
  full.lineEnd();
  EXPECT_EQ(full.captured(), std::string(80, 'c') + "\r\n");
}

TEST(Console, CursorToLineStartWritesNothingOnAPipeAndCarriageReturnOnATerminal) {
  Console pipe = Console::capturing();
  pipe.write("FRAME ");
  pipe.write("001");
  pipe.cursorToLineStart();
  pipe.write("FRAME ");
  EXPECT_EQ(pipe.captured(), "FRAME 001FRAME ");
  EXPECT_EQ(pipe.used(), 15);

  Console screen = Console::capturingTerminal();
  screen.write("FRAME ");
  screen.write("001");
  screen.cursorToLineStart();
  screen.write("FRAME ");
  EXPECT_EQ(screen.captured(), "FRAME 001\rFRAME ");
  EXPECT_EQ(screen.used(), 6);
}

TEST(Console, TerminalInUtf8ShowsCodePage437Characters) {
  Console raw = Console::capturingTerminal();
  raw.write("\xC4\xC4");
  EXPECT_EQ(raw.captured(), "\xC4\xC4");

  Console utf8 = Console::capturingUtf8Terminal();
  utf8.write("\xC4\x82" "A");
  EXPECT_EQ(utf8.captured(), "\xE2\x94\x80\xC3\xA9" "A");  // U+2500, U+00E9
  EXPECT_EQ(utf8.used(), 3);  // columns count characters, not bytes
}

}  // namespace
}  // namespace kvx

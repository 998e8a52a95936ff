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

// An item's control bytes are shown on a terminal, never obeyed; the
// console's own line ends and carriage returns stay controls; a file or a
// pipe gets every byte as it is.
TEST(Console, TerminalShowsTheControlBytesOfAnItem) {
  const std::string item = "\"\x1B]0;X\x07\x1B[2J\x7F\x9B\x01\"";
  struct Case {
    bool terminal;
    bool utf8;
    std::string shown;
  } cases[] = {
      {false, false, item},
      {true, true,
       "\"\xE2\x86\x90]0;X\xE2\x80\xA2\xE2\x86\x90[2J\xE2\x8C\x82\xC2\xA2\xE2\x98\xBA\""},
      {true, false, "\"?]0;X??[2J???\""},
  };
  for (const Case& c : cases) {
    Console console = !c.terminal ? Console::capturing()
                      : c.utf8    ? Console::capturingUtf8Terminal()
                                  : Console::capturingTerminal();
    console.write("FRAME ");
    console.cursorToLineStart();
    console.write(item);
    console.lineEnd();
    const std::string start = c.terminal ? "FRAME \r" : "FRAME ";
    EXPECT_EQ(console.captured(), start + c.shown + "\r\n") << c.terminal << c.utf8;
  }

  // One column per byte, as the row rule counts it: the item and the dots
  // fill the row, and a line end after it leaves no empty row.
  Console screen = Console::capturingUtf8Terminal();
  screen.write(item);
  screen.write(std::string(80 - item.size(), '.'));
  EXPECT_EQ(screen.used(), 80);
  screen.lineEnd();
  EXPECT_EQ(screen.used(), 0);
}

// The glyphs of bytes 1-31 and 127; CR and LF inside an item (a template's
// line written to SCRN:) are shown too.
TEST(Console, ControlGlyphsAreThoseOfCodePage437) {
  std::string all;
  for (int b = 1; b < 32; ++b) all += static_cast<char>(b);
  all += '\x7F';
  Console utf8 = Console::capturingUtf8Terminal();
  utf8.write(all);
  EXPECT_EQ(utf8.captured(),
            "\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A"
            "\u266B\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192"
            "\u2190\u221F\u2194\u25B2\u25BC\u2302");
}

// With progress left out, a terminal gets no CR and no row that only
// progress would have filled; messages and text written as to a file keep
// their layout and line ends.
TEST(Console, LeftOutProgressTakesItsLayoutAlong) {
  Console screen = Console::capturingTerminal();
  screen.leaveOutProgress();
  screen.progress("Parsing");
  screen.progress(".");
  screen.lineEnd();
  screen.write("ERROR, LINE");
  screen.write(" 2 ");
  screen.lineEnd();
  screen.lineEnd();
  screen.cursorToLineStart();
  screen.progress("FRAME ");
  screen.textLineEnd();
  screen.write("done");
  screen.lineEnd();
  EXPECT_EQ(screen.captured(), "ERROR, LINE 2 \r\n\r\ndone\r\n");
}

}  // namespace
}  // namespace kvx

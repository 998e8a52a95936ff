// kvx-check's report on a terminal: the bytes of a control file that a
// terminal would act on (a title-setting and a screen-clearing sequence)
// are shown as kvx's console shows them, never sent as they stand.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/harness.h"
#include "tests/support/terminal.h"

namespace kvx::e2e {
namespace {

const Files kHostile = {{"a.kvx", "FRAMES=1\r\n\x1B]0;X\x07\x1B[2J=1\r\n"}};

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The report as a pipe gets it: the message echoes the bytes as they stand.
std::string onPipe() {
  Invocation invocation;
  invocation.program = KVX_CHECK_BINARY;
  invocation.arguments = {"a.kvx"};
  invocation.inputs = kHostile;
  const Outcome o = run(invocation);
  EXPECT_NE(o.console.find("Unknown command \"\x1B]0;X\x07\x1B[2J\""), std::string::npos)
      << o.console;
  return o.console;
}

TEST(KvxCheckTerminal, ControlBytesAreShownAsGlyphsInUtf8) {
  // ESC is U+2190, BEL U+2022.
  const std::string expected =
      replaceAll(replaceAll(onPipe(), "\x1B", "\xE2\x86\x90"), "\x07", "\xE2\x80\xA2");
  EXPECT_EQ(runOnTerminal(KVX_CHECK_BINARY, {"a.kvx"}, kHostile, "C.UTF-8"), expected);
}

TEST(KvxCheckTerminal, ControlBytesAreQuestionMarksWithoutUtf8) {
  const std::string expected = replaceAll(replaceAll(onPipe(), "\x1B", "?"), "\x07", "?");
  EXPECT_EQ(runOnTerminal(KVX_CHECK_BINARY, {"a.kvx"}, kHostile, "C"), expected);
}

}  // namespace
}  // namespace kvx::e2e

// kvx-check's report: the bytes of a control file that a terminal would act
// on (a title-setting and a screen-clearing sequence) are shown as kvx's
// console shows them on a UTF-8 terminal, never sent as they stand; a
// terminal without UTF-8 gets "?" for them.
#include "tests/support/terminal.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/kvx-check/check_run.h"
#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

const Files kHostile = {{"a.kvx", "FRAMES=1\r\n\x1B]0;X\x07\x1B[2J=1\r\n"}};

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The report as a pipe gets it: the message shows the bytes as code page
// 437 glyphs in UTF-8 (ESC is U+2190, BEL U+2022).
std::string onPipe() {
  const Outcome o = run(kvxCheck({"a.kvx"}, kHostile));
  EXPECT_NE(o.console.find("Unknown command \"\xE2\x86\x90]0;X\xE2\x80\xA2\xE2\x86\x90[2J\""),
            std::string::npos)
      << o.console;
  EXPECT_EQ(o.console.find('\x1B'), std::string::npos);
  return o.console;
}

TEST(KvxCheckTerminal, ControlBytesAreShownAsGlyphsInUtf8) {
  EXPECT_EQ(runOnTerminal(KVX_CHECK_BINARY, {"--color=never", "a.kvx"}, kHostile, "C.UTF-8"),
            onPipe());
}

TEST(KvxCheckTerminal, ControlBytesAreQuestionMarksWithoutUtf8) {
  const std::string expected =
      replaceAll(replaceAll(onPipe(), "\xE2\x86\x90", "?"), "\xE2\x80\xA2", "?");
  EXPECT_EQ(runOnTerminal(KVX_CHECK_BINARY, {"--color=never", "a.kvx"}, kHostile, "C"), expected);
}

}  // namespace
}  // namespace kvx::e2e

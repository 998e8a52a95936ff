// The console on a terminal: the program runs with its standard output on a
// pseudo-terminal (raw, so that the bytes read back are the bytes written),
// and a control file's bytes echoed in a message are shown, not obeyed.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/harness.h"
#include "tests/support/terminal.h"

namespace kvx::e2e {
namespace {

// The control file: a command word holding a title-setting and a
// screen-clearing sequence, then a line that would end the run anyway.
const std::string kHostile = "\x1B]0;X\x07\x1B[2J=1\r\n";
const std::string kEchoed = "Unknown command \"\x1B]0;X\x07\x1B[2J\"";

// Runs kvx on ANIM.KVX holding `control`, with standard output on a
// pseudo-terminal and `locale` as LC_ALL; returns what the terminal got.
std::string kvxOnTerminal(const std::string& control, const std::string& locale) {
  return runOnTerminal(KVX_BINARY, {"ANIM"}, {{"ANIM.KVX", control}}, locale);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(Terminal, EchoedControlBytesAreShownAsGlyphsInUtf8) {
  if (programIsWindows()) GTEST_SKIP() << "the Windows build has no pseudo-terminal here";
  // ESC is U+2190, BEL U+2022; the banner's 0xC4 is U+2500.
  const std::string expected =
      replaceAll(banner(), "\xC4", "\xE2\x94\x80") + "Parsing." + heading(1) +
      "Unknown command \"\xE2\x86\x90]0;X\xE2\x80\xA2\xE2\x86\x90[2J\"\r\n";
  EXPECT_EQ(kvxOnTerminal(kHostile, "C.UTF-8"), expected);
}

TEST(Terminal, EchoedControlBytesAreQuestionMarksWithoutUtf8) {
  if (programIsWindows()) GTEST_SKIP() << "the Windows build has no pseudo-terminal here";
  const std::string expected =
      banner() + "Parsing." + heading(1) + "Unknown command \"?]0;X??[2J\"\r\n";
  EXPECT_EQ(kvxOnTerminal(kHostile, "C"), expected);
}

TEST(Terminal, PipeGetsTheEchoedBytesAsTheyStand) {
  const Outcome o = run({"ANIM"}, {{"ANIM.KVX", kHostile}});
  EXPECT_EQ(o.console, banner() + "Parsing." + heading(1) + kEchoed + "\r\n");
}

}  // namespace
}  // namespace kvx::e2e

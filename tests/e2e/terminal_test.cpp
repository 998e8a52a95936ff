// The console on a terminal: the program runs with its standard output on a
// pseudo-terminal (raw, so that the bytes read back are the bytes written),
// and a control file's bytes echoed in a message are shown, not obeyed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

// The control file: a command word holding a title-setting and a
// screen-clearing sequence, then a line that would end the run anyway.
const std::string kHostile = "\x1B]0;X\x07\x1B[2J=1\r\n";
const std::string kEchoed = "Unknown command \"\x1B]0;X\x07\x1B[2J\"";

// Runs the program on ANIM.KVX holding `control`, with standard output on a
// pseudo-terminal and `locale` as LC_ALL; returns what the terminal got.
std::string runOnTerminal(const std::string& control, const std::string& locale) {
  char folderTemplate[] = "/tmp/kvx-tty-XXXXXX";
  const char* made = mkdtemp(folderTemplate);
  if (made == nullptr) return "mkdtemp failed";
  const std::string folder = made;
  {
    std::ofstream f(folder + "/ANIM.KVX", std::ios::binary);
    f << control;
  }
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no pseudo-terminal";
  const std::string slaveName = ptsname(master);

  const pid_t child = fork();
  if (child == 0) {
    const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) _exit(122);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    dup2(slave, STDOUT_FILENO);
    close(slave);
    close(master);
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, STDIN_FILENO);
    if (chdir(folder.c_str()) != 0) _exit(120);
    setenv("LC_ALL", locale.c_str(), 1);
    alarm(60);
    execl(KVX_BINARY, KVX_BINARY, "ANIM", static_cast<char*>(nullptr));
    _exit(121);
  }
  // The terminal gives EIO once the program has ended and its side is
  // closed, after every byte written has been read.
  std::string shown;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    shown.append(buffer, static_cast<size_t>(n));
  }
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  unlink((folder + "/ANIM.KVX").c_str());
  rmdir(folder.c_str());
  return shown;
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
  EXPECT_EQ(runOnTerminal(kHostile, "C.UTF-8"), expected);
}

TEST(Terminal, EchoedControlBytesAreQuestionMarksWithoutUtf8) {
  if (programIsWindows()) GTEST_SKIP() << "the Windows build has no pseudo-terminal here";
  const std::string expected =
      banner() + "Parsing." + heading(1) + "Unknown command \"?]0;X??[2J\"\r\n";
  EXPECT_EQ(runOnTerminal(kHostile, "C"), expected);
}

TEST(Terminal, PipeGetsTheEchoedBytesAsTheyStand) {
  const Outcome o = run({"ANIM"}, {{"ANIM.KVX", kHostile}});
  EXPECT_EQ(o.console, banner() + "Parsing." + heading(1) + kEchoed + "\r\n");
}

}  // namespace
}  // namespace kvx::e2e

// Two runs at once writing the same frame file names: a run holds every
// frame file it writes, from before its first byte until the run ends, and
// a second run that comes to one of them is refused there, before it writes
// that frame file or any later one. The lock is the system's: it leaves no
// file behind and goes with the run, however the run ends.
//
// The first run's stand-in archiver starts the second run while the first
// is inside its frame loop (frame 1 written and held), so that both are
// real kvx processes at once without any timing.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include "tests/e2e/output_expect.h"
#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

const std::string kKvx = KVX_BINARY;

// On its first call it runs the second kvx on B.KVX and keeps its console
// and exit status; the frame file stays in place.
const std::string kStartsSecondRun =
    "#!/bin/sh\n"
    "[ -e SECOND.OUT ] && exit 0\n"
    "'" + kKvx + "' b > SECOND.OUT\n"
    "echo $? > SECOND.STATUS\n";

// The same, but it kills the first run outright (SIGKILL) and waits until
// the first run has ended before it starts the second.
const std::string kKillsFirstRun =
    "#!/bin/sh\n"
    "[ -e SECOND.OUT ] && exit 0\n"
    "first=$PPID\n"
    "[ \"$(cat /proc/$first/comm)\" = kvx ] || first=$(cut -d' ' -f4 /proc/$first/stat)\n"
    "kill -KILL $first\n"
    "while [ -e /proc/$first ] && [ \"$(cut -d' ' -f3 /proc/$first/stat)\" != Z ]; do\n"
    "  sleep 0.01\n"
    "done\n"
    "'" + kKvx + "' b > SECOND.OUT\n"
    "echo $? > SECOND.STATUS\n";

// The second run has a batch file of its own and its own source, but frame
// files named like the first run's.
std::string secondControl(const std::string& prefix) {
  return crlf({"FRAMES=2", ".BAT=B.BAT", ".NNN=" + prefix, ".000=B.000", "COMMAND=RENDER B"});
}

Invocation twoRuns(const std::string& archiver, const std::string& prefix) {
  Invocation inv;
  inv.arguments = {"anim"};
  inv.inputs = {{"ANIM.KVX", "FRAMES=2\r\nZIP=ON\r\nCOMMAND=RENDER A\r\n"},
                {"ANIM.000", "A=!FRAME\r\n"},
                {"B.KVX", secondControl(prefix)},
                {"B.000", "B=!FRAME\r\n"}};
  inv.folders = {"BIN"};
  inv.programs = {{"BIN/pkzip", archiver}};
  inv.pathFolder = "BIN";
  return inv;
}

std::string upperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

struct SpellingCase {
  const char* name;
  std::string prefix;  // the second run's .NNN=
  std::map<std::string, std::string> symbolicLinks;
};

void PrintTo(const SpellingCase& c, std::ostream* os) { *os << c.name; }

class SecondRunOnFrameFiles : public ::testing::TestWithParam<SpellingCase> {};

TEST_P(SecondRunOnFrameFiles, IsRefusedAtTheFirstFrameFileTheFirstRunHolds) {
  if (programIsWindows()) GTEST_SKIP() << "starts POSIX programs";
  const SpellingCase& c = GetParam();
  Invocation inv = twoRuns(kStartsSecondRun, c.prefix);
  inv.symbolicLinks = c.symbolicLinks;
  Outcome o = run(inv);

  EXPECT_EQ(o.console, parsedRun(3, 0, 0) + "FRAME 001FRAME 002" + kRunComplete);
  EXPECT_EQ(o.exitStatus, 0);
  Files expected = inv.inputs;
  expected["BIN/pkzip"] = kStartsSecondRun;
  expected["ANIM.001"] = "A=1\r\n";
  expected["ANIM.002"] = "A=2\r\n";
  expected["ANIM.BAT"] = kHeader + crlf({"  del ANIM.VAR", "  pkunzip -o ANIM ANIM.001",
                                         "  ren ANIM.001 ANIM.VAR", "  RENDER A",
                                         "  del ANIM.VAR", "  pkunzip -o ANIM ANIM.002",
                                         "  ren ANIM.002 ANIM.VAR", "  RENDER A"});
  // The second run wrote its batch header only.
  expected["B.BAT"] = kHeader;
  for (const auto& [link, target] : c.symbolicLinks) expected[link] = "";  // a folder reads empty
  expected["SECOND.OUT"] =
      parsedRun(5, 0, 0) + "FRAME 001\r\n" +
      message({"ERROR: Frame file ", upperCase(c.prefix) + "001", " is in use by another run"});
  expected["SECOND.STATUS"] = "1\n";
  EXPECT_EQ(o.files, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, SecondRunOnFrameFiles,
    ::testing::Values(SpellingCase{"SameName", "ANIM.", {}},
                      SpellingCase{"CurrentFolderAndLowerCase", "./anim.", {}},
                      SpellingCase{"AbsolutePath", "/proc/self/cwd/ANIM.", {}},
                      SpellingCase{"ThroughAFolderLink", "HERE/ANIM.", {{"HERE", "."}}}),
    [](const ::testing::TestParamInfo<SpellingCase>& info) { return info.param.name; });

// SIGKILL gives the run no chance to unlock anything: the system does, and
// the killed run leaves nothing that locks.
TEST(FrameLock, GoesWithARunKilledOutright) {
  if (programIsWindows()) GTEST_SKIP() << "starts POSIX programs";
  Invocation inv = twoRuns(kKillsFirstRun, "ANIM.");
  Outcome o = run(inv);

  EXPECT_EQ(o.exitStatus, 128 + 9);
  Files expected = inv.inputs;
  expected["BIN/pkzip"] = kKillsFirstRun;
  expected["ANIM.BAT"] = kHeader;
  expected["ANIM.001"] = "B=1\r\n";
  expected["ANIM.002"] = "B=2\r\n";
  expected["B.BAT"] =
      kHeader + crlf({"  copy ANIM.001 B.VAR", "  RENDER B", "  copy ANIM.002 B.VAR", "  RENDER B"});
  expected["SECOND.OUT"] = parsedRun(5, 0, 0) + "FRAME 001FRAME 002" + kRunComplete;
  expected["SECOND.STATUS"] = "0\n";
  EXPECT_EQ(o.files, expected);
}

// A run whose frame files all shorten to one name replaces its own file at
// every frame: it never takes its own hold for another run's.
TEST(FrameLock, ARunReplacesItsOwnFrameFile) {
  Outcome o = run({"anim"}, {{"ANIM.KVX", crlf({"FRAMES=3", ".NNN=F.X"})},
                             {"ANIM.000", "!FRAME\r\n"}});
  EXPECT_EQ(o.console, parsedRun(2, 0, 0) + "FRAME 001FRAME 002FRAME 003" + kRunComplete);
  EXPECT_EQ(o.exitStatus, 0);
  EXPECT_EQ(o.files.at("F.X00"), "3\r\n");
}

}  // namespace
}  // namespace kvx::e2e

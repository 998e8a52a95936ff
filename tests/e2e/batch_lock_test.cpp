// Two runs at once: a run holds its batch file locked until it ends, and a
// second run naming the same batch file, by any spelling or link, is
// refused before it writes anything. The lock is the system's: it leaves no
// file behind and goes with the run, however the run ends.
//
// The first run's stand-in archiver starts the second run while the first
// is inside its frame loop, so that both are real kvx processes at once
// without any timing.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/e2e/output_expect.h"
#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

const std::string kKvx = KVX_BINARY;

// The stand-in archiver: on its first call it runs the second kvx on B.KVX
// and keeps its console and exit status; the frame file stays in place.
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

const char kFirstControl[] = "FRAMES=2\r\nZIP=ON\r\nCOMMAND=RENDER A\r\n";

// The second run's control file: the first run's batch file under the name
// `batch`, and frame files of its own that would replace the first run's.
std::string secondControl(const std::string& batch) {
  return crlf({"FRAMES=2", ".BAT=" + batch, ".NNN=ANIM.", ".000=B.000", "COMMAND=RENDER B"});
}

Invocation twoRuns(const std::string& archiver, const std::string& batch) {
  Invocation inv;
  inv.arguments = {"anim"};
  inv.inputs = {{"ANIM.KVX", kFirstControl},
                {"ANIM.000", "A=!FRAME\r\n"},
                {"B.KVX", secondControl(batch)},
                {"B.000", "B=!FRAME\r\n"}};
  inv.folders = {"BIN"};
  inv.programs = {{"BIN/pkzip", archiver}};
  inv.pathFolder = "BIN";
  return inv;
}

// What the first run writes when it runs to its end alone.
Files firstRunOutputs() {
  return {{"ANIM.001", "A=1\r\n"},
          {"ANIM.002", "A=2\r\n"},
          {"ANIM.BAT", kHeader + crlf({"  del ANIM.VAR", "  pkunzip -o ANIM ANIM.001",
                                       "  ren ANIM.001 ANIM.VAR", "  RENDER A",
                                       "  del ANIM.VAR", "  pkunzip -o ANIM ANIM.002",
                                       "  ren ANIM.002 ANIM.VAR", "  RENDER A"})}};
}

// The name as the control file's reader hands it on: a to z upper-cased.
std::string upperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

struct SpellingCase {
  const char* name;
  std::string batch;  // the second run's .BAT=
  std::map<std::string, std::string> symbolicLinks;
  std::map<std::string, std::string> hardLinks;
  Files inputs;  // beside those of twoRuns
};
void PrintTo(const SpellingCase& c, std::ostream* os) { *os << c.name; }

class SecondRun : public ::testing::TestWithParam<SpellingCase> {};

TEST_P(SecondRun, IsRefusedBeforeItWritesAnything) {
  if (programIsWindows()) GTEST_SKIP() << "starts POSIX programs";
  const SpellingCase& c = GetParam();
  Invocation inv = twoRuns(kStartsSecondRun, c.batch);
  inv.symbolicLinks = c.symbolicLinks;
  inv.hardLinks = c.hardLinks;
  for (const auto& [name, bytes] : c.inputs) inv.inputs[name] = bytes;
  Outcome o = run(inv);

  EXPECT_EQ(o.console, parsedRun(3, 0, 0) + "FRAME 001FRAME 002" + kRunComplete);
  EXPECT_EQ(o.exitStatus, 0);
  Files expected = inv.inputs;
  for (const auto& [name, bytes] : firstRunOutputs()) expected[name] = bytes;
  expected["BIN/pkzip"] = kStartsSecondRun;
  // A link shows the bytes of the batch file it reaches.
  for (const auto& [link, target] : c.symbolicLinks) {
    expected[link] = target == "." ? "" : expected["ANIM.BAT"];  // a folder reads empty
  }
  for (const auto& [link, target] : c.hardLinks) expected[link] = expected["ANIM.BAT"];
  expected["SECOND.OUT"] =
      parsedRun(5, 0, 0) + "\r\n" +
      message({"ERROR: Batch file ", upperCase(c.batch), " is in use by another run"});
  expected["SECOND.STATUS"] = "1\n";
  EXPECT_EQ(o.files, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, SecondRun,
    ::testing::Values(SpellingCase{"SameName", "ANIM.BAT", {}, {}, {}},
                      SpellingCase{"CurrentFolderAndLowerCase", "./anim.bat", {}, {}, {}},
                      SpellingCase{"AbsolutePath", "/proc/self/cwd/ANIM.BAT", {}, {}, {}},
                      SpellingCase{"SymbolicLink", "LINK.BAT", {{"LINK.BAT", "ANIM.BAT"}}, {}, {}},
                      // An older batch file with a second name: the run
                      // writes it in place, so both names reach it.
                      SpellingCase{"HardLink",
                                   "HARD.BAT",
                                   {},
                                   {{"HARD.BAT", "ANIM.BAT"}},
                                   {{"ANIM.BAT", "an older batch file\r\n"}}},
                      SpellingCase{"ThroughAFolderLink",
                                   "HERE/ANIM.BAT",
                                   {{"HERE", "."}},
                                   {},
                                   {}}),
    [](const ::testing::TestParamInfo<SpellingCase>& info) { return info.param.name; });

// SIGKILL gives the run no chance to unlock anything: the system does.
TEST(BatchLock, GoesWithARunKilledOutright) {
  if (programIsWindows()) GTEST_SKIP() << "starts POSIX programs";
  Invocation inv = twoRuns(kKillsFirstRun, "ANIM.BAT");
  Outcome o = run(inv);

  EXPECT_EQ(o.exitStatus, 128 + 9);
  Files expected = inv.inputs;
  expected["BIN/pkzip"] = kKillsFirstRun;
  expected["ANIM.001"] = "B=1\r\n";
  expected["ANIM.002"] = "B=2\r\n";
  expected["ANIM.BAT"] =
      kHeader + crlf({"  copy ANIM.001 B.VAR", "  RENDER B", "  copy ANIM.002 B.VAR", "  RENDER B"});
  expected["SECOND.OUT"] = parsedRun(5, 0, 0) + "FRAME 001FRAME 002" + kRunComplete;
  expected["SECOND.STATUS"] = "0\n";
  EXPECT_EQ(o.files, expected);
}

}  // namespace
}  // namespace kvx::e2e

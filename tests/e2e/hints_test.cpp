// Hints: one line on standard error where a DOS name rule or a missing
// archiver makes a run fail and the console's message cannot say why. The
// console's bytes, the exit status and the files are those of the same run
// without hints; -q keeps them, --no-hints drops them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/output_expect.h"
#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

struct HintCase {
  const char* name;
  std::vector<std::string> arguments;  // without the options
  Files inputs;
  std::string message;  // the console's last line
  std::string hint;     // after "kvx: hint: "
};
void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

class Hint : public ::testing::TestWithParam<HintCase> {};

TEST_P(Hint, GoesToStandardErrorOnlyUnlessLeftOut) {
  const HintCase& c = GetParam();
  struct Options {
    std::vector<std::string> words;
    bool hinted;
    bool banner;
  };
  for (const Options& options : {Options{{}, true, true}, Options{{"-q"}, true, false},
                                 Options{{"--no-hints"}, false, true}}) {
    Invocation inv;
    inv.arguments = options.words;
    inv.arguments.insert(inv.arguments.end(), c.arguments.begin(), c.arguments.end());
    inv.inputs = c.inputs;
    inv.captureErrors = true;
    const Outcome o = run(inv);
    EXPECT_EQ(o.console, (options.banner ? banner() : "") + c.message + "\r\n") << c.name;
    // Standard error is a text stream: its line end is the host's.
    const std::string end = programIsWindows() ? "\r\n" : "\n";
    EXPECT_EQ(o.errors, options.hinted ? "kvx: hint: " + c.hint + end : "") << c.name;
    EXPECT_EQ(o.exitStatus, 1);
    EXPECT_EQ(o.files, c.inputs);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, Hint,
    ::testing::Values(
        HintCase{"TooLongBeforeThePoint",
                 {"bouncingball"},
                 {{"bouncingball.kvx", "FRAMES=1\r\n"}},
                 "ERROR: Unable to open BOUNCINGBALL.KVX",
                 "BOUNCINGBALL.KVX is no DOS name (at most 8 characters before the point: the "
                 "rules make BOUNCINGBALL into BOUNCING.BAL, and .KVX a second point); rename "
                 "it, for example to BOUNCING.KVX"},
        HintCase{"DeviceName",
                 {"nul"},
                 {{"nul.kvx", "FRAMES=1\r\n"}},
                 "ERROR: Unable to open NUL.KVX",
                 "NUL.KVX is no DOS file name (NUL names a DOS device); rename it, for example "
                 "to NUL_.KVX"},
        HintCase{"ExtensionCut",
                 {"orbit.control"},
                 {{"orbit.control", "FRAMES=1\r\n"}},
                 "ERROR: Unable to open ORBIT.CONTROL",
                 "the DOS rules read ORBIT.CONTROL as ORBIT.CON (at most 8 characters before "
                 "the point and 3 after it), and no file of that name is there; rename the "
                 "file, for example to ORBIT.CON"}),
    [](const ::testing::TestParamInfo<HintCase>& info) { return info.param.name; });

// A control file that is simply missing gets no hint: the message says it.
TEST(Hints, NoneWhereTheMessageSaysItAll) {
  Invocation inv;
  inv.arguments = {"anim"};
  inv.captureErrors = true;
  const Outcome o = run(inv);
  EXPECT_EQ(o.console, banner() + "ERROR: Unable to open ANIM.KVX\r\n");
  EXPECT_EQ(o.errors, "");
}

// An archiver that the shell does not find: where it was looked for.
TEST(Hints, ArchiverNotFound) {
  if (programIsWindows()) GTEST_SKIP() << "a POSIX shell's exit status 127";
  Invocation inv;
  inv.arguments = {"anim"};
  inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=1", "ZIP=ON"})}, {"ANIM.000", "x\r\n"}};
  inv.environment = {"PATH=/usr/bin:/bin"};
  inv.captureErrors = true;
  const Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(2, 0, 0) +
                           "FRAME 001\r\nERROR: Archiver failed on frame file ANIM.001 (exit "
                           "status 127)\r\n");
  EXPECT_EQ(o.exitStatus, 1);
  EXPECT_TRUE(o.errors.ends_with(
      "kvx: hint: pkzip was not found on PATH or in kvx's libexec/kvx folder\n"))
      << o.errors;
}

// The build tree holds the archiver commands where the programs look for
// them: ZIP=ON works from it without PATH naming them.
TEST(BuildTree, BundlesTheArchiverWhereKvxLooksForIt) {
  if (programIsWindows()) GTEST_SKIP() << "the build tree of this host";
  if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "zip is not installed";
  Invocation inv;
  inv.arguments = {"anim"};
  inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=2", "ZIP=ON"})}, {"ANIM.000", "x\r\n"}};
  inv.environment = {"PATH=/usr/bin:/bin"};
  inv.withBundledFolder = true;
  const Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(2, 0, 0) + "FRAME 001FRAME 002" + kRunComplete);
  EXPECT_EQ(o.exitStatus, 0);
  EXPECT_EQ(o.files.count("ANIM.ZIP"), 1u);
  EXPECT_EQ(o.files.count("ANIM.001"), 0u);  // moved into the archive
}

}  // namespace
}  // namespace kvx::e2e

// kvx-check's options: --help, --version, usage errors, and where the
// table and the plot go.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>
#include <string>

#include "tests/kvx-check/check_run.h"
#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

// These inputs give the check nothing to report, so a test that adds no mistake can expect an
// empty console. Tests also compare the files left after a run with this map.
const Files kSmall = {{"a.kvx", crlf({"FRAMES=3", "SKIP=2", "!X 1 0", "!X 3 1"})},
                      {"a.000", crlf({"!X"})}};

Outcome checkRun(const std::vector<std::string>& arguments, const Files& inputs = kSmall) {
  return run(kvxCheck(arguments, inputs));
}

// kvx-check tells kvx's own version and notice, in the GNU form: the
// program's name and a dotted version number alone on the first line.
TEST(KvxCheckOptions, VersionIsKvxsOwn) {
  const Outcome o = checkRun({"--version"});
  const Outcome kvx = run({"--version"}, {});
  ASSERT_EQ(kvx.console.rfind("kvx ", 0), 0u) << kvx.console;
  EXPECT_EQ(o.console, "kvx-check" + kvx.console.substr(3));
  const std::string first = o.console.substr(0, o.console.find('\n'));
  EXPECT_TRUE(std::regex_match(first, std::regex("kvx-check [0-9]+(\\.[0-9]+)+"))) << first;
  EXPECT_EQ(o.exitStatus, 0);
}

TEST(KvxCheckOptions, HelpGoesToStandardOutput) {
  const Outcome o = checkRun({"--help"});
  // Searching backwards from position 0 can match only at the start, so this tests a prefix: the
  // usage line must come first.
  EXPECT_EQ(o.console.rfind("Usage: kvx-check [OPTION]... CONTROLFILE...\n", 0), 0u) << o.console;
  EXPECT_NE(o.console.find("--table=FILE"), std::string::npos);
  EXPECT_EQ(o.exitStatus, 0);
}

TEST(KvxCheckOptions, UsageErrorsExitWithTwoAndWriteNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--frobnicate", "a.kvx"},
      {"--table=t.csv", "a.kvx", "b.kvx"},
      {"--format=xml", "a.kvx"},
      {"--plot"},
      {"--dry-run", "a.kvx"},
      {"--disable=KVX999", "a.kvx"},
      {"--severity=loud", "a.kvx"},
      {"-", "-"}};
  for (const auto& arguments : cases) {
    const Outcome o = checkRun(arguments);
    EXPECT_EQ(o.console, "");  // the message goes to standard error
    EXPECT_EQ(o.exitStatus, 2);
    // Comparing the whole map covers names and contents, so the third case must not leave a t.csv
    // behind.
    EXPECT_EQ(o.files, kSmall);
  }
}

// Frame 2 lies halfway between the keys at 1 and 3, so !X is 0 + (1 - 0) * 1/2, written .5 without
// a leading zero. SKIP=2 renders frames 1 and 3 and leaves out 2, which still gets its row.
const char kSmallTable[] =
    "frame,!X,rendered\n"
    "1,0,yes\n"
    "2,.5,no\n"
    "3,1,yes\n";

TEST(KvxCheckOptions, TableToAFile) {
  const Outcome o = checkRun({"--table=values.csv", "a.kvx"});
  EXPECT_EQ(o.console, "");
  EXPECT_EQ(o.exitStatus, 0);
  Files expected = kSmall;
  expected["values.csv"] = kSmallTable;
  EXPECT_EQ(o.files, expected);
}

TEST(KvxCheckOptions, TableToStandardOutputSendsTheReportToStandardError) {
  Files inputs = kSmall;
  inputs["a.000"] = crlf({"!X !Q"});  // one warning, which must not mix with the table
  const Outcome o = checkRun({"--table", "-", "a.kvx"}, inputs);
  EXPECT_EQ(o.console, kSmallTable);
  // A warning alone keeps the status at 0.
  EXPECT_EQ(o.exitStatus, 0);
  EXPECT_EQ(o.files, inputs);
}

TEST(KvxCheckOptions, PlotToAFile) {
  const Outcome o = checkRun({"--plot", "a.svg", "a.kvx"});
  EXPECT_EQ(o.console, "");
  EXPECT_EQ(o.exitStatus, 0);
  // Stops the test here if the plot is missing, since at() would throw on an absent name.
  ASSERT_EQ(o.files.count("a.svg"), 1u);
  const std::string& svg = o.files.at("a.svg");
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  EXPECT_NE(svg.find(">!X</text>"), std::string::npos);  // the axis names the variable
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

TEST(KvxCheckOptions, ATableThatCannotBeWrittenFails) {
  const Outcome o = checkRun({"--table=no/such/folder.csv", "a.kvx"});
  // The command line itself is valid, so the failed write gives 1, not the 2 of a usage error.
  EXPECT_EQ(o.exitStatus, 1);
  EXPECT_EQ(o.files, kSmall);
}

}  // namespace
}  // namespace kvx::e2e

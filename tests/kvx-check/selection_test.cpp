// Which findings kvx-check reports and how: suppression comments, the
// severity and code options, colour, several control files and standard
// input, --explain, and the repairs of --fix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kvx-check/check_run.h"
#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

Outcome check(const std::vector<std::string>& arguments, const Files& inputs,
              const std::vector<std::string>& environment = {}) {
  Invocation invocation = kvxCheck(arguments, inputs);
  invocation.environment = environment;
  return run(invocation);
}

Outcome inShell(const std::string& script, const Files& inputs) {
  return run(kvxCheckInShell(script, inputs));
}

// The codes of the report's findings, in order, from its gcc form.
std::vector<std::string> codesOf(const std::string& report) {
  std::vector<std::string> codes;
  for (size_t at = 0; (at = report.find("[KVX", at)) != std::string::npos; ++at) {
    codes.push_back(report.substr(at + 1, 6));
  }
  return codes;
}

// Three warnings: 3O on line 2, !Q in the template, and 5O on line 4.
Files withComments(const std::vector<std::string>& comments) {
  std::vector<std::string> lines = {"FRAMES=3"};
  for (const std::string& c : comments) lines.push_back(c);
  return {{"a.kvx", crlf({"FRAMES=3", comments.size() > 0 ? comments[0] : "/", "!X 1 3O",
                          comments.size() > 1 ? comments[1] : "/", "!X 3 5O"})},
          {"a.000", crlf({"!X !Q"})}};
}

TEST(KvxCheckSelection, SuppressionComments) {
  struct Case {
    std::vector<std::string> comments;  // before line 3 and before line 5
    std::vector<std::string> codes;     // what is still reported
  };
  const std::vector<Case> cases = {
      {{}, {"KVX105", "KVX105", "KVX107"}},
      {{"/ kvx-check: disable=KVX105"}, {"KVX105", "KVX107"}},
      {{"/ KVX-CHECK: DISABLE=kvx105, KVX107"}, {"KVX105", "KVX107"}},
      {{"/", "/ kvx-check: disable=KVX105"}, {"KVX105", "KVX107"}},
      {{"/ kvx-check: disable-file=KVX105"}, {"KVX107"}},
      {{"/ kvx-check: disable-file=KVX107"}, {"KVX105", "KVX105"}},
      {{"/kvx-check:disable=KVX105,KVX999"}, {"KVX204", "KVX105", "KVX107"}},
      {{"/ kvx-check disable=KVX105"}, {"KVX105", "KVX105", "KVX107"}},
      {{"// kvx-check: disable=KVX105"}, {"KVX105", "KVX105", "KVX107"}},
  };
  for (const Case& c : cases) {
    const Outcome o = check({"--format=gcc", "a.kvx"}, withComments(c.comments));
    std::vector<std::string> codes = codesOf(o.console);
    std::sort(codes.begin(), codes.end());
    std::vector<std::string> expected = c.codes;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(codes, expected) << (c.comments.empty() ? "" : c.comments[0]) << "\n" << o.console;
  }
}

TEST(KvxCheckSelection, SeverityAndCodeOptions) {
  const Files inputs = {{"a.kvx", crlf({"FRAMS=3", "FRAMES=3", "!X 1 3O"})},
                        {"a.000", crlf({"!X !Q"})}};
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> codes;
    int exitStatus;
  };
  const std::vector<Case> cases = {
      {{}, {"KVX002", "KVX201", "KVX105", "KVX107"}, 1},
      {{"--severity=warning"}, {"KVX002", "KVX105", "KVX107"}, 1},
      {{"--severity", "error"}, {"KVX002"}, 1},
      {{"--disable=KVX002"}, {"KVX201", "KVX105", "KVX107"}, 0},
      {{"--disable=KVX002,KVX105", "--werror"}, {"KVX201", "KVX107"}, 1},
      {{"--disable=KVX002,KVX105,KVX107", "--werror"}, {"KVX201"}, 0},
      {{"--disable=KVX105", "--enable=KVX105"}, {"KVX002", "KVX201", "KVX105", "KVX107"}, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.push_back("--format=gcc");
    arguments.push_back("a.kvx");
    const Outcome o = check(arguments, inputs);
    EXPECT_EQ(codesOf(o.console), c.codes) << o.console;
    EXPECT_EQ(o.exitStatus, c.exitStatus) << o.console;
  }
}

// Colour as gcc gives it, only when asked or on a terminal, never for
// TERM=dumb.
TEST(KvxCheckSelection, ColourOnlyWhereItBelongs) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=3", "!X 1 3O"})}, {"a.000", crlf({"!X"})}};
  const Outcome plain = check({"--format=gcc", "a.kvx"}, inputs);
  EXPECT_EQ(plain.console.find('\x1B'), std::string::npos);
  const Outcome coloured = check({"--color=always", "--format=gcc", "a.kvx"}, inputs);
  EXPECT_EQ(coloured.console,
            "\x1B[01m\x1B[Ka.kvx:2:7:\x1B[m\x1B[K \x1B[01;35m\x1B[Kwarning:\x1B[m\x1B[K the "
            "number \"3O\" reads as 3: the characters \"O\" after it are ignored "
            "[\x1B[01;35m\x1B[KKVX105\x1B[m\x1B[K]\n");
  const Outcome dumb = check({"--color=always", "a.kvx"}, inputs, {"TERM=dumb"});
  EXPECT_EQ(dumb.console.find('\x1B'), std::string::npos);
  const Outcome never = check({"--color=never", "a.kvx"}, inputs);
  EXPECT_EQ(never.console.find('\x1B'), std::string::npos);
}

TEST(KvxCheckSelection, SeveralFilesAndStandardInput) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=1", "!X 1 3O"})},
                        {"a.000", crlf({"!X"})},
                        {"b.kvx", crlf({"FRAMES=1", "!X 1 3"})},
                        {"b.000", crlf({"!X"})},
                        {"STDIN.000", crlf({"!Y"})}};
  const Outcome both = check({"--format=gcc", "-v", "a.kvx", "b.kvx"}, inputs);
  EXPECT_EQ(both.console,
            "a.kvx:2:7: warning: the number \"3O\" reads as 3: the characters \"O\" after it "
            "are ignored [KVX105]\n"
            "a.kvx: 0 errors, 1 warning\n"
            "b.kvx: no findings\n");
  EXPECT_EQ(both.exitStatus, 0);
  // A clean file prints nothing.
  EXPECT_EQ(check({"b.kvx"}, inputs).console, "");
  // One file that cannot be read makes the status 2.
  EXPECT_EQ(check({"b.kvx", "c.kvx"}, inputs).exitStatus, 2);
  // Standard input: the other files are looked up from the current folder,
  // the defaults as for a control file named STDIN.
  const Outcome piped =
      inShell("printf 'FRAMES=1\\r\\n!Y 1 2O\\r\\n' | \"$0\" --format=gcc -; echo $?", inputs);
  EXPECT_EQ(piped.console,
            "<stdin>:2:7: warning: the number \"2O\" reads as 2: the characters \"O\" after it "
            "are ignored [KVX105]\n"
            "0\n");
}

TEST(KvxCheckSelection, ExplainPrintsTheCodesText) {
  const Outcome o = check({"--explain", "kvx105"}, {});
  EXPECT_EQ(o.console.rfind("KVX105: characters after a number are ignored\n\nThe number reader", 0),
            0u)
      << o.console;
  EXPECT_EQ(o.exitStatus, 0);
  EXPECT_EQ(check({"--explain=KVX999"}, {}).exitStatus, 2);
}

// Each repair round trip: the repaired file checks clean of what was
// repaired, keeps its line ends and permission bits, and the dry run shows
// the same repair as a diff without changing anything.
TEST(KvxCheckSelection, FixRepairsInPlace) {
  struct Case {
    std::string before;  // line 2 of the control file, CR LF ended
    std::string after;
  };
  const std::vector<Case> cases = {
      {"!X 3 1O", "!X 3 10"},
      {"!X 3 2.5OO", "!X 3 2.500"},
      {"FRAMS=3", "FRAMES=3"},
      {"skp=1", "skip=1"},
  };
  for (const Case& c : cases) {
    const std::string original = "FRAMES=3\r\n" + c.before + "\r\n!X 1 0\n";
    const Files inputs = {{"a.kvx", original}, {"a.000", crlf({"!X"})}};
    const Outcome dry = inShell("\"$0\" --fix --dry-run a.kvx", inputs);
    EXPECT_EQ(dry.console, "--- a.kvx\n+++ a.kvx\n@@ -2 +2 @@\n-" + c.before + "\r\n+" + c.after +
                               "\r\n")
        << c.before;
    EXPECT_EQ(dry.files.at("a.kvx"), original);
    const Outcome fixed =
        inShell("chmod 640 a.kvx; \"$0\" --fix --format=gcc a.kvx 2>err; echo $?; "
                "stat -c %a a.kvx; \"$0\" --format=gcc a.kvx",
                inputs);
    EXPECT_EQ(fixed.files.at("a.kvx"), "FRAMES=3\r\n" + c.after + "\r\n!X 1 0\n") << c.before;
    EXPECT_EQ(fixed.files.at("err"), "kvx-check: a.kvx: 1 line repaired\n");
    EXPECT_EQ(fixed.console, "0\n640\n") << c.before;
  }
}

// The dry run's diff applies with patch, which counts lines at LF, for
// every line end the run reads (a CR alone among them) and a last line
// without one, giving what the repair in place gives; its exit status
// tells whether what counts is left once the repairs are made.
TEST(KvxCheckSelection, DryRunDiffAppliesWithPatch) {
  const std::vector<std::string> files = {
      "FRAMES=3\r\nFRAMS=3\r\n!X 1 1O\r\n",
      "FRAMES=3\nFRAMS=3\n!X 1 1O\n",
      "FRAMES=3\rFRAMS=3\r!X 1 1O\r",
      "FRAMES=3\rFRAMS=3\n!X 1 1O\r\n!X 3 2\r",
      "FRAMES=3\r\nFRAMS=3\r\n!X 1 1O",
  };
  for (const std::string& original : files) {
    const Files inputs = {{"a.kvx", original}, {"a.000", crlf({"!X"})}};
    const Outcome o = inShell(
        "\"$0\" --fix --dry-run a.kvx >d; echo $?; patch -s -o b.kvx a.kvx d; echo $?; "
        "\"$0\" --fix a.kvx 2>/dev/null; cmp a.kvx b.kvx && echo same",
        inputs);
    EXPECT_EQ(o.console, "0\n0\nsame\n") << original << "\n" << o.files.at("d");
    EXPECT_NE(o.files.at("a.kvx"), original);
  }
  const Files left = {{"a.kvx", crlf({"FRAMS=3", "FRAMES=3", "START=5"})}, {"a.000", crlf({"x"})}};
  EXPECT_EQ(inShell("\"$0\" --fix --dry-run a.kvx >/dev/null; echo $?", left).console, "1\n");
}

// A repair is only safe on the bytes the check read.
TEST(KvxCheckSelection, FixWithNothingToRepairChangesNothing) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=3", "!X 1 0"})}, {"a.000", crlf({"!X"})}};
  const Outcome o = inShell("\"$0\" --fix a.kvx; echo $?", inputs);
  EXPECT_EQ(o.console, "0\n");
  EXPECT_EQ(o.files.at("a.kvx"), inputs.at("a.kvx"));
}

}  // namespace
}  // namespace kvx::e2e

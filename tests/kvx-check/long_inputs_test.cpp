// Control files longer than the run's 16-bit line count, and random bytes:
// true line numbers, and a report for every input.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/kvx-check/check_run.h"
#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

Outcome check(const Files& inputs, const std::vector<std::string>& options = {}) {
  Invocation invocation = kvxCheck(options, inputs);
  invocation.arguments.push_back("a.kvx");
  // Megabytes of findings take a while under the sanitizers on a busy
  // machine; only a run that hangs is to be killed.
  invocation.timeLimit = 300;
  return run(invocation);
}

// The run counts lines in 16 bits and keeps 32767 past it; the check tells
// the file's own line.
TEST(KvxCheckLongInputs, LinesPastTheRunsCountKeepTheirNumbers) {
  std::string control = "FRAMES=3\r\n";
  for (int i = 0; i < 32766; ++i) control += "/ a comment\r\n";
  control += "!Y 1 3O\r\n";
  const Outcome o = check({{"a.kvx", control}, {"a.000", "!Y\r\n"}});
  EXPECT_EQ(o.console,
            "a.kvx:32768:7: warning: the number \"3O\" reads as 3: the characters \"O\" after it "
            "are ignored [KVX105]\n"
            "!Y 1 3O\n"
            "      ^\n"
            "a.kvx: 0 errors, 1 warning\n");
  EXPECT_EQ(o.exitStatus, 0);
}

// Random bytes make a report and a status of 0 or 1, never an abort. The
// large case leaves out Ctrl-Z, which would end the data early.
TEST(KvxCheckLongInputs, RandomBytesGiveAReport) {
  struct Case {
    unsigned seed;
    size_t bytes;
    bool withCtrlZ;
  };
  for (const Case& c : {Case{1, 2 << 20, true}, Case{2, 2 << 20, true}, Case{3, 20 << 20, false}}) {
    std::mt19937 random(c.seed);
    std::string control(c.bytes, '\0');
    for (char& b : control) {
      b = static_cast<char>(random());
      if (!c.withCtrlZ && b == '\x1A') b = 'Z';
    }
    const Outcome o = check({{"a.kvx", control}});
    EXPECT_TRUE(o.exitStatus == 0 || o.exitStatus == 1) << c.seed << ": " << o.exitStatus;
    EXPECT_TRUE(o.console.empty() || o.console.ends_with(" warnings\n") ||
                o.console.ends_with(" warning\n"))
        << c.seed;
  }
}

size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

// A report shows the first 100 findings of each code in a file and one
// that stands for the rest, so that memory stays bounded; the counts, the
// exit status and the selection still take in every finding. A comment
// silences those left out at its line too, unless --enable wins over it.
TEST(KvxCheckLongInputs, FindingsBeyondTheFirstHundredOfACodeAreCounted) {
  std::string control = "FRAMES=3\r\n!X 1 0\r\n";
  for (int i = 0; i < 250; ++i) control += "!X 1 0\r\n";          // KVX014, lines 3-252
  for (int i = 0; i < 20; ++i) control += "/ kvx-check: disable=KVX014\r\n!X 1 0\r\n";
  for (int i = 0; i < 150; ++i) control += "!X 2 3O\r\n";         // KVX105, and KVX014 after the first
  const Files inputs = {{"a.kvx", control}, {"a.000", "!X\r\n"}};
  struct Case {
    std::vector<std::string> options;
    size_t keyLines;  // KVX014 findings shown at their line
    std::string keySummary;
    std::string numberSummary;
    std::string counts;
    int exitStatus;
  };
  const Case cases[] = {
      {{}, 100,
       "a.kvx: warning: 299 more warnings of this code are not shown: a report shows the first "
       "100 of each code in a file [KVX014]\n",
       "a.kvx: warning: 50 more warnings of this code are not shown: a report shows the first "
       "100 of each code in a file [KVX105]\n",
       "a.kvx: 0 errors, 549 warnings\n", 0},
      {{"--enable=KVX014"}, 100,
       "a.kvx: warning: 319 more warnings of this code are not shown: a report shows the first "
       "100 of each code in a file [KVX014]\n",
       "a.kvx: warning: 50 more warnings",
       "a.kvx: 0 errors, 569 warnings\n", 0},
      {{"--disable=KVX014", "--werror"}, 0, "", "a.kvx: warning: 50 more warnings",
       "a.kvx: 0 errors, 150 warnings\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "" : c.options.front());
    const Outcome o = check(inputs, c.options);
    EXPECT_EQ(countOf(o.console, "[KVX014]\n!X"), c.keyLines);
    if (!c.keySummary.empty()) {
      EXPECT_NE(o.console.find(c.keySummary), std::string::npos) << o.console;
    }
    EXPECT_EQ(countOf(o.console, "more warnings of this code"), c.keySummary.empty() ? 1u : 2u);
    EXPECT_NE(o.console.find(c.numberSummary), std::string::npos);
    EXPECT_TRUE(o.console.ends_with(c.counts)) << o.console.substr(o.console.size() - 200);
    EXPECT_EQ(o.exitStatus, c.exitStatus);
  }
  // The notes of suppression comments that name no code are capped too.
  std::string comments = "FRAMES=3\r\n!X 1 0\r\n";
  for (int i = 0; i < 120; ++i) comments += "/ kvx-check: disable=KVX999\r\n";
  const Outcome notes = check({{"a.kvx", comments}, {"a.000", "!X\r\n"}});
  EXPECT_EQ(countOf(notes.console, "which is no code of kvx-check [KVX204]"), 100u);
  EXPECT_TRUE(notes.console.ends_with(
      "a.kvx: note: 20 more notes of this code are not shown: a report shows the first 100 of "
      "each code in a file [KVX204]\n"))
      << notes.console.substr(notes.console.size() - 300);
  // JSON counts every finding as well.
  const Outcome json = check(inputs, {"--format=json"});
  EXPECT_NE(json.console.find("\"errors\":0,\"warnings\":549,"), std::string::npos);
}

}  // namespace
}  // namespace kvx::e2e

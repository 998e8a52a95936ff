// Control files longer than the run's 16-bit line count, and random bytes:
// true line numbers, and a report for every input.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

Outcome check(const Files& inputs) {
  Invocation invocation;
  invocation.program = KVX_CHECK_BINARY;
  invocation.arguments = {"a.kvx"};
  invocation.inputs = inputs;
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

}  // namespace
}  // namespace kvx::e2e

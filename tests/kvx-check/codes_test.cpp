// The codes of kvx-check's findings: each named as it is spelt, and each
// listed in kvx-check(1) with its summary and severity, so that the manual
// cannot fall behind the program.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "kvx-check/codes.h"
#include "kvx-check/remedies.h"

namespace kvx::check {
namespace {

const char* severityWord(Severity s) {
  return s == Severity::error ? "error" : s == Severity::warning ? "warning" : "note";
}

TEST(KvxCheckCodes, NamesRoundTripAndRangesHold) {
  for (const CodeInfo& info : allCodes()) {
    const std::string name = codeName(info.code);
    EXPECT_EQ(codeNamed(name), info.code) << name;
    EXPECT_FALSE(info.summary.empty()) << name;
    EXPECT_FALSE(info.explanation.empty()) << name;
    // SARIF's help for the rule says what to do.
    EXPECT_FALSE(remedyOf(info.code).empty()) << name << " has no remedy in kvx-check/remedies.cpp";
  }
  // The run's messages lie below 100, each with a code of its own.
  for (int id = 0; id <= static_cast<int>(MessageId::frameFileInUse); ++id) {
    const unsigned code = static_cast<unsigned>(codeOf(static_cast<MessageId>(id)));
    EXPECT_GE(code, 1u);
    EXPECT_LT(code, 100u);
  }
  EXPECT_EQ(codeNamed("KVX1"), std::nullopt);
  EXPECT_EQ(codeNamed("KVX998"), std::nullopt);
  EXPECT_EQ(codeNamed("XYZ101"), std::nullopt);
}

TEST(KvxCheckCodes, TheManualListsEveryCode) {
  std::ifstream in(KVX_CHECK_MANUAL);
  std::stringstream manual;
  manual << in.rdbuf();
  for (const CodeInfo& info : allCodes()) {
    const std::string summary(info.summary);
    const std::string entry = ".B " + codeName(info.code) + "\n" + summary + " (" +
                              severityWord(info.severity) + ")\n";
    EXPECT_NE(manual.str().find(entry), std::string::npos) << "kvx-check(1) lacks:\n" << entry;
  }
}

}  // namespace
}  // namespace kvx::check

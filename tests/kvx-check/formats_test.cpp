// kvx-check's report forms: gcc's one line per finding, SARIF, and the code
// page 437 bytes of the run's files shown as UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/json_check.h"
#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

Outcome check(const std::vector<std::string>& arguments, const Files& inputs) {
  Invocation invocation;
  invocation.program = KVX_CHECK_BINARY;
  invocation.arguments = arguments;
  invocation.inputs = inputs;
  return run(invocation);
}

size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

const Files kMistakes = {{"a.kvx", crlf({"FRAMS=3", "FRAMES=3", "!X 1 3O"})},
                         {"a.000", crlf({"!X !Q"})}};

TEST(KvxCheckFormats, GccGivesOneLinePerFinding) {
  const Outcome o = check({"--format=gcc", "a.kvx"}, kMistakes);
  EXPECT_EQ(o.console,
            "a.kvx:1:1: error: Unknown command \"FRAMS\" (did you mean FRAMES=?) [KVX002]\n"
            "a.kvx:1: note: a run stops at this line; the check reads on [KVX201]\n"
            "a.kvx:3:7: warning: the number \"3O\" reads as 3: the characters \"O\" after it are "
            "ignored [KVX105]\n"
            "a.000:1:4: warning: the marker !Q names no variable: it stays in the frame file as "
            "it is (did you mean !X?) [KVX107]\n");
  EXPECT_EQ(o.exitStatus, 1);
}

// The fields a SARIF 2.1.0 consumer needs: the version, one run whose tool
// names its rules, and results that name their rule, level, message and
// physical location; the repairs as replacements of a region.
TEST(KvxCheckFormats, SarifLogHoldsTheRequiredFields) {
  const Outcome o = check({"--format", "sarif", "a.kvx"}, kMistakes);
  EXPECT_EQ(fuzz::jsonProblem(o.console), "") << o.console;
  EXPECT_EQ(o.console.rfind("{\"version\":\"2.1.0\",\"runs\":[{\"tool\":{\"driver\":{\"name\":"
                            "\"kvx-check\",",
                            0),
            0u)
      << o.console;
  EXPECT_EQ(countOf(o.console, "\"runs\":["), 1u);
  EXPECT_NE(o.console.find("{\"id\":\"KVX002\",\"shortDescription\":{\"text\":"), std::string::npos);
  EXPECT_EQ(countOf(o.console, "\"ruleId\":"), 4u);
  EXPECT_EQ(countOf(o.console, "\"physicalLocation\":{\"artifactLocation\":{\"uri\":"), 4u);
  EXPECT_NE(o.console.find("{\"ruleId\":\"KVX105\",\"ruleIndex\":"), std::string::npos);
  EXPECT_NE(o.console.find("\"level\":\"warning\",\"message\":{\"text\":\"the number \\\"3O\\\""),
            std::string::npos);
  EXPECT_NE(o.console.find("\"uri\":\"a.kvx\"},\"region\":{\"startLine\":3,\"startColumn\":7,"
                           "\"endColumn\":8}"),
            std::string::npos)
      << o.console;
  // 3O for 30, FRAMS= for FRAMES=, !Q for !X.
  EXPECT_NE(o.console.find("\"replacements\":[{\"deletedRegion\":{\"startLine\":3,\"startColumn\":"
                           "7,\"endColumn\":8},\"insertedContent\":{\"text\":\"0\"}}]"),
            std::string::npos);
  EXPECT_EQ(countOf(o.console, "\"fixes\":["), 3u);
  EXPECT_EQ(o.exitStatus, 1);
}

// Bytes above 127 are code page 437 letters and control bytes its glyphs:
// the quoted line and JSON show them as UTF-8, one character a byte, so the
// caret stands under the right character; nothing reaches a terminal raw.
TEST(KvxCheckFormats, CodePage437BytesShowAsTheirCharacters) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=2", "!CAM\x90 1 0", "!X 1 \x1B" "5"})},
                        {"a.000", crlf({"!X"})}};
  const Outcome text = check({"a.kvx"}, inputs);
  EXPECT_EQ(text.console,
            "a.kvx:2:1: warning: the variable !CAM\xC3\x89 is never used: neither the template "
            "a.000 nor the render command holds its marker [KVX109]\n"
            "!CAM\xC3\x89 1 0\n"
            "^~~~~\n"
            "a.kvx:3:6: warning: \"\\x1B5\" is not a number: it reads as 0 [KVX104]\n"
            "!X 1 \xE2\x86\x90" "5\n"
            "     ^~\n"
            "a.kvx:3:6: warning: a control byte (code 27) is not a blank: it does not separate "
            "words and stays part of \"\\x1B5\" [KVX106]\n"
            "!X 1 \xE2\x86\x90" "5\n"
            "     ^\n"
            "a.kvx: 0 errors, 3 warnings\n");
  const Outcome json = check({"--format=json", "a.kvx"}, inputs);
  EXPECT_EQ(fuzz::jsonProblem(json.console), "") << json.console;
  EXPECT_NE(json.console.find("\"message\":\"the variable !CAM\xC3\x89 is never used"),
            std::string::npos)
      << json.console;
  EXPECT_NE(json.console.find("\"text\":\"!X 1 \xE2\x86\x90" "5\""), std::string::npos);
}

}  // namespace
}  // namespace kvx::e2e

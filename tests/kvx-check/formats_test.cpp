// kvx-check's report forms: gcc's one line per finding, SARIF, and the code
// page 437 bytes of the run's files shown as UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/json_check.h"
#include "tests/kvx-check/check_run.h"
#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

Outcome check(const std::vector<std::string>& arguments, const Files& inputs,
              const std::vector<std::string>& folders = {}, const std::string& workingFolder = "") {
  Invocation invocation = kvxCheck(arguments, inputs);
  invocation.folders = folders;
  invocation.workingFolder = workingFolder;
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
  EXPECT_EQ(o.console.rfind("{\"$schema\":\"https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/"
                            "os/schemas/sarif-schema-2.1.0.json\",\"version\":\"2.1.0\",\"runs\":[{"
                            "\"tool\":{\"driver\":{\"name\":\"kvx-check\",",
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
  EXPECT_NE(o.console.find("\"uri\":\"a.kvx\",\"uriBaseId\":\"CWD\"},\"region\":{\"startLine\":3,"
                           "\"startColumn\":7,\"endColumn\":8}"),
            std::string::npos)
      << o.console;
  // Every result has a region: a finding of a line alone stands at its line.
  EXPECT_EQ(countOf(o.console, "\"region\":{\"startLine\":"), 4u);
  EXPECT_NE(o.console.find("\"originalUriBaseIds\":{\"CWD\":{\"uri\":\"file:///"), std::string::npos);
  EXPECT_EQ(countOf(o.console, "\"help\":{\"text\":"), countOf(o.console, "{\"id\":\"KVX"));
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

// The fingerprints of SARIF results: the same in every run, and the same
// for a finding when lines are added above it; two findings alike on lines
// alike are told apart by their order.
TEST(KvxCheckFormats, SarifFingerprintsStayWhenLinesMove) {
  auto fingerprints = [](const Outcome& o) {
    std::vector<std::string> found;
    const std::string key = "\"partialFingerprints\":{\"kvxCheckFinding/v1\":\"";
    for (size_t at = 0; (at = o.console.find(key, at)) != std::string::npos; at += key.size()) {
      found.push_back(o.console.substr(at + key.size(), o.console.find('"', at + key.size()) -
                                                            at - key.size()));
    }
    return found;
  };
  const Files before = {{"a.kvx", crlf({"FRAMES=3", "!X 1 3O", "!X 1 3O", "!X 3 1"})},
                        {"a.000", crlf({"!X"})}};
  const Files after = {{"a.kvx", crlf({"/ a comment", "FRAMES=3", "", "!X 1 3O", "!X 1 3O", "!X 3 1"})},
                       {"a.000", crlf({"!X"})}};
  const std::vector<std::string> first = fingerprints(check({"--format=sarif", "a.kvx"}, before));
  ASSERT_EQ(first.size(), 3u);  // KVX105 twice, on lines alike, and KVX014 between them
  EXPECT_EQ(fingerprints(check({"--format=sarif", "a.kvx"}, before)), first);
  EXPECT_EQ(fingerprints(check({"--format=sarif", "a.kvx"}, after)), first);
  EXPECT_NE(first[0], first[2]);
}

// Every form names the file that was opened by the path one would type
// from the current folder, not the argument: an editor or a code-scanning
// service opens it from there. A template's findings name the template.
TEST(KvxCheckFormats, FindingsNameTheFileOpenedFromTheCurrentFolder) {
  const Files inputs = {{"sub/ANIM.KVX", crlf({"FRAMS=3", "FRAMES=1", ".000=SUB/T.000", "!X 1 0"})},
                        {"sub/T.000", crlf({"!X !Q"})}};
  struct Case {
    std::string workingFolder;
    std::string argument;
    std::string control;  // as the report names it
    std::string source;
  };
  const Case cases[] = {
      {"", "sub/anim", "sub/ANIM.KVX", "sub/T.000"},
      {"", "./SUB/../sub/anim.kvx", "sub/ANIM.KVX", "sub/T.000"},
      {"sub", "anim", "ANIM.KVX", "T.000"},
      {"other", "../sub/anim", "../sub/ANIM.KVX", "../sub/T.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    Files files = inputs;
    // The template is named from the folder the check starts in.
    if (c.workingFolder == "sub") {
      files["sub/ANIM.KVX"] = crlf({"FRAMS=3", "FRAMES=1", ".000=T.000", "!X 1 0"});
    }
    if (c.workingFolder == "other") {
      files["sub/ANIM.KVX"] = crlf({"FRAMS=3", "FRAMES=1", ".000=../SUB/T.000", "!X 1 0"});
    }
    const Outcome gcc = check({"--format=gcc", c.argument}, files, {"sub", "other"}, c.workingFolder);
    EXPECT_EQ(gcc.console,
              c.control + ":1:1: error: Unknown command \"FRAMS\" (did you mean FRAMES=?) [KVX002]\n" +
                  c.control + ":1: note: a run stops at this line; the check reads on [KVX201]\n" +
                  c.source + ":1:4: warning: the marker !Q names no variable: it stays in the frame "
                  "file as it is (did you mean !X?) [KVX107]\n");
    const Outcome text = check({c.argument}, files, {"sub", "other"}, c.workingFolder);
    EXPECT_EQ(text.console.substr(text.console.rfind('\n', text.console.size() - 2) + 1),
              c.control + ": 1 error, 1 warning\n");
    const Outcome json = check({"--format=json", c.argument}, files, {"sub", "other"}, c.workingFolder);
    EXPECT_EQ(json.console.rfind("{\"file\":\"" + c.control + "\",\"uri\":\"" + c.control + "\",", 0),
              0u)
        << json.console;
    EXPECT_NE(json.console.find("{\"file\":\"" + c.source + "\",\"uri\":\"" + c.source + "\","),
              std::string::npos);
    const Outcome sarif = check({"--format=sarif", c.argument}, files, {"sub", "other"}, c.workingFolder);
    EXPECT_EQ(countOf(sarif.console, "\"uri\":\"" + c.control + "\""), 3u) << sarif.console;
    EXPECT_EQ(countOf(sarif.console, "\"uri\":\"" + c.source + "\""), 2u);
  }
}

// A folder name that is not UTF-8 (a byte of Latin-1) keeps JSON valid: the
// name shows as code page 437, as the lines do, and its bytes stand
// percent-encoded in "uri".
TEST(KvxCheckFormats, NameThatIsNotUtf8ShowsAsCodePage437) {
  const Files inputs = {{"caf\xE9/ANIM.KVX", crlf({"FRAMES=1", "!X 1 0", "!Y 1 0"})},
                        {"caf\xE9/ANIM.000", crlf({"!X"})}};
  const std::vector<std::string> folders = {"caf\xE9"};
  const Outcome json = check({"--format=json", "caf\xE9/anim"}, inputs, folders);
  EXPECT_EQ(fuzz::jsonProblem(json.console), "") << json.console;
  EXPECT_EQ(json.console.rfind("{\"file\":\"caf\xCE\x98/ANIM.KVX\",\"uri\":\"caf%E9/ANIM.KVX\",", 0),
            0u)
      << json.console;
  const Outcome sarif = check({"--format=sarif", "caf\xE9/anim"}, inputs, folders);
  EXPECT_EQ(fuzz::jsonProblem(sarif.console), "") << sarif.console;
  EXPECT_NE(sarif.console.find("\"uri\":\"caf%E9/ANIM.KVX\""), std::string::npos);
  const Outcome gcc = check({"--format=gcc", "caf\xE9/anim"}, inputs, folders);
  EXPECT_EQ(gcc.console.rfind("caf\xCE\x98/ANIM.KVX:3:1: warning: the variable !Y", 0), 0u)
      << gcc.console;
  // A name in UTF-8 stays as the host spells it.
  const Files utf8 = {{"caf\xC3\xA9/ANIM.KVX", crlf({"FRAMES=1", "!X 1 0", "!Y 1 0"})},
                      {"caf\xC3\xA9/ANIM.000", crlf({"!X"})}};
  const Outcome named = check({"--format=json", "caf\xC3\xA9/anim"}, utf8, {"caf\xC3\xA9"});
  EXPECT_EQ(named.console.rfind("{\"file\":\"caf\xC3\xA9/ANIM.KVX\",\"uri\":\"caf%C3%A9/ANIM.KVX\",", 0),
            0u)
      << named.console;
}

}  // namespace
}  // namespace kvx::e2e
